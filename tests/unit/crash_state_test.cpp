// What a power cut during a drain can leave, for both transfers in every way a host runs
// them. Every file call of one drain is recorded at the library's system-call seam, and
// at every point between two calls the states that a cut can leave are built under the
// model of support/power_cut.h. Each state must hold every incoming file whole, in the
// incoming directory or in every destination, and nothing under a final name (in a
// destination, or the staging directory's own names) but a whole copy; and the same drain, run again on that state written out, must deliver each file
// once to each destination, whole and dated, take every source of a move, and, run once
// the age bound of leftovers has passed, leave nothing under a temporary name.
//
// Inside a run of writes (the blocks of the copies of one file) the cut is tried after
// the first three, the last three and every seventh between (an odd step, so that a cut
// after a main copy's block and one after a second copy's both come): the states in
// between differ only in how far the copies got. Where a file has writes that were not flushed, each state is tried with them
// absent, torn at half, present, and covered by the size but reading as zeros.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "platform/faults.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "queue/scan.h"
#include "queue/workdir.h"
#include "support/call_record.h"
#include "support/power_cut.h"
#include "support/scratch.h"
#include "support/tree.h"
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"
#include "transfer/temp_names.h"

using namespace carry;
using namespace carry::test;

namespace {

struct Config {
    const char* name;
    bool ext2;
    bool move;
    bool second;
    bool stage;
    bool dubl;  // DestDir holds another file under one of the names, and duplicates are kept
};

const Config kConfigs[] = {
    {"CopyFileExt_copy", false, false, false, false, false},
    {"CopyFileExt_move", false, true, false, false, false},
    {"CopyFileExt_move_second", false, true, true, false, false},
    {"CopyFileExt_move_staging", false, true, false, true, false},
    {"CopyFileExt_move_duplicates", false, true, false, false, true},
    {"CopyFileExt2_copy", true, false, false, false, false},
    {"CopyFileExt2_move", true, true, false, false, false},
    {"CopyFileExt2_move_second", true, true, true, false, false},
    {"CopyFileExt2_move_staging", true, true, false, true, false},
    {"CopyFileExt2_move_duplicates", true, true, false, false, true},
};

const char* const kDirs[] = {"in", "out", "arc", "stage"};

struct Source {
    std::string name;
    FileState state;
};

// Three files of 100 KB and one of 5 MiB, each with bytes and a date of its own.
std::vector<Source> Sources() {
    std::vector<Source> s;
    const char* names[] = {"A.BIN", "B.BIN", "C.BIN", "D.BIN"};
    for (int i = 0; i < 4; ++i) {
        const size_t size = i == 3 ? 5u << 20 : 100u * 1024;
        s.push_back({names[i], {RandomBytes(size, 700 + i), DosTime(2024, 3, 4 + i, 5, 6, 8)}});
    }
    return s;
}

constexpr int64_t kMinute = 60ll * 10'000'000;

// The file that a destination holds under B.BIN before the drain with duplicates kept.
FileState Occupant() { return {RandomBytes(100 * 1024, 99), DosTime(2023, 1, 2, 3, 4, 6)}; }

// Runs the drain on the tree at `root`, as a host does: one instance, every file of the
// incoming directory in the order the queue hands them out. Answers how many transfers failed.
int Drain(const Config& c, const std::string& root) {
    TFileInstance instance;
    instance.BatchLimit = 100;
    const std::string in = root + "in\\";
    SetCurrentDirectory(instance, in);
    SetCurrentMask(instance, "*");
    RescanSearchDirectory(instance);
    int failed = 0;
    for (;;) {
        const TFileInfoRec rec = GetFirstFile(instance);
        if (rec.NameLength == 0) break;
        TransferArgs a;
        a.SourceDir = in;
        a.DestDir = root + "out\\";
        if (c.second) a.SecondDir = root + "arc\\";
        if (c.stage) a.TempDir = root + "stage\\";
        a.Rec = rec;
        a.DeleteSource = c.move;
        a.DestDubl = c.dubl;
        using Transfer = bool (*)(TFileInstance&, const TransferArgs&);
        const Transfer transfer = c.ext2 ? Transfer{CopyFileExt2} : Transfer{CopyFileExt};
        if (!transfer(instance, a)) ++failed;
    }
    return failed;
}

std::string Upper(std::string text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

// A file that the library writes a copy under until it is whole, by its path inside a
// destination: anything in a folder of its own, inside the destination or inside the
// duplicates folder. Final names stand in the destination itself and in DUBL\.
bool IsTemporary(const std::string& inDest) {
    const size_t cut = inDest.find_last_of('\\');
    return cut != std::string::npos && Upper(inDest.substr(0, cut)) != "DUBL";
}

// A view of one tree (a cut state or a snapshot) by role.
struct View {
    // path inside the role's directory -> bytes, and the date when known
    struct File {
        const std::vector<uint8_t>* bytes;
        uint32_t date;  // DOS date-time, 0 when undated
    };
    std::map<std::string, std::map<std::string, File>> roles;  // "in", "out", "arc", "stage"
};

View ViewOf(const std::map<std::string, View::File>& files) {
    View v;
    for (const auto& [path, f] : files) {
        const size_t cut = path.find('\\');
        if (cut == std::string::npos) continue;
        v.roles[Upper(path.substr(0, cut))][path.substr(cut + 1)] = f;
    }
    return v;
}

uint32_t DosOf(const std::optional<uint64_t>& ticks) {
    if (!ticks) return 0;
    uint32_t dos = 0;
    return platform::DosFromFileTime(platform::FileTime{*ticks}, dos) ? dos : 0;
}

class Judge {
public:
    Judge(const Config& c, std::vector<Source> sources) : c_(c), sources_(std::move(sources)) {
        if (c_.dubl) occupant_ = Occupant();
    }
    std::vector<std::string> Destinations() const {
        return c_.second ? std::vector<std::string>{"OUT", "ARC"} : std::vector<std::string>{"OUT"};
    }

    // The source that a file in a destination is a copy of by its name: its own name, or
    // a duplicate's DUBL\<stamp>-NAME. A name of no source at the top of a destination may
    // be a unique variant of one (CopyFileExt2): `variant` is then set.
    const Source* ByName(const std::string& inDest, bool& variant) const {
        variant = false;
        const std::string up = Upper(inDest);
        for (const Source& s : sources_) {
            if (up == s.name) return &s;
            const std::string tail = "-" + s.name;
            if (up.rfind("DUBL\\", 0) == 0 && up.size() > tail.size() &&
                up.compare(up.size() - tail.size(), tail.size(), tail) == 0)
                return &s;
        }
        variant = up.find('\\') == std::string::npos;
        return nullptr;
    }
    bool IsOccupant(const std::string& role, const std::string& inDest,
                    const std::vector<uint8_t>& bytes) const {
        return c_.dubl && role == "OUT" && Upper(inDest) == "B.BIN" && bytes == occupant_.bytes;
    }
    // True when `f` at `inDest` is a copy of `s`: by name, or a unique variant with its bytes.
    bool CopyOf(const Source& s, const std::string& inDest, const std::vector<uint8_t>& bytes) const {
        bool variant = false;
        const Source* named = ByName(inDest, variant);
        return bytes == s.state.bytes && (named == &s || (named == nullptr && variant));
    }

    // (a) and (b): what a cut state holds.
    std::vector<std::string> CheckCut(const View& v) const {
        std::vector<std::string> broken;
        const auto in = Role(v, "IN");
        for (const Source& s : sources_) {
            const auto f = in.find(s.name);
            if (f != in.end() && *f->second.bytes == s.state.bytes) continue;
            for (const std::string& d : Destinations()) {
                bool found = false;
                for (const auto& [path, g] : Role(v, d))
                    if (!IsTemporary(path) && CopyOf(s, path, *g.bytes)) found = true;
                if (!found)
                    broken.push_back("(a) " + s.name + " is whole neither in in\\ nor in " + d);
            }
        }
        // The staging directory too: what stands there under a name of its own is whole.
        std::vector<std::string> named = Destinations();
        if (c_.stage) named.push_back("STAGE");
        for (const std::string& d : named)
            for (const auto& [path, g] : Role(v, d)) {
                if (IsTemporary(path) || IsOccupant(d, path, *g.bytes)) continue;
                bool variant = false;
                const Source* named = ByName(path, variant);
                bool whole = named != nullptr && *g.bytes == named->state.bytes;
                if (named == nullptr)
                    for (const Source& s : sources_) whole = whole || *g.bytes == s.state.bytes;
                if (!whole)
                    broken.push_back("(b) " + d + "\\" + path + " holds " +
                                     std::to_string(g.bytes->size()) + " bytes, no whole copy");
            }
        return broken;
    }

    // (c): what the drain run again leaves.
    std::vector<std::string> CheckRerun(const View& v, int failed) const {
        std::vector<std::string> broken;
        if (failed > 0) broken.push_back("(c) " + std::to_string(failed) + " transfers failed");
        const auto in = Role(v, "IN");
        for (const Source& s : sources_) {
            const auto f = in.find(s.name);
            if (c_.move && f != in.end()) broken.push_back("(c) source " + s.name + " is left");
            if (!c_.move && (f == in.end() || *f->second.bytes != s.state.bytes))
                broken.push_back("(c) source " + s.name + " of a copy is not whole");
        }
        // Nothing else stays in in\: a move's source renamed into the library's folder
        // there before its deletion is no leftover once the drain ran again.
        for (const auto& entry : in) {
            const std::string& path = entry.first;  // clang 14's lambdas capture no binding
            if (![&] {
                    for (const Source& s : sources_)
                        if (s.name == Upper(path)) return true;
                    return false;
                }())
                broken.push_back("(c) in\\" + path + " is left");
        }
        for (const std::string& d : Destinations()) {
            std::set<std::string> accounted;
            for (const Source& s : sources_) {
                int copies = 0, undated = 0;
                for (const auto& [path, g] : Role(v, d)) {
                    if (!CopyOf(s, path, *g.bytes)) continue;
                    accounted.insert(path);
                    if (g.date == s.state.date)
                        ++copies;
                    else
                        ++undated;
                }
                if (copies != 1 || undated != 0)
                    broken.push_back("(c) " + d + " holds " + std::to_string(copies) +
                                     " dated copies of " + s.name + " and " +
                                     std::to_string(undated) + " with another date");
            }
            for (const auto& [path, g] : Role(v, d))
                if (!accounted.count(path) && !IsOccupant(d, path, *g.bytes))
                    broken.push_back("(c) " + d + "\\" + path + " is left (" +
                                     std::to_string(g.bytes->size()) + " bytes)");
        }
        for (const auto& [path, g] : Role(v, "STAGE"))
            broken.push_back("(c) stage\\" + path + " is left");
        return broken;
    }

private:
    static std::map<std::string, View::File> Role(const View& v, const std::string& role) {
        const auto r = v.roles.find(role);
        return r == v.roles.end() ? std::map<std::string, View::File>{} : r->second;
    }

    const Config& c_;
    std::vector<Source> sources_;
    FileState occupant_;
};

// Writes a cut state out under `root`: its directories, then its files with their dates
// (an undated file keeps the time of its writing).
void WriteState(const CutState& state, const std::string& root) {
    for (const std::string& d : state.dirs) platform::MakeDirectory(root + d);
    for (const auto& [path, f] : state.files) {
        platform::File out = platform::File::Open(root + path, platform::Access::Write,
                                                  platform::ShareNone,
                                                  platform::Disposition::CreateAlways);
        const uint32_t size = static_cast<uint32_t>(f.bytes.size());
        ASSERT_TRUE(out.IsOpen()) << root + path;
        ASSERT_TRUE(size == 0 || out.Write(f.bytes.data(), size)) << root + path;
        if (f.lastWrite) {
            ASSERT_TRUE(out.SetLastWrite(platform::FileTime{*f.lastWrite})) << root + path;
        }
    }
}

void PrintTo(const Config& c, std::ostream* out) { *out << c.name; }

class CrashState : public testing::TestWithParam<Config> {};

TEST_P(CrashState, EveryStateAPowerCutLeavesHoldsEachFileWholeAndTheNextDrainCompletesIt) {
    const Config& c = GetParam();
    const std::vector<Source> sources = Sources();
    ScratchDir root;
    for (const char* d : kDirs) root.MakeSubdir(d);
    for (const Source& s : sources) PutFile(root / ("in\\" + s.name), s.state);
    if (c.dubl) PutFile(root / "out\\B.BIN", Occupant());
    const Tree before = Snapshot(root.path());

    CallRecorder recorder;
    const int failed = Drain(c, root.path());
    recorder.Stop();
    ASSERT_EQ(failed, 0) << "the recorded drain itself failed";
    const std::vector<RecordedCall>& calls = recorder.calls();

    // Which calls change the disk, and where each run of writes begins and ends.
    std::vector<size_t> changing;
    for (size_t i = 0; i < calls.size(); ++i)
        if (PowerCutModel::ChangesDisk(calls[i])) changing.push_back(i);
    std::set<size_t> skipped;
    for (size_t j = 0; j < changing.size();) {
        size_t end = j;
        while (end < changing.size() && calls[changing[end]].op == platform::FileOp::Write) ++end;
        const size_t run = end - j;
        for (size_t k = 0; k < run; ++k)
            if (k >= 3 && k + 3 < run && k % 7 != 0) skipped.insert(changing[j + k]);
        j = end > j ? end : j + 1;
    }

    const Judge judge(c, sources);
    std::vector<std::string> dirs(std::begin(kDirs), std::end(kDirs));
    PowerCutModel model(root.path(), before, dirs);
    std::set<uint64_t> seen;
    int points = 0, states = 0;
    int breaking[3] = {0, 0, 0};  // states that break (a), (b), (c)
    // One example of each kind of fault, told by its lines without figures or names.
    std::set<std::string> kinds;
    std::vector<std::string> examples;
    auto tally = [&](const std::string& where, const std::vector<std::string>& broken) {
        std::set<char> checks;
        for (const std::string& b : broken) checks.insert(b[1]);
        for (char check : checks) ++breaking[check - 'a'];
        if (broken.empty()) return;
        std::string kind;
        for (const std::string& b : broken)
            for (size_t i = 0; i < b.size(); ++i)
                if ((b[i] < '0' || b[i] > '9') && b.compare(i + 1, 4, ".BIN") != 0) kind += b[i];
        if (!kinds.insert(kind).second || examples.size() >= 16) return;
        std::string line = where + ":";
        for (size_t i = 0; i < broken.size() && i < 4; ++i) line += "\n    " + broken[i];
        examples.push_back(line);
    };
    auto examine = [&](const std::string& where) {
        ++points;
        const std::vector<Unflushed> ways =
            model.HasUnflushed()
                ? std::vector<Unflushed>{Unflushed::Present, Unflushed::Absent,
                                         Unflushed::TornAtHalf, Unflushed::ZeroFilled}
                : std::vector<Unflushed>{Unflushed::Present};
        for (Unflushed how : ways) {
            const CutState state = model.State(how);
            if (!seen.insert(state.Digest()).second) continue;
            ++states;
            const std::string label = where + ", unflushed writes " + UnflushedName(how);
            std::map<std::string, View::File> files;
            for (const auto& [path, f] : state.files) files[path] = {&f.bytes, DosOf(f.lastWrite)};
            tally(label, judge.CheckCut(ViewOf(files)));

            ScratchDir again;
            WriteState(state, again.path());
            // Run again once the age bound of leftovers has passed: what the cut left under
            // a temporary name is then surely left over.
            platform::ShiftClock(static_cast<int64_t>(LeftoverAge) + kMinute);
            const int rerunFailed = Drain(c, again.path());
            platform::ShiftClock(0);
            const Tree after = Snapshot(again.path());
            std::map<std::string, View::File> afterFiles;
            for (const auto& [path, f] : after) afterFiles[path] = {&f.bytes, f.date};
            tally(label + ", then the drain again",
                  judge.CheckRerun(ViewOf(afterFiles), rerunFailed));
        }
    };
    examine("before the first call");
    for (size_t i = 0; i < calls.size(); ++i) {
        ASSERT_TRUE(model.Apply(calls[i])) << model.error();
        if (!PowerCutModel::ChangesDisk(calls[i]) || skipped.count(i)) continue;
        examine("after call " + std::to_string(i + 1) + " of " + std::to_string(calls.size()) +
                " (" + CallName(calls[i]) + " " + calls[i].path + ")");
    }
    std::printf("%s: %zu calls, %d crash points, %d states; states that break (a) %d, "
                "(b) %d, (c) %d\n",
                c.name, calls.size(), points, states, breaking[0], breaking[1], breaking[2]);
    for (const std::string& e : examples) ADD_FAILURE() << e;
    EXPECT_EQ(breaking[0] + breaking[1] + breaking[2], 0) << "of " << states << " states";
}

INSTANTIATE_TEST_SUITE_P(Drains, CrashState, testing::ValuesIn(kConfigs),
                         [](const testing::TestParamInfo<Config>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

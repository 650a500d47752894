// One directory in two roles of a transfer at once (source, destination, second
// destination, staging), holding a file of the name already: whatever the transfer
// answers, no file that was there before is changed or removed, except the source of a
// move that succeeded, and a failure leaves no file of its own.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "frame/interface_types.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "support/scratch.h"
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"

using namespace carry;
using namespace carry::test;

namespace {

// The values index both `dirs` and `kRoleNames`, so the two lists must keep the same order, and
// RoleCount must stay last because it sizes the array and ends the loops. Source must stay 0, as
// the test relies on it being the lower of a pair.
enum Role { Source, Dest, Second, Stage, RoleCount };
const char* const kRoleNames[] = {"source", "destination", "second", "staging"};

const uint32_t kTime = DosTime(2022, 2, 2, 12, 0, 0);
const uint32_t kOtherTime = DosTime(2020, 1, 1, 9, 30, 0);

struct FileState {
    std::vector<uint8_t> bytes;
    uint32_t date;
    // The date counts as well as the bytes, so a file that was merely redated is reported as
    // changed.
    bool operator==(const FileState& o) const { return bytes == o.bytes && date == o.date; }
};

// Every file in the directories and in their duplicates folders.
std::map<std::string, FileState> Snapshot(const std::set<std::string>& dirs) {
    // Keyed by full path, so files of the same name in different directories stay apart. Each
    // directory must end in a backslash, since names are appended directly.
    std::map<std::string, FileState> files;
    for (const std::string& dir : dirs)
        for (const std::string& sub : {dir, dir + "DUBL\\"})
            for (const std::string& name : FileNames(sub))
                files[sub + name] = {ReadAll(sub + name), DateOf(sub + name)};
    return files;
}

// A failed assertion here leaves only this helper; the test body goes on, already marked as
// failed.
void SetDate(const std::string& path, uint32_t dos) {
    platform::File f = platform::File::Open(path, platform::Access::Write, platform::ShareNone,
                                            platform::Disposition::OpenExisting);
    ASSERT_TRUE(f.SetLastWriteDos(dos)) << path;
}

}  // namespace

// Six pairs of roles, each with two settings of allRoles, two operations, and dubl and move on and
// off, make 96 cases.
TEST(TransferRoles, ADirectoryInTwoRolesLosesNoFileItHeld) {
    using Operation = bool (*)(TFileInstance&, const TransferArgs&);
    const struct { const char* name; Operation run; } operations[] = {
        {"CopyFileExt", CopyFileExt}, {"CopyFileExt2", CopyFileExt2}};
    const std::string incoming = "new incoming content";
    // 32 bytes against the 20 of the incoming text, and dated differently, so neither a size nor a
    // date test can take this file for a delivered copy.
    const std::string precious = "OLD PRECIOUS DESTINATION CONTENT";
    for (int first = 0; first < RoleCount; ++first)
        for (int other = first + 1; other < RoleCount; ++other)
            for (bool allRoles : {false, true})
                for (const auto& op : operations)
                    for (bool dubl : {false, true})
                        for (bool move : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << op.name << ": " << kRoleNames[first] << " = " << kRoleNames[other]
                         << (allRoles ? ", every role" : "") << (dubl ? ", dubl" : "")
                         << (move ? ", move" : ""));
            ScratchDir root;
            const std::string shared = root.MakeSubdir("shared");
            std::string dirs[RoleCount];
            for (int r = 0; r < RoleCount; ++r) {
                // Source and destination are needed in every case. A second or staging directory
                // left out keeps an empty string, which the transfer reads as not requested: with
                // source = destination and allRoles false, both stay empty.
                const bool used = allRoles || r == Source || r == Dest || r == first || r == other;
                if (r == first || r == other) dirs[r] = shared;
                else if (used) dirs[r] = root.MakeSubdir(kRoleNames[r]);
            }
            const std::string sourcePath = dirs[Source] + "A.TXT";
            WriteFile(sourcePath, incoming);
            SetDate(sourcePath, kTime);
            // When the source is the shared directory, its own A.TXT is the file already there,
            // and writing here would overwrite it.
            if (first != Source) {
                WriteFile(shared + "A.TXT", precious);
                SetDate(shared + "A.TXT", kOtherTime);
            }
            TransferArgs a;
            a.SourceDir = dirs[Source];
            a.DestDir = dirs[Dest];
            a.SecondDir = dirs[Second];
            a.TempDir = dirs[Stage];
            a.Rec = MakeRec("A.TXT", static_cast<int32_t>(incoming.size()), kTime);
            a.DestDubl = a.SecondDubl = dubl;
            a.DeleteSource = move;
            // The set folds the shared directory's two roles into one entry; the empty string of
            // unused roles is then dropped, as it names no directory.
            const std::set<std::string> all(std::begin(dirs), std::end(dirs));
            std::set<std::string> used = all;
            used.erase("");
            const auto before = Snapshot(used);

            TFileInstance inst;
            platform::ResetFaults();
            const bool ok = op.run(inst, a);

            const auto after = Snapshot(used);
            for (const auto& [path, state] : before) {
                // A successful move permits the source to be missing but doesn't demand it: a
                // source still present must be unchanged.
                const bool movedAway = ok && move && path == sourcePath;
                const auto found = after.find(path);
                if (found == after.end()) {
                    EXPECT_TRUE(movedAway) << path << " is gone";
                } else {
                    EXPECT_EQ(found->second, state) << path << " changed";
                }
            }
            if (!ok) {
                EXPECT_FALSE(inst.LastError.empty());
                for (const auto& [path, state] : after)
                    EXPECT_TRUE(before.count(path)) << path << " left by a failure";
            } else if (move && !after.count(sourcePath)) {
                // Only a new path can be the copy, because the file found there before holds other
                // bytes and was just checked to be unchanged.
                bool delivered = false;
                for (const auto& [path, state] : after)
                    delivered |= !before.count(path) &&
                                 state.bytes == std::vector<uint8_t>(incoming.begin(), incoming.end());
                EXPECT_TRUE(delivered) << "the source went without a copy";
            }
        }
}

// Both transfers given directories without their trailing backslash: each gets one
// before any path is formed, so no file beside a directory is written, replaced or
// deleted in its place.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/paths.h"
#include "support/scratch.h"
#include "support/tree.h"
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"

using namespace carry;
using namespace carry::test;

namespace {

const uint32_t kTime = DosTime(2023, 8, 9, 10, 11, 12);
const uint32_t kOtherTime = DosTime(2020, 1, 1, 1, 1, 2);

// The files under the root, by relative path; a name in a duplicates folder loses its
// time stamp.
std::vector<std::string> Layout(const Tree& tree) {
    std::vector<std::string> paths;
    for (const auto& [path, state] : tree) {
        const size_t dubl = path.find("DUBL\\");
        paths.push_back(dubl == std::string::npos
                            ? path
                            : path.substr(0, dubl + 5) + path.substr(path.find('-', dubl) + 1));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST(DirectoryArguments, EachDirectoryWithoutItsBackslashGetsOne) {
    enum Dir { Source, Dest, Second, Temp };
    struct Case {
        const char* what;
        Dir bare;        // the directory given without its backslash
        bool second, staged;
        bool nameTaken;  // DestDir holds another file of the name; the flag keeps it apart
        std::vector<std::string> ext, ext2;  // the files after the move
    } cases[] = {
        {"SourceDir", Source, false, false, false, {"out\\F.TXT", "outF.TXT"}, {"out\\F.TXT", "outF.TXT"}},
        {"DestDir", Dest, false, false, false, {"out\\F.TXT", "outF.TXT"}, {"out\\F.TXT", "outF.TXT"}},
        {"DestDir, name taken", Dest, false, false, true,
         {"out\\DUBL\\F.TXT", "out\\F.TXT", "outF.TXT"}, {"out\\F.TXT", "out\\F.TXU", "outF.TXT"}},
        {"SecondDir", Second, true, false, false,
         {"arc\\F.TXT", "arcF.TXT", "out\\F.TXT", "outF.TXT"},
         {"arc\\F.TXT", "arcF.TXT", "out\\F.TXT", "outF.TXT"}},
        {"TempDir", Temp, false, true, false, {"out\\F.TXT", "outF.TXT", "stageF.TXT"},
         {"out\\F.TXT", "outF.TXT", "stageF.TXT"}},
    };
    const std::vector<uint8_t> bytes = RandomBytes(70000, 9);
    const FileState unrelated{RandomBytes(70000, 10), kOtherTime};
    for (bool ext2 : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (ext2 ? "CopyFileExt2, " : "CopyFileExt, ") << c.what);
            ScratchDir root;
            TransferArgs a;
            const std::string dirs[] = {root.MakeSubdir("in"), root.MakeSubdir("out"),
                                        root.MakeSubdir("arc"), root.MakeSubdir("stage")};
            auto given = [&](Dir d) {
                return d == c.bare ? dirs[d].substr(0, dirs[d].size() - 1) : dirs[d];
            };
            PutFile(dirs[Source] + "F.TXT", {bytes, kTime});
            // Files beside the directories that a path without a backslash would name.
            PutFile(root / "outF.TXT", unrelated);
            if (c.bare == Second) PutFile(root / "arcF.TXT", unrelated);
            if (c.bare == Temp) PutFile(root / "stageF.TXT", unrelated);
            if (c.nameTaken) PutFile(dirs[Dest] + "F.TXT", unrelated);
            a.SourceDir = given(Source);
            a.DestDir = given(Dest);
            a.SecondDir = c.second ? given(Second) : "";
            a.TempDir = c.staged ? given(Temp) : "";
            a.Rec = MakeRec("F.TXT", static_cast<int32_t>(bytes.size()), kTime);
            a.DeleteSource = true;
            a.DestDubl = c.nameTaken;
            TFileInstance inst;
            inst.CurrentDir = dirs[Source];
            EXPECT_TRUE(ext2 ? CopyFileExt2(inst, a) : CopyFileExt(inst, a)) << inst.LastError.str();
            const Tree after = Snapshot(root.path());
            std::vector<std::string> expected = ext2 ? c.ext2 : c.ext;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Layout(after), expected);
            for (const auto& [path, state] : after) {
                const bool besideADirectory = path.find('\\') == std::string::npos;
                const bool found = c.nameTaken && path == "out\\F.TXT";
                const FileState copy{bytes, kTime};
                EXPECT_EQ(state, besideADirectory || found ? unrelated : copy) << path;
            }
        }
}

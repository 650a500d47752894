// hold_file PATH ACCESS SHARE MARKER: opens PATH with ACCESS (r, w, rw) and SHARE (any of
// r, w, d; "-" for none), creates MARKER once the file is held, and closes the file and
// exits when MARKER is removed. Exits 2 when the file cannot be opened.
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"

using namespace carry::platform;

int main(int argc, char** argv) {
    if (argc != 5) return 1;
    const std::string access = argv[2];
    const std::string share = argv[3];
    const Access a = access == "rw" ? Access::ReadWrite : access == "w" ? Access::Write : Access::Read;
    uint32_t s = ShareNone;
    if (share.find('r') != std::string::npos) s |= ShareRead;
    if (share.find('w') != std::string::npos) s |= ShareWrite;
    if (share.find('d') != std::string::npos) s |= ShareDelete;
    File held = File::Open(argv[1], a, s, Disposition::OpenExisting);
    if (!held.IsOpen()) return 2;
    {
        File marker = File::Open(argv[4], Access::Write, ShareRead | ShareWrite | ShareDelete,
                                 Disposition::CreateAlways);
    }
    for (int i = 0; i < 60000 && IsExistingFile(argv[4]); ++i) SleepMs(5);
    return 0;
}

#include "support/small_drive_lock.h"

#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace carry::test {

SmallDriveLock::SmallDriveLock() {
    const char* temp = std::getenv("TEMP");
    std::string path = temp && *temp ? temp : "C:\\";
    if (path.back() != '\\') path.push_back('\\');
    path += "carry-smalldrive.lock";
    // An open with no sharing fails while another process holds the file.
    for (int i = 0; i < 12000; ++i) {
        file_ = platform::File::Open(path, platform::Access::Write, platform::ShareNone,
                                     platform::Disposition::CreateAlways);
        if (file_.IsOpen()) return;
        platform::SleepMs(10);
    }
}

}  // namespace carry::test

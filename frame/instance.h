// The whole state of one client instance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "carrylib.h"
#include "frame/short_string.h"
#include "queue/file_queue.h"

namespace carry {

// A directory whose temporary folder an instance swept, and when (UTC, file-time ticks).
struct TSweptDir {
    std::string Dir;
    uint64_t At = 0;
};

struct TFileInstance {
    uint16_t BatchLimit = 0;         // a scan stops once the queue holds more than this
    TFileQueue FileQueue;            // the current batch
    int32_t Key = 0;                 // the host's key
    ShortString CurrentDir{"C:\\"};  // working directory, normally ending with '\'
    std::vector<std::string> MaskList;  // file masks, in the order given
    ShortString LastError;           // message of the most recent reported failure
    ShortString ArcName;             // destination prefix left by the last transfer
    TFileInfoRec CurrentFile{};      // the record most recently taken
    bool MoreFiles = false;          // the directory may hold more than the queue
    std::string ArcFileName;         // archive copy's name left by the last CopyFileExt2
    TListedNames HandedOut;          // listed names of the records taken since the last scan
    // Directories whose leftover temporary files this instance removed lately.
    std::vector<TSweptDir> SweptTempDirs;
};

}  // namespace carry

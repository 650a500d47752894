// Watching the file calls that platform/ makes, for tests that replay them and benchmarks
// that count them: each call that opens, reads, writes, positions, flushes, dates, sizes,
// marks, renames, deletes or closes a file, creates or removes a directory, lists a
// directory or asks a path's attributes is shown to an observer just before it is made
// and again once it returned, with what it named, the bytes it wrote and what it answered.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/faults.h"

namespace carry::platform {

enum class FileOp : uint8_t {
    Open,       // path; a handle once done
    Read,       // handle; transferred
    Write,      // handle, data, size; transferred
    Seek,       // handle; position once done
    Flush,      // handle
    SetTime,    // handle; lastWrite (when hasTime)
    SetEnd,     // handle; size, or the handle's position when sizeAtPosition
    Mark,       // handle; markOn: to be deleted at its last close, or no longer
    Rename,     // path to newPath; replace
    Delete,     // path
    Close,      // handle
    MakeDir,    // path
    RemoveDir,  // path
    List,       // path: the pattern
    Query,      // path: its attributes asked
};

struct ObservedCall {
    Call call = Call::Count_;
    FileOp op = FileOp::Query;
    bool done = false;     // false: about to be made; true: made, and ok/error tell how
    bool ok = false;
    uint32_t error = 0;    // the thread's last error once done
    const void* handle = nullptr;  // the file acted on; for an Open, the handle answered
    const char* path = nullptr;
    const char* newPath = nullptr;
    // Open
    bool writeAccess = false;
    bool deleteAccess = false;
    bool createsMissing = false;  // a missing file is created
    bool failsIfExists = false;   // an existing file makes it fail
    bool truncates = false;       // an existing file is emptied
    bool deleteOnClose = false;
    // Rename
    bool replace = false;
    std::string newPathText;  // holds newPath where the call named it in wide text
    // Mark
    bool markOn = false;
    // Write: the bytes handed to the system (transferred of them stored once done)
    const void* data = nullptr;
    uint32_t size = 0;
    uint32_t transferred = 0;
    // Seek: the position reached once done
    uint64_t position = 0;
    // SetEnd
    uint64_t newSize = 0;
    bool sizeAtPosition = false;
    // SetTime: the last-write time in 100-nanosecond ticks since 1601, UTC
    bool hasTime = false;
    uint64_t lastWrite = 0;
};

using CallObserver = void (*)(const ObservedCall& call, void* context);

// Shows every later file call to `observer` (nullptr: to none). Process-wide; set it
// while no other thread makes calls. The observer's own calls are not shown, and the
// thread's last error is kept across it.
void ObserveFileCalls(CallObserver observer, void* context);

// True when the last component of `path` names an existing entry spelled exactly so
// (case included). Under Wine any other look-up of a name (one that is missing, or
// stored in another case) reads the whole directory. Asked without being counted or
// shown to an observer.
bool StoredAsSpelled(const std::string& path);

// Counts the directory reads that file calls make under Wine while it lives: every
// listing, and every call that looks up a name missing or stored in another case (an
// open or a create, an attribute query, a delete, each side of a rename, a directory
// creation), in all and by the directory read. Replaces any observer for its life.
class DirectoryReadCounter {
public:
    DirectoryReadCounter();
    ~DirectoryReadCounter();
    DirectoryReadCounter(const DirectoryReadCounter&) = delete;
    DirectoryReadCounter& operator=(const DirectoryReadCounter&) = delete;

    int listings = 0;
    int opens = 0;     // opens and creates
    int queries = 0;   // attribute queries
    int others = 0;    // deletes, renames, directory creations
    int Total() const { return listings + opens + queries + others; }
    // Reads by directory: its path as the calls named it, upper-cased, ending with '\'.
    std::map<std::string, int> byDirectory;
    // With `keepLog`, each read as the kind of call and the path it named.
    bool keepLog = false;
    std::vector<std::string> log;

private:
    static void Observe(const ObservedCall& call, void* self);
};

}  // namespace carry::platform

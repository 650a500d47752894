// A record of the file calls that an operation makes, taken at the library's system-call
// seam: every call that succeeded, in order, with what it named and the bytes it wrote.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/call_trace.h"

namespace carry::test {

struct RecordedCall {
    platform::Call call = platform::Call::Count_;
    platform::FileOp op = platform::FileOp::Query;
    const void* handle = nullptr;
    std::string path;     // for a call through a handle, the path the handle was opened by
    std::string newPath;
    bool writeAccess = false;
    bool createsMissing = false;
    bool truncates = false;
    bool deleteOnClose = false;
    bool replace = false;
    bool markOn = false;
    bool sizeAtPosition = false;
    bool hasTime = false;
    bool newPathKnown = false;  // a rename through a handle names no path that is read
    std::vector<uint8_t> bytes;  // a write's bytes, as many as it stored
    uint32_t transferred = 0;    // a read's count
    uint64_t position = 0;       // where a seek ended
    uint64_t newSize = 0;
    uint64_t lastWrite = 0;      // ticks since 1601, UTC
};

// Records the successful file calls of this process while it lives (or until Stop).
class CallRecorder {
public:
    CallRecorder();
    ~CallRecorder();
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    void Stop();
    const std::vector<RecordedCall>& calls() const { return calls_; }

private:
    static void Observe(const platform::ObservedCall& call, void* self);
    std::vector<RecordedCall> calls_;
    std::map<const void*, std::string> opened_;  // the path of each open handle
    bool recording_ = true;
};

// The name of a call, for messages.
const char* CallName(const RecordedCall& call);

}  // namespace carry::test

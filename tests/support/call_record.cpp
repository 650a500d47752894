/*
 * Collects the successful file calls of the process into a list, through an observer registered on
 * construction and removed by Stop or the destructor. Observe copies out each call's data and, for
 * a call made through a handle, fills in the path from a map kept since that handle's open.
 */
#include "support/call_record.h"

namespace carry::test {

using platform::FileOp;

CallRecorder::CallRecorder() { platform::ObserveFileCalls(&Observe, this); }

CallRecorder::~CallRecorder() { Stop(); }

void CallRecorder::Stop() {
    // Keeps a second Stop, such as the destructor's, from removing an observer that another object
    // registered in the meantime.
    if (!recording_) return;
    platform::ObserveFileCalls(nullptr, nullptr);
    recording_ = false;
}

void CallRecorder::Observe(const platform::ObservedCall& c, void* recorder) {
    // A failed call changed nothing; listings and queries change nothing either.
    if (!c.done || !c.ok || c.op == FileOp::List || c.op == FileOp::Query) return;
    RecordedCall r;
    r.call = c.call;
    r.op = c.op;
    r.handle = c.handle;
    auto& self = *static_cast<CallRecorder*>(recorder);
    if (c.path != nullptr) r.path = c.path;
    if (c.op == FileOp::Open) self.opened_[c.handle] = r.path;
    else if (c.path == nullptr && self.opened_.count(c.handle)) r.path = self.opened_[c.handle];
    // Erased only after the lookup above, so a close is still recorded with its path; the handle
    // value can then be reused by a later open.
    if (c.op == FileOp::Close) self.opened_.erase(c.handle);
    // A rename through a handle gives the handle's file its new path.
    if (c.op == FileOp::Rename && c.path == nullptr && c.newPath != nullptr &&
        self.opened_.count(c.handle))
        self.opened_[c.handle] = c.newPath;
    r.newPathKnown = c.newPath != nullptr;
    if (c.newPath != nullptr) r.newPath = c.newPath;
    r.writeAccess = c.writeAccess;
    r.createsMissing = c.createsMissing;
    r.truncates = c.truncates;
    r.deleteOnClose = c.deleteOnClose;
    r.replace = c.replace;
    r.markOn = c.markOn;
    r.sizeAtPosition = c.sizeAtPosition;
    r.hasTime = c.hasTime;
    if (c.op == FileOp::Write && c.data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(c.data);
        // Takes the count transferred, so a short write is recorded as it was stored.
        r.bytes.assign(bytes, bytes + c.transferred);
    }
    r.transferred = c.transferred;
    r.position = c.position;
    r.newSize = c.newSize;
    r.lastWrite = c.lastWrite;
    self.calls_.push_back(std::move(r));
}

const char* CallName(const RecordedCall& call) {
    switch (call.op) {
        // Either flag makes it a create, so an open that truncates an existing file is also named
        // that.
        case FileOp::Open: return call.createsMissing || call.truncates ? "create" : "open";
        case FileOp::Read: return "read";
        case FileOp::Write: return "write";
        case FileOp::Seek: return "seek";
        case FileOp::Flush: return "flush";
        case FileOp::SetTime: return "set time";
        case FileOp::SetEnd: return "set end";
        case FileOp::Mark: return call.markOn ? "mark" : "unmark";
        case FileOp::Rename: return "rename";
        case FileOp::Delete: return "delete";
        case FileOp::Close: return "close";
        case FileOp::MakeDir: return "make directory";
        case FileOp::RemoveDir: return "remove directory";
        case FileOp::List: return "list";
        case FileOp::Query: return "query";
    }
    return "?";
}

}  // namespace carry::test

// The observer of file calls, the reading of each call's arguments and answer, and the
// counter of directory reads built on them.
#include "platform/call_trace.h"

#include "platform/call_trace_gate.h"
#include "platform/syscalls.h"

namespace carry::platform {

constinit CallObserver g_fileCallObserver = nullptr;

namespace {

constinit void* g_observerContext = nullptr;
// Set while the observer runs: its own calls are not shown to it.
constinit int g_inObserver = 0;

bool Succeeded(const BOOL* result) { return result != nullptr && *result != FALSE; }

uint64_t Ticks(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

void ObserveFileCalls(CallObserver observer, void* context) {
    __atomic_store_n(&g_fileCallObserver, nullptr, __ATOMIC_RELAXED);
    g_observerContext = context;
    __atomic_store_n(&g_fileCallObserver, observer, __ATOMIC_RELAXED);
}

void NotifyObserver(const ObservedCall& call) {
    CallObserver observer = __atomic_load_n(&g_fileCallObserver, __ATOMIC_RELAXED);
    if (observer == nullptr || g_inObserver != 0) return;
    const DWORD saved = ::GetLastError();
    g_inObserver = 1;
    observer(call, g_observerContext);
    g_inObserver = 0;
    ::SetLastError(saved);
}

void Describe(CallTag<Call::CreateFileA>, ObservedCall& out, const HANDLE* result, LPCSTR path,
              DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
              HANDLE) {
    out.op = FileOp::Open;
    out.path = path;
    out.writeAccess =
        (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    out.deleteAccess = (access & (DELETE | GENERIC_ALL)) != 0;
    out.createsMissing =
        disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    out.failsIfExists = disposition == CREATE_NEW;
    out.truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    out.deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    if (result == nullptr) return;
    out.ok = *result != INVALID_HANDLE_VALUE && *result != nullptr;
    out.handle = out.ok ? *result : nullptr;
}

void Describe(CallTag<Call::ReadFile>, ObservedCall& out, const BOOL* result, HANDLE file,
              LPVOID, DWORD size, LPDWORD got, LPOVERLAPPED) {
    out.op = FileOp::Read;
    out.handle = file;
    out.size = size;
    if (result == nullptr) return;
    out.ok = Succeeded(result);
    out.transferred = out.ok && got != nullptr ? *got : 0;
}

void Describe(CallTag<Call::WriteFile>, ObservedCall& out, const BOOL* result, HANDLE file,
              LPCVOID buffer, DWORD size, LPDWORD put, LPOVERLAPPED) {
    out.op = FileOp::Write;
    out.handle = file;
    out.data = buffer;
    out.size = size;
    if (result == nullptr) return;
    out.ok = Succeeded(result);
    out.transferred = out.ok && put != nullptr ? *put : 0;
}

void Describe(CallTag<Call::SetFilePointer>, ObservedCall& out, const DWORD* result,
              HANDLE file, LONG, PLONG distanceHigh, DWORD) {
    out.op = FileOp::Seek;
    out.handle = file;
    if (result == nullptr) return;
    out.ok = *result != INVALID_SET_FILE_POINTER || out.error == NO_ERROR;
    const uint64_t high = distanceHigh != nullptr ? static_cast<uint32_t>(*distanceHigh) : 0;
    out.position = high << 32 | *result;
}

void Describe(CallTag<Call::SetFilePointerEx>, ObservedCall& out, const BOOL* result,
              HANDLE file, LARGE_INTEGER, PLARGE_INTEGER reached, DWORD) {
    out.op = FileOp::Seek;
    out.handle = file;
    if (result == nullptr) return;
    // Without the position reached, no observer can follow the handle: shown as failed.
    out.ok = Succeeded(result) && reached != nullptr;
    if (out.ok) out.position = static_cast<uint64_t>(reached->QuadPart);
}

void Describe(CallTag<Call::SetFileTime>, ObservedCall& out, const BOOL* result, HANDLE file,
              const FILETIME*, const FILETIME*, const FILETIME* written) {
    out.op = FileOp::SetTime;
    out.handle = file;
    // Zero leaves the time as it is; all ones stops the system from updating it.
    const uint64_t ticks = written != nullptr ? Ticks(*written) : 0;
    out.hasTime = ticks != 0 && ticks != ~uint64_t{0};
    out.lastWrite = ticks;
    if (result != nullptr) out.ok = Succeeded(result);
}

void Describe(CallTag<Call::SetEndOfFile>, ObservedCall& out, const BOOL* result, HANDLE file) {
    out.op = FileOp::SetEnd;
    out.handle = file;
    out.sizeAtPosition = true;
    if (result != nullptr) out.ok = Succeeded(result);
}

void Describe(CallTag<Call::FlushFileBuffers>, ObservedCall& out, const BOOL* result,
              HANDLE file) {
    out.op = FileOp::Flush;
    out.handle = file;
    if (result != nullptr) out.ok = Succeeded(result);
}

void Describe(CallTag<Call::SetFileInformationByHandle>, ObservedCall& out, const BOOL* result,
              HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD) {
    out.handle = file;
    switch (kind) {
        case FileDispositionInfo:
            out.op = FileOp::Mark;
            out.markOn = static_cast<const FILE_DISPOSITION_INFO*>(info)->DeleteFile != FALSE;
            break;
        case FileEndOfFileInfo:
            out.op = FileOp::SetEnd;
            out.newSize = static_cast<uint64_t>(
                static_cast<const FILE_END_OF_FILE_INFO*>(info)->EndOfFile.QuadPart);
            break;
        case FileBasicInfo: {
            out.op = FileOp::SetTime;
            const LONGLONG ticks = static_cast<const FILE_BASIC_INFO*>(info)->LastWriteTime.QuadPart;
            out.hasTime = ticks != 0 && ticks != -1;
            out.lastWrite = static_cast<uint64_t>(ticks);
            break;
        }
        case FileRenameInfo: {
            // A rename through the handle: its new name, wide text, is shown as ANSI. The
            // old one is the handle's, which the observer knows from the open.
            out.op = FileOp::Rename;
            const auto* rename = static_cast<const FILE_RENAME_INFO*>(info);
            out.replace = rename->ReplaceIfExists != FALSE;
            const int wide = static_cast<int>(rename->FileNameLength / sizeof(WCHAR));
            const int n = Syscalls().WideCharToMultiByte(CP_ACP, 0, rename->FileName, wide,
                                                         nullptr, 0, nullptr, nullptr);
            if (n > 0 && rename->RootDirectory == nullptr) {
                out.newPathText.assign(static_cast<size_t>(n), '\0');
                Syscalls().WideCharToMultiByte(CP_ACP, 0, rename->FileName, wide,
                                               out.newPathText.data(), n, nullptr, nullptr);
                out.newPath = out.newPathText.c_str();
            }
            break;
        }
        default:
            out.op = FileOp::Query;  // changes nothing that an observer follows
            break;
    }
    if (result != nullptr) out.ok = Succeeded(result);
}

void Describe(CallTag<Call::DeleteFileA>, ObservedCall& out, const BOOL* result, LPCSTR path) {
    out.op = FileOp::Delete;
    out.path = path;
    if (result != nullptr) out.ok = Succeeded(result);
}

void Describe(CallTag<Call::MoveFileExA>, ObservedCall& out, const BOOL* result, LPCSTR from,
              LPCSTR to, DWORD flags) {
    out.op = FileOp::Rename;
    out.path = from;
    out.newPath = to;
    out.replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (result != nullptr) out.ok = Succeeded(result);
}

void Describe(CallTag<Call::CreateDirectoryA>, ObservedCall& out, const BOOL* result,
              LPCSTR path, LPSECURITY_ATTRIBUTES) {
    out.op = FileOp::MakeDir;
    out.path = path;
    if (result != nullptr) out.ok = Succeeded(result);
}

void Describe(CallTag<Call::RemoveDirectoryA>, ObservedCall& out, const BOOL* result,
              LPCSTR path) {
    out.op = FileOp::RemoveDir;
    out.path = path;
    if (result != nullptr) out.ok = Succeeded(result);
}

void Describe(CallTag<Call::GetFileAttributesA>, ObservedCall& out, const DWORD* result,
              LPCSTR path) {
    out.op = FileOp::Query;
    out.path = path;
    if (result != nullptr) out.ok = *result != INVALID_FILE_ATTRIBUTES;
}

void Describe(CallTag<Call::FindFirstFileA>, ObservedCall& out, const HANDLE* result,
              LPCSTR pattern, LPWIN32_FIND_DATAA) {
    out.op = FileOp::List;
    out.path = pattern;
    if (result != nullptr) out.ok = *result != INVALID_HANDLE_VALUE;
}

void Describe(CallTag<Call::CloseHandle>, ObservedCall& out, const BOOL* result, HANDLE file) {
    out.op = FileOp::Close;
    out.handle = file;
    if (result != nullptr) out.ok = Succeeded(result);
}

bool StoredAsSpelled(const std::string& given) {
    std::string path = given;
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    const size_t cut = path.find_last_of("\\/:");
    const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    if (last.empty()) return true;  // a drive or its root
    // Straight through the table: neither counted nor shown.
    WIN32_FIND_DATAA found;
    HANDLE h = Syscalls().FindFirstFileA(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    Syscalls().FindClose(h);
    return last == found.cFileName;
}

DirectoryReadCounter::DirectoryReadCounter() { ObserveFileCalls(&Observe, this); }

DirectoryReadCounter::~DirectoryReadCounter() { ObserveFileCalls(nullptr, nullptr); }

namespace {

// The directory that holds the last component of `path`, upper-cased, with its backslash.
std::string DirectoryOf(const char* given) {
    std::string path = given;
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    const size_t cut = path.find_last_of("\\/");
    path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    for (char& c : path)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return path;
}

}  // namespace

void DirectoryReadCounter::Observe(const ObservedCall& call, void* self) {
    if (call.done) return;  // judged by what stands before the call
    auto& counter = *static_cast<DirectoryReadCounter*>(self);
    static const char* const kKinds[] = {"open",     "read",    "write",  "seek",
                                         "flush",    "date",    "end",    "mark",
                                         "rename",   "delete",  "close",  "mkdir",
                                         "rmdir",    "list",    "query"};
    auto note = [&](const char* path) {
        ++counter.byDirectory[DirectoryOf(path)];
        if (counter.keepLog)
            counter.log.push_back(std::string(kKinds[static_cast<int>(call.op)]) + " " + path);
    };
    auto reads = [&](const char* path) {
        if (path == nullptr || StoredAsSpelled(path)) return 0;
        note(path);
        return 1;
    };
    switch (call.op) {
        case FileOp::List:
            ++counter.listings;
            note(call.path);
            break;
        case FileOp::Open: counter.opens += reads(call.path); break;
        case FileOp::Query: counter.queries += reads(call.path); break;
        case FileOp::Delete:
        case FileOp::MakeDir: counter.others += reads(call.path); break;
        case FileOp::Rename: counter.others += reads(call.path) + reads(call.newPath); break;
        default: break;
    }
}

}  // namespace carry::platform

#include "platform/host/event_source.h"

#include <mutex>

#include "platform/host/host_syscalls.h"
#include "platform/host/wide_names.h"
#include "platform/process.h"
#include "platform/tool_syscalls.h"

namespace carry::host {
namespace {

namespace HostSys = platform::HostSys;

constexpr DWORD kTypesSupported =
    EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

// A registry key, closed when the owner goes.
class OwnedKey {
public:
    OwnedKey() = default;
    ~OwnedKey() {
        if (key_ != nullptr) HostSys::RegCloseKey(key_);
    }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::string SystemError(const std::string& what, LONG code) {
    if (code == ERROR_ACCESS_DENIED) return what + ": access is denied; run it as an administrator";
    return what + ": system error " + std::to_string(code);
}

// The event type that the severity bits of a message id stand for.
WORD TypeOf(uint32_t id) {
    switch (id >> 30) {
        case 3: return EVENTLOG_ERROR_TYPE;
        case 2: return EVENTLOG_WARNING_TYPE;
        default: return EVENTLOG_INFORMATION_TYPE;
    }
}

// The strings in UTF-16, and the pointers the system's calls take.
struct WideStrings {
    std::vector<std::wstring> text;
    std::vector<LPCWSTR> pointers;
    explicit WideStrings(const std::vector<std::string>& utf8) {
        for (const std::string& s : utf8) {
            std::wstring wide;
            if (!Utf8ToWide(s, wide)) wide = L"?";
            text.push_back(std::move(wide));
        }
        for (const std::wstring& w : text) pointers.push_back(w.c_str());
    }
};

struct Recorder {
    std::mutex lock;
    std::vector<ReportedEvent> events;
    decltype(&::ReportEventW) real = nullptr;
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

BOOL WINAPI RecordReportEvent(HANDLE source, WORD type, WORD category, DWORD id, PSID user,
                              WORD count, DWORD dataSize, LPCWSTR* strings, LPVOID data) {
    Recorder& r = TheRecorder();
    ReportedEvent event;
    event.type = type;
    event.id = id;
    for (WORD i = 0; i < count; ++i) event.strings.push_back(WideToUtf8(strings[i]));
    decltype(&::ReportEventW) real = nullptr;
    {
        const std::lock_guard<std::mutex> hold(r.lock);
        r.events.push_back(std::move(event));
        real = r.real;
    }
    return real(source, type, category, id, user, count, dataSize, strings, data);
}

}  // namespace

std::string EventSourceKey(const std::string& source) {
    return "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
}

bool InstallEventSource(const std::string& source, std::string& error) {
    const std::string program = platform::ProgramPath();
    if (program.empty()) {
        error = "cannot tell the program's own path";
        return false;
    }
    OwnedKey key;
    const std::string path = EventSourceKey(source);
    LONG code = HostSys::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                         key.out(), nullptr);
    if (code != ERROR_SUCCESS) {
        error = SystemError("cannot register the event source " + source, code);
        return false;
    }
    const DWORD types = kTypesSupported;
    code = HostSys::RegSetValueExA(key.get(), "EventMessageFile", 0, REG_EXPAND_SZ,
                                   reinterpret_cast<const BYTE*>(program.c_str()),
                                   static_cast<DWORD>(program.size() + 1));
    if (code == ERROR_SUCCESS)
        code = HostSys::RegSetValueExA(key.get(), "TypesSupported", 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&types), sizeof types);
    if (code != ERROR_SUCCESS) {
        error = SystemError("cannot register the event source " + source, code);
        return false;
    }
    return true;
}

bool RemoveEventSource(const std::string& source, std::string& error) {
    const LONG code = HostSys::RegDeleteKeyA(HKEY_LOCAL_MACHINE, EventSourceKey(source).c_str());
    if (code == ERROR_SUCCESS || code == ERROR_FILE_NOT_FOUND) return true;
    error = SystemError("cannot remove the event source " + source, code);
    return false;
}

bool ReadEventSource(const std::string& source, EventSourceEntry& entry) {
    OwnedKey key;
    if (HostSys::RegOpenKeyExA(HKEY_LOCAL_MACHINE, EventSourceKey(source).c_str(), 0,
                               KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
        return false;
    char file[MAX_PATH * 2] = {};
    DWORD type = 0, size = sizeof file - 1;
    if (HostSys::RegQueryValueExA(key.get(), "EventMessageFile", nullptr, &type,
                                  reinterpret_cast<BYTE*>(file), &size) != ERROR_SUCCESS ||
        (type != REG_EXPAND_SZ && type != REG_SZ))
        return false;
    entry.messageFile.assign(file, size > 0 && file[size - 1] == '\0' ? size - 1 : size);
    DWORD types = 0;
    size = sizeof types;
    if (HostSys::RegQueryValueExA(key.get(), "TypesSupported", nullptr, &type,
                                  reinterpret_cast<BYTE*>(&types), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    entry.typesSupported = types;
    return true;
}

EventReporter::EventReporter(const std::string& source) : handle_(nullptr) {
    std::wstring wide;
    if (Utf8ToWide(source, wide)) handle_ = HostSys::RegisterEventSourceW(nullptr, wide.c_str());
}

EventReporter::~EventReporter() {
    if (handle_ != nullptr) HostSys::DeregisterEventSource(static_cast<HANDLE>(handle_));
}

bool EventReporter::Report(uint32_t id, const std::vector<std::string>& strings) {
    if (handle_ == nullptr) return false;
    WideStrings wide(strings);
    return HostSys::ReportEventW(static_cast<HANDLE>(handle_), TypeOf(id), 0, id, nullptr,
                                 static_cast<WORD>(wide.pointers.size()), 0,
                                 wide.pointers.empty() ? nullptr : wide.pointers.data(),
                                 nullptr) != FALSE;
}

std::string EventMessageText(const std::string& modulePath, uint32_t id,
                             const std::vector<std::string>& strings) {
    const HMODULE module = HostSys::LoadLibraryExA(modulePath.c_str(), nullptr,
                                                   LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return {};
    WideStrings wide(strings);
    std::vector<DWORD_PTR> arguments;
    for (LPCWSTR p : wide.pointers) arguments.push_back(reinterpret_cast<DWORD_PTR>(p));
    std::wstring text(32768, L'\0');
    const DWORD n = HostSys::FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, id, 0, text.data(),
        static_cast<DWORD>(text.size()),
        arguments.empty() ? nullptr : reinterpret_cast<va_list*>(arguments.data()));
    platform::ToolSys::FreeLibrary(module);
    text.resize(n);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return WideToUtf8(text);
}

void RecordReportedEvents(bool on) {
    Recorder& r = TheRecorder();
    const std::lock_guard<std::mutex> hold(r.lock);
    auto& entry = platform::HostSyscalls().ReportEventW;
    if (on && entry != &RecordReportEvent) {
        r.real = entry;
        entry = &RecordReportEvent;
    } else if (!on && entry == &RecordReportEvent) {
        entry = r.real;
    }
}

std::vector<ReportedEvent> TakeReportedEvents() {
    Recorder& r = TheRecorder();
    const std::lock_guard<std::mutex> hold(r.lock);
    std::vector<ReportedEvent> events;
    events.swap(r.events);
    return events;
}

}  // namespace carry::host

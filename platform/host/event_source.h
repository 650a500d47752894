// carry's event source in the Windows event log: registering it in the Application log
// with a program's message table, reporting events under it, and reading back what the
// registry holds and what text a message table gives an event, which the Event Viewer
// shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace carry::host {

// The registry key of an event source of the Application log, below HKEY_LOCAL_MACHINE.
std::string EventSourceKey(const std::string& source);

// What the registry holds for an event source.
struct EventSourceEntry {
    std::string messageFile;      // EventMessageFile: the module whose message table it uses
    uint32_t typesSupported = 0;  // TypesSupported: error, warning and information bits
};

// The calls below answer false with `error` telling what failed, in words.
// Registers `source` with this very program as its message file, supporting errors,
// warnings and information; one that was registered before is registered anew.
bool InstallEventSource(const std::string& source, std::string& error);
// Removes the registration of `source`; true when none is left (none was there included).
bool RemoveEventSource(const std::string& source, std::string& error);
// What the registry holds for `source`; false when it is not registered.
bool ReadEventSource(const std::string& source, EventSourceEntry& entry);

// Reports events under a source for as long as it lives. Each event's type (error,
// warning, information) is the severity its id carries, as the message compiler sets it.
class EventReporter {
public:
    explicit EventReporter(const std::string& source);
    ~EventReporter();
    EventReporter(const EventReporter&) = delete;
    EventReporter& operator=(const EventReporter&) = delete;

    // Reports event `id` with its inserted strings (UTF-8); false when the system refused
    // it, or the source could not be opened.
    bool Report(uint32_t id, const std::vector<std::string>& strings);

private:
    void* handle_;
};

// The text the message table of the module at `modulePath` gives event `id`, with
// `strings` (UTF-8) inserted for %1, %2, ..., in UTF-8 and without its closing line end;
// empty when the module has no such message. `strings` must fill every insert the text
// names.
std::string EventMessageText(const std::string& modulePath, uint32_t id,
                             const std::vector<std::string>& strings);

// An event as ReportEventW received it, for tests.
struct ReportedEvent {
    uint16_t type = 0;                 // EVENTLOG_ERROR_TYPE (1), _WARNING_TYPE (2), _INFORMATION_TYPE (4)
    uint32_t id = 0;
    std::vector<std::string> strings;  // UTF-8
};
// Puts a recorder in the host's table in place of ReportEventW (on) or puts the real call
// back (off); while on, every event reported is kept, and also passed to the system.
void RecordReportedEvents(bool on);
// The events recorded since the last call, oldest first.
std::vector<ReportedEvent> TakeReportedEvents();

}  // namespace carry::host

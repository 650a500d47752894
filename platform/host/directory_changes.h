// Notice of changes in one directory: a read of its changes kept pending, so that a
// thread waiting for work wakes as soon as a file is added, written, renamed or removed
// there, rather than at its next poll.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace carry::host {

// Used by one thread, the one that made it: a pending read is cancelled by the thread
// that started it.
class DirectoryChanges {
public:
    // Starts watching the files (not the subdirectories) of `dir` (ANSI, with its
    // trailing backslash). When the system gives no notice for it (a missing directory, a
    // network path that does not support it), Watching() is false and the caller polls.
    explicit DirectoryChanges(const std::string& dir);
    // Cancels the pending read and closes the directory.
    ~DirectoryChanges();
    DirectoryChanges(const DirectoryChanges&) = delete;
    DirectoryChanges& operator=(const DirectoryChanges&) = delete;

    bool Watching() const;

    enum class Outcome {
        Changed,  // something changed, or so much that the system lost count
        Quiet,    // nothing changed within the wait
        Lost,     // the notice stopped working (the directory went, a read failed):
                  // Watching() is false from now on
    };
    // Waits up to `milliseconds` for a change. A change that came since the last call
    // answers at once. Answers Lost at once when not watching.
    Outcome Wait(uint32_t milliseconds);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace carry::host

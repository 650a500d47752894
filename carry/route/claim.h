// Claims: several hosts, each on its own machine, drain one incoming directory and never
// transfer one file at once, whatever sharing rules their file server keeps or ignores.
//
// Before a file is handed to the library its host creates INCOMING\.carry-claims\NAME (NAME:
// the file's upper-cased name) as a new file, which the file system lets one creator make
// (an open that creates only when no file of the name exists is one request, atomic on a
// local disk and on any file server). The claim holds one line that names its host (the
// machine, the process and a random number drawn at each start) and a number of the claim
// itself. Its host writes it again every tenth of the takeback bound while the transfer
// runs, and deletes it when the transfer ends. A host that finds a file claimed passes it
// over.
//
// A claim whose last write is older than the bound belongs to a host that has died (or
// stopped for longer than the bound). It is taken back under a lock: the taker creates a
// new file whose name is derived from the claim's name and its line (a name of 38
// characters, which no file's claim can have), and only the creator of that lock may
// delete the claim, after reading it again: the same line, and its last write older than
// the lock's own by more than the bound. Both times come from the file system's clock, so
// the hosts' clocks are never compared. The lock is deleted afterwards; a lock left by a
// host that died holding it is taken back the same way.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/claim_files.h"

namespace carryhost {

// The folder of an incoming directory that holds the claims of its files.
inline constexpr char kClaimFolder[] = ".carry-claims";
// A claim not written again for this long is taken back, unless the environment's
// CARRY_CLAIM_STALE gives another number of seconds.
inline constexpr uint32_t kDefaultClaimStaleSeconds = 120;
inline constexpr uint32_t kMaxClaimStaleSeconds = 86400;

// How this process claims files: the same for each of its drains.
struct ClaimPolicy {
    bool enabled = true;
    uint32_t staleMs = kDefaultClaimStaleSeconds * 1000;  // the takeback bound
};
// The process's policy: on, with the bound of CARRY_CLAIM_STALE (seconds, 0.1 to 86400)
// when it is set and valid. The commands switch claims off for --no-claims.
ClaimPolicy& ProcessClaimPolicy();

class ClaimBook;

// A claim held by this host, given up when the owner goes (moved, never copied). One that
// was not made tells why.
class Claim {
public:
    enum class State {
        Held,       // this host may transfer the file
        Elsewhere,  // another host holds a live claim: pass the file over
        Failed,     // the claim could not be made; `reason` says why
    };
    Claim() = default;
    Claim(Claim&& other) noexcept { *this = std::move(other); }
    Claim& operator=(Claim&& other) noexcept;
    ~Claim() { Release(); }

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    const std::string& reason() const { return reason_; }
    // Gives the claim up now (deletes its file when it is still this host's).
    void Release();

private:
    friend class ClaimBook;
    ClaimBook* book_ = nullptr;  // null: nothing to give up
    std::string name_;
    State state_ = State::Failed;
    std::string reason_;
};

// The claims of one incoming directory, made by one drain or route (its workers share
// it). Safe from any thread.
class ClaimBook {
public:
    explicit ClaimBook(std::string incoming, const ClaimPolicy& policy = ProcessClaimPolicy());
    ~ClaimBook();  // ends the refreshing; every claim must be given up before
    ClaimBook(const ClaimBook&) = delete;
    ClaimBook& operator=(const ClaimBook&) = delete;

    // Claims are on and the folder was usable at the last Ready.
    bool enabled() const { return policy_.enabled && !unusable_; }
    // Makes the claims folder when it is missing; false, with the reason, when it cannot
    // be used (with claims off: always true). Until a later Ready finds it usable, files
    // are then taken without claims, as a host alone may (a read-only spool copied from).
    bool Ready(std::string& reason);
    // Claims the file of the upper-cased name `upperName`, taking back a claim that its
    // owner left stale. With claims off, or the folder unusable, the answer is held and
    // nothing is written.
    Claim Take(const std::string& upperName);
    // True once this book has seen another host at work in the directory: another host's
    // presence file in the folder (each host keeps one there, `~`, 32 hexadecimal digits
    // and `.host`, held open like a claim and written again with them), a file found
    // claimed or taken back, or a file gone between its listing and its claim
    // (NoteOtherHost). The folder is looked at by Ready and, until another host is seen,
    // at most once a second by Take. Until then a file claimed is taken to be still
    // there: a host alone pays no look at it.
    bool OthersSeen() const { return othersSeen_; }
    void NoteOtherHost() { othersSeen_ = true; }
    // Claims found taken by another host, and taken back, since the book was made.
    uint64_t PassedOver() const;
    uint64_t TakenBack() const;
    // What a claim of this book says: "carry claim: host=... pid=... start=... claim=N".
    std::string ClaimLine(uint64_t number) const;

private:
    friend class Claim;
    struct Held {
        carry::host::HeldFile file;  // open and marked: closing it deletes the claim
        std::string line;
        std::chrono::steady_clock::time_point written;  // its last write known to be ours
        bool lost = false;  // found gone or another host's at a refresh
    };

    std::string PathOf(const std::string& name) const { return folder_ + name; }
    bool Stale(uint64_t lastWrite, uint64_t now) const;
    // Deletes the claim or lock at `path` when it still says `line` and has gone unwritten
    // for longer than the bound, under the lock of that line; `depth` counts the locks
    // taken back on the way. True when it is gone.
    bool RemoveStale(const std::string& path, const std::string& line, int depth);
    void GiveUp(const std::string& name);
    // Looks in the folder for another host's presence file written within the bound, and
    // deletes those older than the bound.
    void LookForOthers();
    void Refresh();
    void StartRefresher();

    const std::string incoming_;
    const std::string folder_;  // incoming_ + kClaimFolder + "\\"
    const ClaimPolicy policy_;
    std::string host_;          // "host=... pid=... start=..."

    mutable std::mutex mutex_;
    std::map<std::string, Held> held_;  // by name
    std::string presenceName_;          // this host's presence file in the folder
    carry::host::HeldFile presence_;
    std::chrono::steady_clock::time_point lookedAt_{};
    uint64_t next_ = 1;                 // the number of the next claim or lock
    uint64_t passedOver_ = 0, takenBack_ = 0;
    bool quit_ = false;
    std::atomic<bool> othersSeen_{false};
    std::atomic<bool> unusable_{false};
    std::condition_variable wake_;
    std::thread refresher_;  // started with the first claim
};

}  // namespace carryhost

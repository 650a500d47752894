#include "carry/route/claim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "carry/text/values.h"
#include "platform/host/claim_files.h"
#include "platform/host/clock.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"
#include "platform/random.h"

namespace carryhost {
namespace {

using Steady = std::chrono::steady_clock;
constexpr uint64_t kFileTimePerMs = 10000;  // file times count 100 ns
// Locks of locks taken back before a takeover gives up: each needs a host to die within
// the few calls between taking a lock and deleting it.
constexpr int kMaxLockDepth = 2;

ClaimPolicy PolicyFromEnvironment() {
    ClaimPolicy policy;
    const char* stale = std::getenv("CARRY_CLAIM_STALE");
    uint32_t ms = 0;
    if (stale != nullptr && ParseSeconds(stale, 100, kMaxClaimStaleSeconds * 1000, ms))
        policy.staleMs = ms;
    return policy;
}

// Two 64-bit FNV-1a hashes of one text, from two starting points: 32 hexadecimal digits.
std::string Hash128(const std::string& text) {
    uint64_t a = 14695981039346656037ull, b = 0x9e3779b97f4a7c15ull;
    for (const char c : text) {
        a = (a ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        b = (b ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return hex;
}

// The lock under which a claim (or lock) of `path` that says `line` is taken back: "~",
// 32 hexadecimal digits and ".take", longer than any file name a record holds.
std::string LockName(const std::string& path, const std::string& line) {
    const size_t cut = path.find_last_of('\\');
    std::string name(1, '~');
    name += Hash128(path.substr(cut + 1) + "\n" + line);
    name += ".take";
    return name;
}

}  // namespace

ClaimPolicy& ProcessClaimPolicy() {
    static ClaimPolicy policy = PolicyFromEnvironment();
    return policy;
}

Claim& Claim::operator=(Claim&& other) noexcept {
    if (this == &other) return *this;
    Release();
    book_ = other.book_;
    name_ = std::move(other.name_);
    state_ = other.state_;
    reason_ = std::move(other.reason_);
    other.book_ = nullptr;
    return *this;
}

void Claim::Release() {
    if (book_ == nullptr) return;
    ClaimBook* book = book_;
    book_ = nullptr;
    book->GiveUp(name_);
}

ClaimBook::ClaimBook(std::string incoming, const ClaimPolicy& policy)
    : incoming_(std::move(incoming)), folder_(incoming_ + kClaimFolder + "\\"), policy_(policy) {
    uint64_t start = 0;
    if (!carry::platform::SystemRandom(&start, sizeof start)) {
        // Without the generator, the clock and the process tell this start from others.
        start = carry::host::FileTimeNow() ^ (static_cast<uint64_t>(carry::host::ProcessId()) << 40);
    }
    char text[40];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(start));
    host_ = "host=" + carry::host::MachineName() + " pid=" +
            std::to_string(carry::host::ProcessId()) + " start=" + text;
    presenceName_.assign(1, '~');
    presenceName_ += Hash128(host_);
    presenceName_ += ".host";
}

ClaimBook::~ClaimBook() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (refresher_.joinable()) refresher_.join();
}

std::string ClaimBook::ClaimLine(uint64_t number) const {
    return "carry claim: " + host_ + " claim=" + std::to_string(number) + "\r\n";
}

bool ClaimBook::Ready(std::string& reason) {
    if (!policy_.enabled) return true;
    if (!carry::host::IsDirectoryPath(folder_)) {
        unusable_ = true;
        if (carry::host::IsFilePath(incoming_ + kClaimFolder)) {
            reason = "a file holds the name of the claims folder " + incoming_ + kClaimFolder;
            return false;
        }
        if (!carry::host::MakeDirectories(folder_)) {
            reason = "the claims folder " + folder_ + " cannot be created";
            return false;
        }
    }
    unusable_ = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!presence_.IsOpen()) {
            uint32_t error = 0;
            carry::host::CreateHeld(folder_ + presenceName_, ClaimLine(0), presence_, error);
        }
    }
    StartRefresher();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lookedAt_ = Steady::now();
    }
    LookForOthers();
    return true;
}

void ClaimBook::LookForOthers() {
    const uint64_t now = carry::host::FileTimeNow();
    for (const carry::host::ListedName& listed : carry::host::ListFileNames(folder_, {"~*.host"})) {
        if (listed.ansi == presenceName_) continue;
        if (!Stale(listed.lastWrite, now))
            othersSeen_ = true;
        else  // left by a host that died: it tells nothing more
            carry::host::RemoveFile(folder_ + listed.ansi);
    }
}

bool ClaimBook::Stale(uint64_t lastWrite, uint64_t now) const {
    return now > lastWrite && now - lastWrite > policy_.staleMs * kFileTimePerMs;
}

Claim ClaimBook::Take(const std::string& upperName) {
    Claim claim;
    claim.name_ = upperName;
    if (!enabled()) {
        claim.state_ = Claim::State::Held;
        return claim;
    }
    std::string line;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        line = ClaimLine(next_++);
    }
    const std::string path = PathOf(upperName);
    bool look = false;
    if (!othersSeen_) {
        std::lock_guard<std::mutex> hold(mutex_);
        look = Steady::now() - lookedAt_ >= std::chrono::seconds(1);
        if (look) lookedAt_ = Steady::now();
    }
    if (look) LookForOthers();
    // Twice at most: a claim found gone or taken back is made once more.
    for (int round = 0; round < 2; ++round) {
        uint32_t error = 0;
        carry::host::HeldFile file;
        const carry::host::CreateNew made = carry::host::CreateHeld(path, line, file, error);
        if (made == carry::host::CreateNew::Created) {
            StartRefresher();
            std::lock_guard<std::mutex> hold(mutex_);
            held_[upperName] = Held{std::move(file), line, Steady::now()};
            claim.book_ = this;
            claim.state_ = Claim::State::Held;
            return claim;
        }
        if (made == carry::host::CreateNew::Failed) {
            claim.state_ = Claim::State::Failed;
            claim.reason_ = "cannot create the claim " + path + " (error " + std::to_string(error) + ")";
            return claim;
        }
        // A first look, by its time alone against this host's clock; the takeback itself
        // compares the file system's times only.
        uint64_t written = 0;
        if (!carry::host::FileLastWrite(path, written)) continue;  // given up meanwhile
        if (!Stale(written, carry::host::FileTimeNow())) break;
        std::string other;
        if (!carry::host::ReadStampedFile(path, other, written) || !RemoveStale(path, other, 0))
            break;
        othersSeen_ = true;
        std::lock_guard<std::mutex> hold(mutex_);
        ++takenBack_;
    }
    othersSeen_ = true;
    std::lock_guard<std::mutex> hold(mutex_);
    ++passedOver_;
    claim.state_ = Claim::State::Elsewhere;
    return claim;
}

bool ClaimBook::RemoveStale(const std::string& path, const std::string& line, int depth) {
    const std::string lock = folder_ + LockName(path, line);
    std::string mine;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        mine = ClaimLine(next_++);
    }
    uint32_t error = 0;
    carry::host::CreateNew made = carry::host::CreateNewFile(lock, mine, error);
    if (made == carry::host::CreateNew::Taken) {
        // Another host is taking the claim back, or died doing it.
        std::string other;
        uint64_t written = 0;
        if (depth >= kMaxLockDepth || !carry::host::ReadStampedFile(lock, other, written) ||
            !Stale(written, carry::host::FileTimeNow()) || !RemoveStale(lock, other, depth + 1))
            return false;
        made = carry::host::CreateNewFile(lock, mine, error);
    }
    if (made != carry::host::CreateNew::Created) return false;
    // The lock is this host's: no other host deletes `path` while it says `line`.
    std::string now, held;
    uint64_t lockWritten = 0, written = 0;
    const bool gone = carry::host::ReadStampedFile(lock, held, lockWritten) &&
                      carry::host::ReadStampedFile(path, now, written) && now == line &&
                      Stale(written, lockWritten) && carry::host::RemoveFile(path);
    carry::host::RemoveFile(lock);
    return gone;
}

void ClaimBook::GiveUp(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = held_.find(name);
    if (it == held_.end()) return;
    Held held = std::move(it->second);
    held_.erase(it);
    // Written by this host less than half the bound ago, the claim cannot have been taken
    // back: closing it deletes it. Older, it is kept at the close and read first, so that
    // another host's claim of the name is never deleted.
    if (!held.lost && Steady::now() - held.written < std::chrono::milliseconds(policy_.staleMs / 2)) {
        held.file.Close();
        return;
    }
    held.file.CloseKeeping();
    if (held.lost) return;
    const std::string path = PathOf(name);
    std::string line;
    uint64_t written = 0;
    if (carry::host::ReadStampedFile(path, line, written) && line == held.line)
        carry::host::RemoveFile(path);
}

void ClaimBook::StartRefresher() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (refresher_.joinable() || quit_) return;
    refresher_ = std::thread([this] { Refresh(); });
}

void ClaimBook::Refresh() {
    const auto every = std::chrono::milliseconds(policy_.staleMs / 10 > 0 ? policy_.staleMs / 10 : 1);
    std::unique_lock<std::mutex> hold(mutex_);
    while (!wake_.wait_for(hold, every, [this] { return quit_; })) {
        // Under the book's lock: a claim is neither given up nor taken while it is written.
        presence_.Rewrite(ClaimLine(0));
        for (auto& [name, held] : held_) {
            if (held.lost || Steady::now() - held.written < every) continue;
            const auto before = Steady::now();
            if (!held.file.Rewrite(held.line)) continue;  // tried again at the next round
            // The name may have been taken back and claimed again: the handle then
            // writes a file that has no name.
            std::string found;
            uint64_t written = 0;
            if (carry::host::ReadStampedFile(PathOf(name), found, written) ? found == held.line
                                                                          : carry::host::IsFilePath(PathOf(name)))
                held.written = before;
            else
                held.lost = true;
        }
    }
}

uint64_t ClaimBook::PassedOver() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return passedOver_;
}

uint64_t ClaimBook::TakenBack() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return takenBack_;
}

}  // namespace carryhost

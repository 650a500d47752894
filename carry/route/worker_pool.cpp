#include "carry/route/worker_pool.h"

#include "carry/route/route.h"
#include "carry/text/library_text.h"
#include "platform/host/wide_names.h"

namespace carryhost {

WorkerPool::WorkerPool(uint32_t count, int32_t firstKey, std::string incoming)
    : incoming_(std::move(incoming)) {
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t key = firstKey + static_cast<int32_t>(i);
        // A one-name listing queues one record; a name with a comma is listed through a
        // mask with `?` in its place and may match more, which the limit keeps in one scan.
        InitFileLib(key, kMaxBatch);
        workers_.push_back({key, i + 1});
    }
    try {
        for (size_t i = 0; i < workers_.size(); ++i) threads_.emplace_back(&WorkerPool::Run, this, i);
    } catch (...) {
        EndThreads();
        throw;
    }
}

WorkerPool::~WorkerPool() { EndThreads(); }

void WorkerPool::EndThreads() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        quit_ = true;
    }
    started_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    for (const Worker& w : workers_) CloseFileLib(w.key);
    workers_.clear();
}

void WorkerPool::Drain(const std::vector<std::string>& names, const Job& job,
                       const std::function<bool()>& halt) {
    std::unique_lock<std::mutex> hold(mutex_);
    names_ = &names;
    job_ = &job;
    halt_ = &halt;
    next_ = 0;
    halted_ = false;
    left_ = workers_.size();
    ++drain_;
    started_.notify_all();
    // Every worker takes part in every drain, so none still reads this drain's names
    // once it is over.
    finished_.wait(hold, [this] { return left_ == 0; });
    names_ = nullptr;
    job_ = nullptr;
    halt_ = nullptr;
}

void WorkerPool::Run(size_t index) {
    const Worker worker = workers_[index];
    uint64_t done = 0;  // the last drain this worker took part in
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        started_.wait(hold, [&] { return quit_ || drain_ != done; });
        if (quit_) return;
        done = drain_;
        hold.unlock();
        const CarryString in = Str(incoming_);
        const bool there = SetCurrentDirectory(worker.key, &in) != 0;
        for (;;) {
            const bool halt = (*halt_)();
            hold.lock();
            if (halt) halted_ = true;
            if (halted_ || next_ >= names_->size()) break;
            const std::string& name = (*names_)[next_++];
            hold.unlock();
            if (there) (*job_)(name, worker);
        }
        if (--left_ == 0) finished_.notify_all();
    }
}

bool TakeListed(int32_t key, const std::string& listedName, TFileInfoRec& rec) {
    const std::string wanted = carry::host::UpperAnsi(listedName);
    if (wanted.size() > sizeof rec.Name) return false;
    // The library splits its mask at commas; `?` matches the comma instead. A mask
    // without wildcards is looked up as it is, without a listing of the directory.
    std::string mask = listedName;
    for (char& c : mask)
        if (c == ',') c = '?';
    const CarryString masks = Str(mask);
    SetCurrentMask(key, &masks);
    RescanSearchDirectory(key);
    for (uint32_t taken = 0; taken <= kMaxBatch; ++taken) {
        rec = TFileInfoRec{};
        GetFirstFile(&rec, key);
        if (rec.NameLength == 0) return false;
        if (RecordName(rec) == wanted) return true;
    }
    return false;
}

}  // namespace carryhost

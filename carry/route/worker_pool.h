// The workers of a route: threads that each transfer whole files through a library
// instance of their own, taking the names of one shared queue one at a time, so that
// each file of the queue is transferred by one worker.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "carrylib.h"

namespace carryhost {

struct Worker {
    int32_t key;      // the worker's library instance
    uint32_t number;  // 1 to the number of workers, for the log
};

class WorkerPool {
public:
    // What a worker does with one name of the queue, on the worker's thread.
    using Job = std::function<void(const std::string& name, const Worker& worker)>;

    // Registers `count` library instances under `firstKey` and the keys after it, on the
    // calling thread, and starts a thread for each. Throws std::system_error when a thread
    // cannot be started; the threads started are ended and every instance closed first.
    WorkerPool(uint32_t count, int32_t firstKey, std::string incoming);
    // Ends the threads (each is idle between drains) and closes the instances on the
    // calling thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Hands `names` out in their order, each to the first worker free, which runs `job`
    // with it. `halt` is asked (on a worker's thread) before each name is handed out; once
    // it answers true no further name is. Returns once every worker has finished the file
    // in hand. At the start of a drain each worker makes the incoming directory its
    // instance's working directory; one that cannot runs no job in that drain, and the
    // names it takes wait for a later one.
    void Drain(const std::vector<std::string>& names, const Job& job,
               const std::function<bool()>& halt);

    uint32_t size() const { return static_cast<uint32_t>(workers_.size()); }

private:
    void Run(size_t index);
    void EndThreads();

    std::string incoming_;
    std::vector<Worker> workers_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable started_;   // a drain started, or the pool ends
    std::condition_variable finished_;  // a worker left the drain
    uint64_t drain_ = 0;                // the drain under way, counted from 1
    const std::vector<std::string>* names_ = nullptr;
    const Job* job_ = nullptr;
    const std::function<bool()>* halt_ = nullptr;
    size_t next_ = 0;                   // the next name to hand out
    size_t left_ = 0;                   // workers of this drain that have not left it
    bool halted_ = false;
    bool quit_ = false;
};

// Lists `listedName` alone in the instance's working directory, so that the instance
// hands out that file's record and a transfer of the record opens the source by the name
// it is listed under (a name in another case than the name on disk is matched by reading
// the whole directory). False when the library does not take the file: it is not ready
// (empty, held open by its writer, gone) or its name is longer than a record holds.
bool TakeListed(int32_t key, const std::string& listedName, TFileInfoRec& rec);

}  // namespace carryhost

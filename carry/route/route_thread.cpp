/*
 * Runs one route's poll and wait loop on its own thread, while the watch is built and destroyed on
 * the owner's.
 */
#include "carry/route/route_thread.h"

#include "carry/route/poll_wait.h"

namespace carryhost {

RouteThread::RouteThread(const Route& route, int32_t key, EventLog& log, uint32_t intervalMs)
    : watch_(std::make_unique<RouteWatch>(route, key, log, totals_)), intervalMs_(intervalMs) {
    // Started last, when every member Run reads is initialised.
    thread_ = std::thread(&RouteThread::Run, this);
}

RouteThread::~RouteThread() {
    Finish();
    Join();
    watch_.reset();  // closes the instance on this thread
}

void RouteThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void RouteThread::Run() {
    auto finishing = [this] { return finish_.load(); };
    // Made before the first poll, so that changes during it are noticed.
    PollWait wait(watch_->route().incoming, intervalMs_);
    while (!finishing()) {
        watch_->Poll(finishing);
        wait.Wait(watch_->NextSettleIn(), finishing);
    }
    finished_ = true;
}

}  // namespace carryhost

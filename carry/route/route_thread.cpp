#include "carry/route/route_thread.h"

#include "platform/host/clock.h"

namespace carryhost {
namespace {

constexpr uint32_t kStopCheckMs = 100;  // how often a pause looks for the finish request

}  // namespace

RouteThread::RouteThread(const Route& route, int32_t key, EventLog& log, uint32_t intervalMs)
    : watch_(std::make_unique<RouteWatch>(route, key, log, totals_)), intervalMs_(intervalMs) {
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
    while (!finishing()) {
        watch_->Poll(finishing);
        for (uint32_t slept = 0; slept < intervalMs_ && !finishing(); slept += kStopCheckMs)
            carry::host::Pause(intervalMs_ - slept < kStopCheckMs ? intervalMs_ - slept
                                                                 : kStopCheckMs);
    }
    finished_ = true;
}

}  // namespace carryhost

/*
 * Shifts the clock, sweeps the directories with one shared instance, then resets the shift.
 */
#include "support/aged_sweep.h"

#include "frame/instance.h"
#include "platform/faults.h"
#include "transfer/temp_names.h"

namespace carry::test {

void SweepAsIfAged(const std::vector<std::string>& dirs) {
    // Ticks of 100 ns: 60 times 10,000,000 make one minute.
    constexpr int64_t kMinute = 60ll * 10'000'000;
    platform::ShiftClock(static_cast<int64_t>(LeftoverAge) + kMinute);
    TFileInstance instance;
    for (const std::string& dir : dirs) SweepLeftovers(instance, dir);
    platform::ShiftClock(0);
}

}  // namespace carry::test

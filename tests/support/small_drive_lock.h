// Tests run in parallel processes; those that measure or fill the small drive take this
// lock so that no other test changes its free space meanwhile.
#pragma once
#include "platform/file.h"

namespace carry::test {

class SmallDriveLock {
public:
    // Waits (up to two minutes) until no other process holds the lock.
    SmallDriveLock();
    SmallDriveLock(const SmallDriveLock&) = delete;
    SmallDriveLock& operator=(const SmallDriveLock&) = delete;
    bool held() const { return file_.IsOpen(); }

private:
    platform::File file_;
};

}  // namespace carry::test

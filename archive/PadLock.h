// The archive's lock: a count and a recursive mutex. It is taken only once the
// process runs more than one thread, so a single-threaded program never
// blocks; the count makes a Leave without a matching Enter harmless.
#pragma once

#include <cstdint>
#include <mutex>

class TAbPadLock {
public:
    TAbPadLock() = default;
    TAbPadLock(const TAbPadLock&) = delete;
    TAbPadLock& operator=(const TAbPadLock&) = delete;

    void Enter();
    void Leave();
    int32_t Count() const { return FCount; }

private:
    int32_t FCount = 0;
    std::recursive_mutex FCriticalSection;
};

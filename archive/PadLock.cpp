/*
 * Enter counts each lock it takes, and Leave unlocks nothing at count zero.
 */
#include "archive/PadLock.h"

#include "platform/Threads.h"

void TAbPadLock::Enter() {
    if (!IsMultiThread()) return;
    FCriticalSection.lock();
    ++FCount;
}

void TAbPadLock::Leave() {
    if (FCount == 0) return;
    --FCount;
    FCriticalSection.unlock();
}

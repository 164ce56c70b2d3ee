#include "platform/Threads.h"

#include <atomic>

namespace {
std::atomic<bool> MultiThread{false};
}

bool IsMultiThread() {
    return MultiThread.load();
}

void NoteThreadStarted() {
    MultiThread.store(true);
}

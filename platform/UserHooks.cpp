// The installed hooks live for the whole program; the engine runs on one thread.
#include "platform/UserHooks.h"

namespace {
TMessageBoxHook& MessageBoxHook() {
    static TMessageBoxHook Hook;
    return Hook;
}
TBusyPointerHook& BusyPointerHook() {
    static TBusyPointerHook Hook;
    return Hook;
}
} // namespace

void SetMessageBoxHook(TMessageBoxHook Hook) {
    MessageBoxHook() = std::move(Hook);
}

void SetBusyPointerHook(TBusyPointerHook Hook) {
    BusyPointerHook() = std::move(Hook);
}

bool ConfirmOkCancel(const std::string& Text, const std::string& Caption) {
    return MessageBoxHook() ? MessageBoxHook()(Text, Caption) : false;
}

void SetBusyPointer(bool Busy) {
    if (BusyPointerHook()) BusyPointerHook()(Busy);
}

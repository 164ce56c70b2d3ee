// The two ways the engine reaches the user: a task-modal OK/Cancel message box
// and the application-wide busy pointer. Without a window the box answers
// Cancel and the pointer does nothing; the windowed program installs real
// hooks at start.
#pragma once

#include <functional>
#include <string>

// Gives true for OK, false for Cancel.
using TMessageBoxHook = std::function<bool(const std::string& Text, const std::string& Caption)>;
// Busy true shows the hour-glass, false restores the normal pointer.
using TBusyPointerHook = std::function<void(bool Busy)>;

// An empty hook restores the default behaviour.
void SetMessageBoxHook(TMessageBoxHook Hook);
void SetBusyPointerHook(TBusyPointerHook Hook);

// Asks the user; true when OK was chosen.
bool ConfirmOkCancel(const std::string& Text, const std::string& Caption);
void SetBusyPointer(bool Busy);

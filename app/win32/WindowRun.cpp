// The worker side of the Win32 window's run. A message the window can no
// longer take (it is gone) frees its payload here.
#include "app/win32/WindowRun.h"

#include "app/run/RunTexts.h"
#include "platform/Threads.h"
#include "platform/UserHooks.h"

TWindowRun::TWindowRun(HWND Window) : FWindow(Window), FRun(*this) {}

TWindowRun::~TWindowRun() {
    if (FThread.joinable()) FThread.join();
}

void TWindowRun::Start(const std::string& Folder) {
    if (FRunning) return;
    FRunning = true;
    NoteThreadStarted();
    FThread = std::thread([this, Folder] {
        auto Ending = std::make_unique<TRunEnding>(RunInFolder(FRun, Folder));
        if (PostMessageW(FWindow, WM_RUN_ENDED, 0, reinterpret_cast<LPARAM>(Ending.get()))) Ending.release();
    });
}

TRunEnding TWindowRun::Ended(LPARAM Param) {
    const auto Ending = TakeText<TRunEnding>(Param);
    FThread.join();
    FRunning = false;
    return *Ending;
}

void TWindowRun::Post(UINT Message, WPARAM WParam, std::unique_ptr<std::string> Text) {
    if (PostMessageW(FWindow, Message, WParam, reinterpret_cast<LPARAM>(Text.get()))) Text.release();
}

void TWindowRun::SetTotalText(const std::string& Text) {
    Post(WM_RUN_TOTAL, 0, std::make_unique<std::string>(Text));
}

void TWindowRun::ShowProgress(const std::string& Phase, int Percent) {
    Post(WM_RUN_PROGRESS, 0, std::make_unique<std::string>(ProgressText(Phase, Percent)));
}

void TWindowRun::ShowFinished() {
    Post(WM_RUN_FINISHED);
}

void TWindowRun::DisableButton() {
    Post(WM_RUN_BUTTON_DISABLED);
}

void TWindowRun::SetBusy(bool Busy) {
    Post(WM_RUN_BUSY, Busy);
}

void InstallWindowHooks(HWND Window) {
    // SendMessage runs the question on the window's thread and waits for it.
    SetMessageBoxHook([Window](const std::string& Text, const std::string& Caption) {
        TEngineQuestion Question{Text, Caption};
        SendMessageW(Window, WM_ENGINE_QUESTION, 0, reinterpret_cast<LPARAM>(&Question));
        return Question.Ok;
    });
    SetBusyPointerHook([Window](bool Busy) { PostMessageW(Window, WM_RUN_BUSY, Busy, 0); });
}

// The processing run as the Win32 window drives it: on a worker thread, so
// that the window keeps repainting while the backups are unpacked and merged.
// What the run shows is posted to the window as messages, in the order the
// run made them; RunEnded is always the last one. The text a message carries
// is the window's to delete (TakeText).
#pragma once

#include "app/run/ProcessingRun.h"
#include "app/run/RunEnding.h"
#include "app/run/RunView.h"

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

enum : UINT {
    WM_RUN_TOTAL = WM_APP + 1, // lParam: the total's text
    WM_RUN_PROGRESS,           // lParam: the progress line
    WM_RUN_FINISHED,
    WM_RUN_BUTTON_DISABLED,
    WM_RUN_BUSY,        // wParam: true for the hour-glass
    WM_RUN_ENDED,       // lParam: the TRunEnding
    WM_ENGINE_QUESTION, // sent; lParam: the TEngineQuestion, answered in place
    WM_FOLDER_CHANGED,
};

struct TEngineQuestion {
    std::string Text;
    std::string Caption;
    bool Ok = false;
};

// The payload of a posted message, now owned by the receiver.
template <typename T> std::unique_ptr<T> TakeText(LPARAM Param) {
    return std::unique_ptr<T>(reinterpret_cast<T*>(Param));
}

class TWindowRun : private TRunView {
public:
    explicit TWindowRun(HWND Window);
    // Waits for a run still going.
    ~TWindowRun() override;
    TWindowRun(const TWindowRun&) = delete;
    TWindowRun& operator=(const TWindowRun&) = delete;

    // Starts the run in Folder (a host path); nothing when a run is going.
    void Start(const std::string& Folder);
    // True from Start until the window has taken WM_RUN_ENDED (Ended).
    bool IsRunning() const { return FRunning; }
    // The window's part of WM_RUN_ENDED: the worker is gone once it returns.
    TRunEnding Ended(LPARAM Param);

private:
    void SetTotalText(const std::string& Text) override;
    void ShowProgress(const std::string& Phase, int Percent) override;
    void ShowFinished() override;
    void DisableButton() override;
    void SetBusy(bool Busy) override;
    void Post(UINT Message, WPARAM WParam = 0, std::unique_ptr<std::string> Text = nullptr);

    HWND FWindow;
    TProcessingRun FRun;
    std::thread FThread;
    bool FRunning = false;
};

// Routes the engine's OK/Cancel question and busy pointer to Window's thread,
// whichever thread asks; the question waits for the user's answer.
void InstallWindowHooks(HWND Window);

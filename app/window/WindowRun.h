// The processing run as the window drives it: on a worker thread, so that the
// window keeps repainting while the backups are unpacked and merged. What the
// run shows comes back as Qt signals; emitted on the worker, they reach
// receivers on the window's thread through queued connections, in the order
// the run made them. Ended is always the last one.
#pragma once

#include "app/run/ProcessingRun.h"
#include "app/run/RunView.h"

#include <QObject>
#include <QString>

#include <thread>

class TWindowRun : public QObject, private TRunView {
    Q_OBJECT

public:
    explicit TWindowRun(QObject* Parent = nullptr);
    // Waits for a run still going.
    ~TWindowRun() override;

    // Starts the run in Folder (a host path); nothing when a run is going.
    void Start(const QString& Folder);
    // True from Start until Ended has been delivered on the window's thread.
    bool IsRunning() const { return FRunning; }

signals:
    void TotalTextChanged(const QString& Text);
    // The progress line ("Écriture de 'VORN+.sav' : 42 %").
    void ProgressChanged(const QString& Text);
    void FinishedShown();
    void ButtonDisabled();
    void BusyChanged(bool Busy);
    // Error is empty after a completed run; Detail holds the engine's text
    // and codes behind an error, when there are any.
    void Ended(const QString& Error, const QString& Detail);

private:
    void SetTotalText(const std::string& Text) override;
    void ShowProgress(const std::string& Phase, int Percent) override;
    void ShowFinished() override;
    void DisableButton() override;
    void SetBusy(bool Busy) override;
    void Work(const QString& Folder);

    TProcessingRun FRun;
    std::thread FThread;
    bool FRunning = false;
};

// The application-wide hour-glass (true) or normal pointer (false); on the
// window's thread only.
void ShowBusyPointer(bool Busy);

// Routes the engine's OK/Cancel question and busy pointer to the window's
// thread, whichever thread asks; the question waits for the user's answer.
void InstallWindowHooks();

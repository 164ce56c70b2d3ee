// The worker side of the window's run. The run is given the chosen folder
// (RunInFolder) and never enters it: the current folder is the process's,
// shared with the window's thread.
#include "app/window/WindowRun.h"

#include "app/run/RunEnding.h"
#include "app/run/RunTexts.h"
#include "platform/Threads.h"
#include "platform/UserHooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

TWindowRun::TWindowRun(QObject* Parent) : QObject(Parent), FRun(*this) {
    // Connected before any other receiver, so IsRunning is already false when
    // they see Ended.
    connect(this, &TWindowRun::Ended, this, [this] {
        FThread.join();
        FRunning = false;
    });
}

TWindowRun::~TWindowRun() {
    if (FThread.joinable()) FThread.join();
}

void TWindowRun::Start(const QString& Folder) {
    if (FRunning) return;
    FRunning = true;
    NoteThreadStarted();
    FThread = std::thread([this, Folder] { Work(Folder); });
}

void TWindowRun::Work(const QString& Folder) {
    const TRunEnding Ending = RunInFolder(FRun, Folder.toStdString());
    emit Ended(QString::fromStdString(Ending.Error), QString::fromStdString(Ending.Detail));
}

void TWindowRun::SetTotalText(const std::string& Text) {
    emit TotalTextChanged(QString::fromStdString(Text));
}

void TWindowRun::ShowProgress(const std::string& Phase, int Percent) {
    emit ProgressChanged(QString::fromStdString(ProgressText(Phase, Percent)));
}

void TWindowRun::ShowFinished() {
    emit FinishedShown();
}

void TWindowRun::DisableButton() {
    emit ButtonDisabled();
}

void TWindowRun::SetBusy(bool Busy) {
    emit BusyChanged(Busy);
}

namespace {

// Runs Call on the window's thread: at once when already there, else queued,
// waiting for it when Wait is set.
template <typename TCall> void OnWindowThread(TCall Call, bool Wait) {
    if (QThread::currentThread() == QApplication::instance()->thread())
        Call();
    else
        QMetaObject::invokeMethod(QApplication::instance(), Call,
                                  Wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

} // namespace

void ShowBusyPointer(bool Busy) {
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void InstallWindowHooks() {
    SetMessageBoxHook([](const std::string& Text, const std::string& Caption) {
        bool Ok = false;
        OnWindowThread(
            [&] {
                Ok = QMessageBox::question(QApplication::activeWindow(), QString::fromStdString(Caption),
                                           QString::fromStdString(Text),
                                           QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
            },
            true);
        return Ok;
    });
    SetBusyPointerHook([](bool Busy) { OnWindowThread([Busy] { ShowBusyPointer(Busy); }, false); });
}

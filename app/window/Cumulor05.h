// The main window: one button and five labels over the processing run, which
// works on a worker thread (TWindowRun) so that the window repaints, shows the
// total growing class by class and keeps its busy pointer. The window is a
// thin shell: it starts the run and turns what the run shows into widget
// changes. A status line under the button says what the folder holds before
// the run (read again whenever the folder changes), how far the run is while
// it works, and where the result is once it is done, with a button that
// opens the folder. An error that ends the run is shown in a message box
// holding its text, the engine's own text in its details, and the program
// stays open with the button enabled: a failed run has put the folder back,
// so the user may try again. A close asked for during a run waits for its end.
#pragma once

#include "app/window/WindowRun.h"

#include <QString>
#include <QWidget>

class QFileSystemWatcher;
class QLabel;
class QPushButton;

class TForm1 : public QWidget {
public:
    // Folder: the host path of the folder the run works on.
    explicit TForm1(const QString& Folder, QWidget* Parent = nullptr);

    // Starts the run; ignored while one is going.
    void SpeedButton1Click();
    const TWindowRun& Run() const { return FRun; }

    QPushButton* SpeedButton1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    // The status line: the folder's content, the progress, the result.
    QLabel* Label6;
    // Shown once the result is there.
    QPushButton* OpenFolderButton;

protected:
    // Return and Enter press the button, wherever the focus is; Escape
    // closes the window when no run is going.
    void keyPressEvent(QKeyEvent* Event) override;
    // During a run, asks whether to close once it has ended.
    void closeEvent(QCloseEvent* Event) override;

private:
    // Reads the folder and says what it holds; nothing during or after a run.
    void ShowSurvey();
    // A text too long for the line is shortened there (a path in its middle)
    // and shown whole in the line's tooltip.
    void SetStatus(const QString& Text, const QColor& Colour, Qt::TextElideMode Elide = Qt::ElideRight);
    void ShowFinished();
    void RunEnded(const QString& Error, const QString& Detail);

    QString FFolder;
    TWindowRun FRun;
    QFileSystemWatcher* FWatcher;
    bool FFinished = false;
    bool FCloseWhenDone = false;
};

// The main window: one button and five labels over the processing run, which
// works on a worker thread (TWindowRun) so that the window repaints, shows the
// total growing class by class and keeps its busy pointer. The window is a
// thin shell: it starts the run and turns what the run shows into widget
// changes. An error that ends the run is shown in a message box holding its
// text, and the program stays open with the button enabled: a failed run has
// put the folder back, so the user may try again.
#pragma once

#include "app/WindowRun.h"

#include <QString>
#include <QWidget>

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

protected:
    // Return and Enter press the button, wherever the focus is.
    void keyPressEvent(QKeyEvent* Event) override;
    // The window stays open until a run ends.
    void closeEvent(QCloseEvent* Event) override;

private:
    void ShowFinished();
    void RunEnded(const QString& Error);

    QString FFolder;
    TWindowRun FRun;
};

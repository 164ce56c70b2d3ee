// The main window: one button and five labels over the processing run. The
// window is a thin shell; the run lives in TProcessingRun and reaches the
// widgets through the TRunView operations implemented here.
//
// The run happens inside the click handler, so the window is not repainted
// while it works. An error that leaves the run is shown in a message box
// holding its text, and the program stays open with the button enabled: a
// failed run has put the folder back, so the user may try again.
#pragma once

#include "app/ProcessingRun.h"
#include "app/RunView.h"

#include <QWidget>

class QLabel;
class QPushButton;

class TForm1 : public QWidget, private TRunView {
public:
    explicit TForm1(QWidget* Parent = nullptr);

    void SpeedButton1Click();
    // The application-wide hour-glass (true) or normal pointer (false).
    static void ShowBusyPointer(bool Busy);

    QPushButton* SpeedButton1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;

private:
    void SetTotalText(const std::string& Text) override;
    void ShowFinished() override;
    void DisableButton() override;
    void SetBusy(bool Busy) override;

    TProcessingRun FRun;
};

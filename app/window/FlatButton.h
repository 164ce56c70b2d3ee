// A flat push button that still behaves like a button to the eye: flat at
// rest, drawn as the style's raised button while the pointer is over it or
// it is pressed, and with the style's focus frame while it has the keyboard
// focus, so that a person using the keyboard sees what Return will press.
#pragma once

#include <QPushButton>

class TFlatButton : public QPushButton {
public:
    TFlatButton(const QString& Text, QWidget* Parent);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

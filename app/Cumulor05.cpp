// The window's widgets, laid out in pixels on a fixed client area of 572 x 174.
// The original font, "MS Sans Serif" 8 points, is rarely installed: a narrow
// sans-serif of the same pixel size stands in. A label whose text comes out
// wider than its box in that font grows evenly on both sides, so that the text
// stays whole and centred where the box was.
#include "app/Cumulor05.h"

#include "app/RunTexts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int ClientWidth = 572;
constexpr int ClientHeight = 174;

QString Text(std::string_view Utf8) {
    return QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
}

QFont WindowFont() {
    QFont Font;
    Font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans Condensed",
                      "Liberation Sans Narrow", "DejaVu Sans"});
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(11);
    return Font;
}

// Sets the colour for the enabled states only; a disabled widget keeps the
// style's greyed look.
void SetColour(QWidget* Widget, QPalette::ColorRole Role, const QColor& Colour) {
    QPalette Palette = Widget->palette();
    Palette.setColor(QPalette::Active, Role, Colour);
    Palette.setColor(QPalette::Inactive, Role, Colour);
    Widget->setPalette(Palette);
}

QLabel* NewLabel(QWidget* Parent, const char* Name, std::string_view Caption, const QRect& Box,
                 const QColor& Colour) {
    auto* Label = new QLabel(Text(Caption), Parent);
    Label->setObjectName(Name);
    QFont Font = Parent->font();
    Font.setBold(true);
    Label->setFont(Font);
    SetColour(Label, QPalette::WindowText, Colour);
    const int Needed = Label->fontMetrics().horizontalAdvance(Label->text()) + 1;
    QRect Fitted = Box;
    if (Needed > Box.width()) {
        Fitted.setWidth(std::min(Needed, ClientWidth));
        Fitted.moveLeft(std::clamp(Box.center().x() - Fitted.width() / 2, 0, ClientWidth - Fitted.width()));
    }
    Label->setGeometry(Fitted);
    return Label;
}

} // namespace

TForm1::TForm1(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FRun(*this) {
    setObjectName("Form1");
    setWindowTitle(Text(ProgramName));
    setFont(WindowFont());
    setFixedSize(ClientWidth, ClientHeight);
    // Centred on the screen rather than at a fixed design-time place.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
    setAutoFillBackground(true);
    SetColour(this, QPalette::Window, QColor(200, 230, 200));

    SpeedButton1 = new QPushButton(Text(ButtonText), this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setGeometry(246, 76, 80, 22);
    SpeedButton1->setFlat(true);
    QFont ButtonFont = font();
    ButtonFont.setBold(true);
    SpeedButton1->setFont(ButtonFont);
    SetColour(SpeedButton1, QPalette::ButtonText, QColor(0, 0, 128));
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });

    const QColor Maroon(128, 0, 0);
    Label3 = NewLabel(this, "Label3", InstructionsText1, {69, 10, 435, 13}, Qt::red);
    Label4 = NewLabel(this, "Label4", InstructionsText2, {44, 32, 490, 13}, Qt::red);
    Label5 = NewLabel(this, "Label5", std::string(TotalTextPrefix) + "0", {220, 56, 133, 13}, Qt::blue);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1 = NewLabel(this, "Label1", FinishedText1, {99, 120, 377, 13}, Maroon);
    Label2 = NewLabel(this, "Label2", FinishedText2, {124, 141, 324, 13}, Maroon);
    Label1->hide();
    Label2->hide();
}

void TForm1::SpeedButton1Click() {
    try {
        FRun.Run();
    } catch (const std::exception& E) {
        QMessageBox::critical(this, Text(ProgramName), QString::fromUtf8(E.what()));
        // A failed run leaves the folder as it found it: once the cause is
        // fixed, the user tries again from here.
        SpeedButton1->setEnabled(true);
    }
}

void TForm1::SetTotalText(const std::string& Text) {
    Label5->setText(QString::fromUtf8(Text));
}

void TForm1::ShowFinished() {
    Label3->hide();
    Label4->hide();
    Label1->show();
    Label2->show();
}

void TForm1::DisableButton() {
    SpeedButton1->setEnabled(false);
}

void TForm1::SetBusy(bool Busy) {
    ShowBusyPointer(Busy);
}

void TForm1::ShowBusyPointer(bool Busy) {
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

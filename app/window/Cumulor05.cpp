// The window's widgets, laid out in pixels on a fixed client area of 572 x 174.
// The original font, "MS Sans Serif" 8 points, is rarely installed: a narrow
// sans-serif of the same pixel size stands in. A label whose text comes out
// wider than its box in that font grows evenly on both sides, so that the text
// stays whole and centred where the box was. The title names the folder the
// window works on, the home folder shortened to "~". The status line and the
// folder button sit in the free band under "Traiter", so that the designed
// controls keep their places.
#include "app/window/Cumulor05.h"

#include "app/run/FolderSurvey.h"
#include "app/run/RunMessages.h"
#include "app/run/RunTexts.h"
#include "app/window/FlatButton.h"
#include "platform/FileNames.h"
#include "platform/HostPaths.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int ClientWidth = 572;
constexpr int ClientHeight = 174;
const QRect StatusBox(8, 102, ClientWidth - 16, 14);
const QColor Navy(0, 0, 128);
const QColor DarkGreen(0, 100, 0);
const QColor Maroon(128, 0, 0);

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

QString ShortFolderName(const QString& Folder) {
    const QString Path = QDir(Folder).absolutePath();
    const QString Home = QDir::homePath();
    if (Path == Home) return "~";
    if (Home != "/" && Path.startsWith(Home + "/")) return "~" + Path.mid(Home.size());
    return QDir::toNativeSeparators(Path);
}

} // namespace

TForm1::TForm1(const QString& Folder, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FFolder(QDir(Folder).absolutePath()) {
    setObjectName("Form1");
    setWindowTitle(Text(ProgramName) + " — " + ShortFolderName(FFolder));
    setWindowIcon(QIcon(":/cumulor/cumulor.png"));
    setFont(WindowFont());
    setFixedSize(ClientWidth, ClientHeight);
    // Centred on the screen rather than at a fixed design-time place.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
    setAutoFillBackground(true);
    SetColour(this, QPalette::Window, QColor(200, 230, 200));

    SpeedButton1 = new TFlatButton(Text(ButtonText), this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setGeometry(246, 76, 80, 22);
    SpeedButton1->setDefault(true);
    QFont ButtonFont = font();
    ButtonFont.setBold(true);
    SpeedButton1->setFont(ButtonFont);
    SetColour(SpeedButton1, QPalette::ButtonText, QColor(0, 0, 128));
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    SpeedButton1->setFocus();

    Label3 = NewLabel(this, "Label3", InstructionsText1, {69, 10, 435, 13}, Qt::red);
    Label4 = NewLabel(this, "Label4", InstructionsText2, {44, 32, 490, 13}, Qt::red);
    Label5 = NewLabel(this, "Label5", std::string(TotalTextPrefix) + "0", {220, 56, 133, 13}, Qt::blue);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1 = NewLabel(this, "Label1", FinishedText1, {99, 120, 377, 13}, Maroon);
    Label2 = NewLabel(this, "Label2", FinishedText2, {124, 141, 324, 13}, Maroon);
    Label1->hide();
    Label2->hide();
    Label6 = NewLabel(this, "Label6", "", StatusBox, DarkGreen);
    Label6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    OpenFolderButton = new TFlatButton("Ouvrir le dossier", this);
    OpenFolderButton->setObjectName("OpenFolderButton");
    OpenFolderButton->setGeometry(336, 76, 120, 22);
    OpenFolderButton->setFont(ButtonFont);
    SetColour(OpenFolderButton, QPalette::ButtonText, Navy);
    OpenFolderButton->setCursor(Qt::PointingHandCursor);
    OpenFolderButton->hide();
    connect(OpenFolderButton, &QPushButton::clicked, this, [this] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FFolder)))
            QMessageBox::warning(this, Text(ProgramName),
                                 "Le dossier n'a pas pu être ouvert : aucun programme ne sait l'afficher. "
                                 "Le fichier 'VORN+.sav' se trouve dans le dossier « " +
                                     QDir::toNativeSeparators(FFolder) + " ».");
    });

    FWatcher = new QFileSystemWatcher({FFolder}, this);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { ShowSurvey(); });
    ShowSurvey();

    connect(&FRun, &TWindowRun::TotalTextChanged, Label5, &QLabel::setText);
    connect(&FRun, &TWindowRun::ProgressChanged, this, [this](const QString& Progress) {
        SetStatus(FCloseWhenDone ? Progress + " — la fenêtre se fermera à la fin du traitement" : Progress,
                  Navy);
    });
    connect(&FRun, &TWindowRun::FinishedShown, this, [this] { ShowFinished(); });
    connect(&FRun, &TWindowRun::ButtonDisabled, SpeedButton1, [this] { SpeedButton1->setEnabled(false); });
    connect(&FRun, &TWindowRun::BusyChanged, this, &ShowBusyPointer);
    connect(&FRun, &TWindowRun::Ended, this,
            [this](const QString& Error, const QString& Detail) { RunEnded(Error, Detail); });
}

void TForm1::SpeedButton1Click() {
    FRun.Start(FFolder);
}

void TForm1::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        if (SpeedButton1->isEnabled()) SpeedButton1->click();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        if (!FRun.IsRunning()) close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TForm1::closeEvent(QCloseEvent* Event) {
    if (!FRun.IsRunning()) {
        Event->accept();
        return;
    }
    Event->ignore();
    if (FCloseWhenDone) return;
    QMessageBox Box(
        QMessageBox::Question, Text(ProgramName),
        "Un traitement est en cours. L'arrêter maintenant laisserait le dossier à moitié traité : "
        "la fenêtre peut se fermer d'elle-même dès la fin du traitement.",
        QMessageBox::NoButton, this);
    QPushButton* Later = Box.addButton("Fermer à la fin du traitement", QMessageBox::AcceptRole);
    Box.addButton("Continuer", QMessageBox::RejectRole);
    Box.setDefaultButton(Later);
    Box.exec();
    if (Box.clickedButton() != Later) return;
    FCloseWhenDone = true;
    // The run may have ended while the question was open; a close() from
    // here would be ignored, since this close is still under way.
    if (!FRun.IsRunning()) Event->accept();
}

void TForm1::SetStatus(const QString& Status, const QColor& Colour, Qt::TextElideMode Elide) {
    SetColour(Label6, QPalette::WindowText, Colour);
    const int Room = Label6->width();
    Label6->setText(Label6->fontMetrics().elidedText(Status, Elide, Room));
    Label6->setToolTip(Label6->text() == Status ? QString() : Status);
}

void TForm1::ShowSurvey() {
    if (FRun.IsRunning() || FFinished) return;
    try {
        const auto Internal = InternalPath(FFolder.toStdString());
        if (!Internal) throw EInOutError(SystemErrorMessage(3), 3);
        const TFolderSurvey Survey = SurveyFolder(IncludeTrailingPathDelimiter(*Internal));
        SetStatus(QString::fromStdString(SurveyText(Survey)),
                  NeedsAttention(Survey) ? QColor(Qt::red) : DarkGreen);
    } catch (const std::exception& E) {
        SetStatus(QString::fromStdString("Le contenu du dossier n'a pas pu être lu : " +
                                         CauseText(DescribeFailure(E).Kind) + "."),
                  Qt::red);
    }
}

void TForm1::ShowFinished() {
    Label3->hide();
    Label4->hide();
    Label1->show();
    Label2->show();
    const QString Output = QDir::toNativeSeparators(QDir(FFolder).absoluteFilePath("VORN+.sav"));
    Label1->setToolTip(Output);
    Label2->setToolTip(Output);
    FFinished = true;
    SetStatus("Résultat : " + Output, Maroon, Qt::ElideMiddle);
    OpenFolderButton->show();
    OpenFolderButton->setFocus();
}

void TForm1::RunEnded(const QString& Error, const QString& Detail) {
    if (!Error.isEmpty()) {
        QMessageBox Box(QMessageBox::Critical, Text(ProgramName), Error, QMessageBox::Ok, this);
        if (!Detail.isEmpty()) Box.setDetailedText(Detail);
        Box.exec();
        // A failed run leaves the folder as it found it: once the cause is
        // fixed, the user tries again from here.
        SpeedButton1->setEnabled(true);
        ShowSurvey();
    }
    if (FCloseWhenDone) close();
}

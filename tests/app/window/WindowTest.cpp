// The window under Qt's offscreen platform: its look before a run, the
// folder in its title, what the status line says the folder holds before the
// press (and again when the folder changes), the keyboard, a click on
// "Traiter" over a few backups watched while the worker runs with its
// progress, the finished state with the result's path and the folder button,
// a close asked for during a run, and an error shown in a message box, in the
// words batch mode uses with the engine's text in its details, while the
// program stays usable and the button lets the user try again. Screenshots of
// the window before, during and after the run and of an error are left in
// the build folder.
#include "app/window/Cumulor05.h"
#include "platform/UserHooks.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The application object for the whole test program.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        Application = std::make_unique<QApplication>(Argc, Argv);
    }
    void TearDown() override { Application.reset(); }

private:
    int Argc = 1;
    char Name[8] = "cumulor";
    char* Argv[2] = {Name, nullptr};
    std::unique_ptr<QApplication> Application;
};

const auto* const Environment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// A fresh working folder. The window's run is given its folder: the
// process's current folder stays as it was.
class TWorkingFolder : public TTempFolder {
public:
    TWorkingFolder() : Previous(fs::current_path()) {}
    ~TWorkingFolder() { EXPECT_EQ(fs::current_path(), Previous); }

private:
    fs::path Previous;
};

std::string Script(const std::string& Tag, int Pupils) {
    std::string S = "SET SCHEMA PUBLIC\r\n";
    for (const char* Table :
         {"GROUPEELEVES", "MEF", "CLASSE", "LANGUEVIVANTE", "CLASSE_GROUPEELEVES", "ENSEIGNANT",
          "PORTEDOCUMENTS", "EVALUATION", "EVALUATION_GROUPEELEVES", "EVALUATION_PORTEDOCUMENTS", "ELEVE",
          "REPONSES", "ELEVE_GROUPEELEVES", "ECHANTILLON_ELEVE"}) {
        S += std::string("CREATE CACHED TABLE ") + Table + "(ID INTEGER)\r\n";
        if (std::string(Table) == "ELEVE")
            for (int P = 1; P <= Pupils; ++P)
                S += "INSERT INTO ELEVE VALUES('" + Tag + std::to_string(P) + "')\r\n";
    }
    return S;
}

void MakeBackup(const fs::path& Folder, const std::string& Name, const std::string& Script) {
    const fs::path Stage = Folder / "stage";
    fs::create_directories(Stage);
    std::ofstream(Stage / "vorn_bd.save", std::ios::binary) << Script;
    const std::string Command =
        "cd '" + Stage.string() + "' && zip -q -X '" + (Folder / Name).string() + "' vorn_bd.save";
    ASSERT_EQ(std::system(Command.c_str()), 0);
    fs::remove_all(Stage);
}

// Answers every message box the window opens, keeping the texts shown and
// their details: with the button named Click when it has one, else as OK.
class TBoxAnswerer {
public:
    explicit TBoxAnswerer(QString Click = "") {
        QObject::connect(&FTimer, &QTimer::timeout, [this, Click] {
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Shown.push_back(Box->text().toStdString());
                Details.push_back(Box->detailedText().toStdString());
                if (Shot.isNull()) Shot = Box->grab().toImage();
                for (QAbstractButton* Button : Box->buttons())
                    if (Button->text() == Click) return Button->click();
                Box->accept();
            }
        });
        FTimer.start(10);
    }
    std::vector<std::string> Shown;
    std::vector<std::string> Details;
    // The first box, as it looked.
    QImage Shot;

private:
    QTimer FTimer;
};

// Takes the URL the window asks the desktop to open.
class TUrlCatcher : public QObject {
    Q_OBJECT

public slots:
    void Open(const QUrl& Url) { Opened = Url; }

public:
    QUrl Opened;
};

QString Host(const fs::path& Path) {
    return QString::fromStdString(Path.string());
}

// Lets the window's thread work until the run has ended.
void WaitForRun(const TForm1& Form) {
    QDeadlineTimer HangGuard(std::chrono::minutes(2));
    while (Form.Run().IsRunning() && !HangGuard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(Form.Run().IsRunning()) << "the run never ended";
    // The window's own reaction to the end was posted with it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The status line's whole text: a text too long for the line is shortened
// there and shown whole in its tooltip.
QString StatusText(const TForm1& Form) {
    return Form.Label6->toolTip().isEmpty() ? Form.Label6->text() : Form.Label6->toolTip();
}

QColor TextColour(const QWidget* W, QPalette::ColorRole Role) {
    return W->palette().color(Role);
}

void SaveScreenshot(TForm1& Form, const char* Name) {
    Form.grab().save(QString::fromUtf8(CUMULOR_BINARY_DIR) + "/" + Name);
}

struct TLabelLook {
    QLabel* TForm1::*Label;
    const char* Text;
    QRect Box;
    QColor Colour;
    bool VisibleAtStart;
};

const QColor Maroon(128, 0, 0);

const TLabelLook Labels[] = {
    {&TForm1::Label3,
     "Placez vos sauvegardes dans le répertoire où a été copié 'Cumulor.exe'.",
     {69, 10, 435, 13},
     Qt::red,
     true},
    {&TForm1::Label4,
     "Si ce répertoire ne contient rien d'autre, vous pouvez lancer le traitement des fichiers.",
     {44, 32, 490, 13},
     Qt::red,
     true},
    {&TForm1::Label5, "Effectif total : 0", {220, 56, 133, 13}, Qt::blue, true},
    {&TForm1::Label1,
     "Le traitement est terminé. Un fichier 'VORN+.sav' vient d'être créé.",
     {99, 120, 377, 13},
     Maroon,
     false},
    {&TForm1::Label2,
     "Vous pouvez maintenant restaurer ce fichier dans VORN.",
     {124, 141, 324, 13},
     Maroon,
     false},
};

TEST(Window, LooksAsDesignedAtStart) {
    TForm1 Form(QDir::tempPath());
    Form.show();
    EXPECT_FALSE(Form.windowIcon().isNull());
    EXPECT_EQ(Form.size(), QSize(572, 174));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(TextColour(&Form, QPalette::Window), QColor(200, 230, 200));
    EXPECT_EQ(Form.font().pixelSize(), 11);

    const QPushButton* Button = Form.SpeedButton1;
    EXPECT_EQ(Button->text(), "Traiter");
    EXPECT_EQ(Button->geometry(), QRect(246, 76, 80, 22));
    EXPECT_TRUE(Button->isFlat());
    EXPECT_TRUE(Button->font().bold());
    EXPECT_EQ(TextColour(Button, QPalette::ButtonText), QColor(0, 0, 128));
    EXPECT_EQ(Button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(Button->isEnabled());
    EXPECT_TRUE(Button->isDefault());

    for (const TLabelLook& Look : Labels) {
        const QLabel* Label = Form.*Look.Label;
        SCOPED_TRACE(Look.Text);
        EXPECT_EQ(Label->text(), QString::fromUtf8(Look.Text));
        EXPECT_EQ(Label->isVisible(), Look.VisibleAtStart);
        EXPECT_EQ(TextColour(Label, QPalette::WindowText), Look.Colour);
        EXPECT_TRUE(Label->font().bold());
        EXPECT_EQ(Label->font().pixelSize(), 11);
        // A stand-in font may be wider: the box then grows about its centre.
        const QRect Box = Label->geometry();
        EXPECT_EQ(Box.top(), Look.Box.top());
        EXPECT_EQ(Box.height(), Look.Box.height());
        EXPECT_GE(Box.width(), Look.Box.width());
        EXPECT_GE(Box.width(), Label->fontMetrics().horizontalAdvance(Label->text()));
        if (Box.width() > Look.Box.width())
            EXPECT_LE(std::abs(Box.center().x() - Look.Box.center().x()), 1);
        else
            EXPECT_EQ(Box, Look.Box);
        EXPECT_TRUE(Form.rect().contains(Box));
    }
    EXPECT_EQ(Form.Label5->geometry(), QRect(220, 56, 133, 13));
    EXPECT_TRUE(Form.Label5->alignment() & Qt::AlignHCenter);
}

TEST(Window, TitleNamesTheFolderWithHomeShortened) {
    const QString Home = QDir::homePath();
    const struct {
        QString Folder;
        QString Title;
    } Cases[] = {
        {Home, "Cumulor — ~"},
        {Home + "/Sauvegardes", "Cumulor — ~/Sauvegardes"},
        {Home + "/Sauvegardes/../6e A", "Cumulor — ~/6e A"},
        {Home + "x/Sauvegardes", "Cumulor — " + Home + "x/Sauvegardes"},
        {"/var/tmp", "Cumulor — /var/tmp"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Folder.toStdString());
        EXPECT_EQ(TForm1(Case.Folder).windowTitle(), Case.Title);
    }
}

// The button keeps its flat look at rest but shows the pointer over it and
// the keyboard focus, as a button does.
TEST(Window, ButtonShowsFocusAndHover) {
    TForm1 Form(QDir::tempPath());
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    QPushButton* Button = Form.SpeedButton1;
    EXPECT_TRUE(Button->hasFocus());
    const QImage Focused = Button->grab().toImage();
    Button->clearFocus();
    const QImage AtRest = Button->grab().toImage();
    Button->setAttribute(Qt::WA_UnderMouse);
    const QImage Hovered = Button->grab().toImage();
    EXPECT_NE(Focused, AtRest);
    EXPECT_NE(Hovered, AtRest);
    EXPECT_NE(Hovered, Focused);
    // At rest the button is flat: the window's background shows at its corner.
    EXPECT_EQ(AtRest.pixelColor(1, 1), QColor(200, 230, 200));
}

TEST(Window, ReturnAndEnterPressTraiter) {
    for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (const bool ButtonFocused : {true, false}) {
            SCOPED_TRACE(std::to_string(Key) + (ButtonFocused ? " on the button" : " on the window"));
            TWorkingFolder Folder;
            MakeBackup(Folder.Path(), "a.sav", Script("A", 2));
            TForm1 Form(Host(Folder.Path()));
            Form.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
            if (!ButtonFocused) Form.SpeedButton1->clearFocus();
            TBoxAnswerer Answerer;

            QTest::keyClick(ButtonFocused ? static_cast<QWidget*>(Form.SpeedButton1) : &Form, Key);

            EXPECT_TRUE(Form.Run().IsRunning());
            WaitForRun(Form);
            EXPECT_EQ(Answerer.Shown, std::vector<std::string>{});
            EXPECT_TRUE(fs::exists(Folder.Path() / "VORN+.sav"));
            EXPECT_TRUE(Form.Label1->isVisible());
        }
    }
}

// The run works on a worker thread: the test watches the window from its own
// thread each time the run sets the total, while the run is still going.
TEST(Window, StaysLiveDuringTheRunAndShowsTheFinishedState) {
    TWorkingFolder Folder;
    const int Classes = 12;
    for (int C = 0; C < Classes; ++C) {
        const std::string Tag(1, static_cast<char>('a' + C));
        MakeBackup(Folder.Path(), Tag + ".sav", Script(Tag, C + 1));
    }
    TForm1 Form(Host(Folder.Path()));
    Form.show();
    EXPECT_EQ(
        StatusText(Form),
        "12 sauvegardes trouvées : a.sav, b.sav, c.sav, d.sav, e.sav, f.sav, g.sav, h.sav, i.sav, j.sav, "
        "k.sav, l.sav.");
    SaveScreenshot(Form, "cumulor-window-before.png");
    // A close asked for during the run is answered "Continuer": the run goes on.
    TBoxAnswerer Answerer("Continuer");
    std::vector<std::string> Progress;
    QObject::connect(&Form.Run(), &TWindowRun::ProgressChanged, &Form, [&](const QString& Text) {
        EXPECT_TRUE(Form.Run().IsRunning());
        EXPECT_EQ(Form.Label6->text(), Text);
        if (Text.startsWith("Écriture") && (Progress.empty() || !Progress.back().starts_with("Écriture")))
            SaveScreenshot(Form, "cumulor-window-progress.png");
        Progress.push_back(Text.toStdString());
    });
    struct TSeen {
        std::string Total;
        bool Running;
        bool Busy;
        bool Finished;
        bool CloseRefused;
    };
    std::vector<TSeen> Seen;
    QObject::connect(&Form.Run(), &TWindowRun::TotalTextChanged, &Form, [&] {
        // Pressing again, by click or keyboard, must not start a second run.
        Form.SpeedButton1Click();
        QTest::keyClick(&Form, Qt::Key_Return);
        Seen.push_back({Form.Label5->text().toStdString(), Form.Run().IsRunning(),
                        QApplication::overrideCursor() != nullptr, Form.Label1->isVisible(), true});
        // A close asks a question in a loop of its own: once is enough.
        const size_t At = Seen.size() - 1;
        if (At == 0) Seen[At].CloseRefused = !Form.close();
    });

    Form.SpeedButton1->click();
    Form.SpeedButton1->click();
    WaitForRun(Form);

    // The base backup has 1 pupil; class N adds N + 1. The last change is the
    // count of pupil rows read back from VORN+.sav.
    ASSERT_EQ(Seen.size(), static_cast<size_t>(Classes));
    int Total = 1;
    for (size_t I = 0; I < Seen.size(); ++I) {
        SCOPED_TRACE(I);
        if (I + 1 < Seen.size()) Total += static_cast<int>(I) + 2;
        EXPECT_EQ(Seen[I].Total, "Effectif total : " + std::to_string(Total));
        EXPECT_TRUE(Seen[I].Running);
        EXPECT_TRUE(Seen[I].Busy);
        EXPECT_FALSE(Seen[I].Finished);
        EXPECT_TRUE(Seen[I].CloseRefused);
    }
    ASSERT_EQ(Answerer.Shown.size(), 1u);
    for (const std::string& Question : Answerer.Shown)
        EXPECT_TRUE(Question.starts_with("Un traitement est en cours"));
    // Every phase, the writing of the result included, reaches the window, ending with its storing.
    ASSERT_FALSE(Progress.empty());
    for (const char* Phase :
         {"Lecture des sauvegardes : 100\u00a0%", "Fusion des classes : 100\u00a0%",
          "Écriture de 'VORN+.sav' : 0\u00a0%", "Vérification de 'VORN+.sav' : 100\u00a0%"})
        EXPECT_NE(std::find(Progress.begin(), Progress.end(), Phase), Progress.end()) << Phase;
    EXPECT_EQ(Progress.back(), "Enregistrement de 'VORN+.sav' sur le disque : 100\u00a0%");
    SaveScreenshot(Form, "cumulor-window-after.png");
    const QString Result = Host(Folder.Path() / "VORN+.sav");
    EXPECT_EQ(StatusText(Form), "Résultat : " + Result);
    EXPECT_TRUE(Form.OpenFolderButton->isVisible());
    EXPECT_EQ(Form.focusWidget(), Form.OpenFolderButton);
    // The button hands the folder to the desktop.
    TUrlCatcher Catcher;
    QDesktopServices::setUrlHandler("file", &Catcher, "Open");
    Form.OpenFolderButton->click();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(Catcher.Opened, QUrl::fromLocalFile(Host(Folder.Path())));
    EXPECT_TRUE(fs::exists(Folder.Path() / "VORN+.sav"));
    EXPECT_EQ(Form.Label1->toolTip(), Host(Folder.Path() / "VORN+.sav"));
    EXPECT_EQ(Form.Label5->text(), QString::fromStdString("Effectif total : " + std::to_string(Total)));
    EXPECT_TRUE(Form.Label1->isVisible());
    EXPECT_TRUE(Form.Label2->isVisible());
    EXPECT_FALSE(Form.Label3->isVisible());
    EXPECT_FALSE(Form.Label4->isVisible());
    EXPECT_FALSE(Form.SpeedButton1->isEnabled());
    EXPECT_NE(Form.SpeedButton1->palette().color(QPalette::Disabled, QPalette::ButtonText),
              QColor(0, 0, 128));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The message batch mode prints for Folder.
std::string BatchMessage(const fs::path& Folder, const fs::path& Scratch) {
    const std::string Command = std::string("'") + CUMULOR_BINARY_DIR + "/app/cumulor' --batch '" +
                                Folder.string() + "' 2>'" + Scratch.string() + "' >/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(Command.c_str())), 1);
    std::ifstream In(Scratch);
    std::string Message{std::istreambuf_iterator<char>(In), {}};
    if (!Message.empty() && Message.back() == '\n') Message.pop_back();
    return Message;
}

TEST(Window, AnErrorIsShownInAMessageBoxAndTheWindowStays) {
    TWorkingFolder Folder;
    TForm1 Form(Host(Folder.Path()));
    Form.show();
    TBoxAnswerer Answerer;

    Form.SpeedButton1->click();
    WaitForRun(Form);

    ASSERT_EQ(Answerer.Shown.size(), 1u);
    EXPECT_NE(Answerer.Shown[0].find("ne contient aucune sauvegarde"), std::string::npos)
        << Answerer.Shown[0];
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Form.SpeedButton1->isEnabled());
    EXPECT_TRUE(Form.Label3->isVisible());
    EXPECT_FALSE(Form.Label1->isVisible());
    EXPECT_EQ(Form.Label5->text(), "Effectif total : 0");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(fs::is_empty(Folder.Path()));
}

// The engine may ask OK/Cancel or set the busy pointer from the worker: the
// question waits on the worker for the person's answer on the window's thread.
TEST(Window, EngineHooksReachTheWindowsThreadFromTheWorker) {
    InstallWindowHooks();
    for (const bool Answer : {true, false}) {
        SCOPED_TRACE(Answer ? "OK" : "Cancel");
        std::atomic<bool> Done = false;
        bool Given = !Answer;
        std::thread Worker([&] {
            Given = ConfirmOkCancel("Insérez le disque 2", "Disque");
            Done = true;
        });
        // The box runs its own event loop: it is answered from a timer.
        QString Text, Title;
        QTimer Clicker;
        QObject::connect(&Clicker, &QTimer::timeout, [&] {
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Text = Box->text();
                Title = Box->windowTitle();
                Box->button(Answer ? QMessageBox::Ok : QMessageBox::Cancel)->click();
            }
        });
        Clicker.start(10);
        QDeadlineTimer HangGuard(std::chrono::minutes(1));
        while (!Done && !HangGuard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!Done) {
            Worker.detach();
            FAIL() << "the question was never answered";
        }
        Worker.join();
        EXPECT_EQ(Given, Answer);
        EXPECT_EQ(Text, "Insérez le disque 2");
        EXPECT_EQ(Title, "Disque");
    }
    std::thread([] { SetBusyPointer(true); }).join();
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    std::thread([] { SetBusyPointer(false); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetMessageBoxHook({});
    SetBusyPointerHook({});
}

// A damaged backup: the same message as batch mode, the folder as it was, and
// a button that works again once the backup is replaced.
TEST(Window, AfterAFailureTheUserCanTryAgain) {
    TWorkingFolder Folder;
    MakeBackup(Folder.Path(), "a.sav", Script("A", 2));
    MakeBackup(Folder.Path(), "b.sav", Script("B", 3));
    std::string Damaged;
    {
        std::ifstream In(Folder.Path() / "b.sav", std::ios::binary);
        Damaged.assign(std::istreambuf_iterator<char>(In), {});
    }
    Damaged.resize(Damaged.size() / 2);
    std::ofstream(Folder.Path() / "b.sav", std::ios::binary) << Damaged;
    const TTempFolder Scratch;
    const std::string Printed = BatchMessage(Folder.Path(), Scratch.Path() / "err");
    const size_t DetailAt = Printed.find("\nDétail technique : ");
    ASSERT_NE(DetailAt, std::string::npos) << Printed;
    const std::string Expected = Printed.substr(0, DetailAt);
    EXPECT_NE(Expected.find("La sauvegarde « b.sav » est incomplète"), std::string::npos) << Expected;
    TForm1 Form(Host(Folder.Path()));
    Form.show();
    TBoxAnswerer Answerer;

    Form.SpeedButton1->click();
    WaitForRun(Form);

    EXPECT_EQ(Answerer.Shown, std::vector<std::string>{Expected});
    EXPECT_EQ(Answerer.Details, std::vector<std::string>{
                                    Printed.substr(DetailAt + std::string("\nDétail technique : ").size())});
    Answerer.Shot.save(QString::fromUtf8(CUMULOR_BINARY_DIR) + "/cumulor-window-error.png");
    EXPECT_TRUE(Form.SpeedButton1->isEnabled());
    // The status line tells the folder again.
    EXPECT_EQ(Form.Label6->text(), "2 sauvegardes trouvées : a.sav, b.sav.");
    EXPECT_FALSE(Form.Label1->isVisible());
    EXPECT_EQ(Form.Label5->text(), "Effectif total : 0");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    std::vector<std::string> Left;
    for (const auto& Entry : fs::directory_iterator(Folder.Path())) Left.push_back(Entry.path().filename());
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, (std::vector<std::string>{"a.sav", "b.sav"}));

    fs::remove(Folder.Path() / "b.sav");
    MakeBackup(Folder.Path(), "b.sav", Script("B", 3));
    Form.SpeedButton1->click();
    WaitForRun(Form);

    EXPECT_EQ(Answerer.Shown.size(), 1u);
    EXPECT_TRUE(fs::exists(Folder.Path() / "VORN+.sav"));
    EXPECT_EQ(Form.Label5->text(), "Effectif total : 5");
    EXPECT_TRUE(Form.Label1->isVisible());
    EXPECT_FALSE(Form.SpeedButton1->isEnabled());
}

// Before the press the status line says what the folder holds, and says it
// again when the folder changes; what must be fixed first is shown in red.
TEST(Window, TellsWhatTheFolderHoldsBeforeThePress) {
    const QColor DarkGreen(0, 100, 0);
    const struct {
        const char* Name;
        std::vector<std::string> Backups;
        std::vector<std::string> Others;
        std::string Status;
        QColor Colour;
    } Cases[] = {
        {"nothing", {}, {}, "Aucune sauvegarde VORN (fichier .sav) dans ce dossier", Qt::red},
        {"one backup", {"6A.sav"}, {}, "1 sauvegarde trouvée : 6A.sav.", DarkGreen},
        {"backups in the run's order",
         {"b.sav", "A.SAV", "c.zip"},
         {"notes.txt"},
         "3 sauvegardes trouvées : A.SAV, b.sav, c.zip.",
         DarkGreen},
        {"an earlier result", {"a.sav", "VORN+.sav"}, {}, "contient déjà 'VORN+.sav'", Qt::red},
        {"leftovers", {"a.sav"}, {"classe1.sove", "vorn_bd.sive"}, "vorn_bd.sive, classe1.sove", Qt::red},
        {"a journal", {"a.sav"}, {"Cumulor.journal"}, "Un traitement précédent a été interrompu", Qt::red},
        {"two backups of one name",
         {"a.sav", "a.zip"},
         {},
         "« a.sav » et « a.zip » portent le même nom",
         Qt::red},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWorkingFolder Folder;
        for (const std::string& Name : Case.Backups) MakeBackup(Folder.Path(), Name, Script(Name, 1));
        for (const std::string& Name : Case.Others) std::ofstream(Folder.Path() / Name) << "x";
        TForm1 Form(Host(Folder.Path()));
        Form.show();
        EXPECT_NE(StatusText(Form).toStdString().find(Case.Status), std::string::npos)
            << StatusText(Form).toStdString();
        EXPECT_EQ(TextColour(Form.Label6, QPalette::WindowText), Case.Colour);
        EXPECT_TRUE(Form.rect().contains(Form.Label6->geometry()));
        EXPECT_FALSE(Form.Label6->geometry().intersects(Form.SpeedButton1->geometry()));
        EXPECT_FALSE(Form.Label6->geometry().intersects(Form.Label1->geometry()));
        EXPECT_FALSE(Form.OpenFolderButton->isVisible());
    }
    // The folder changes under the open window.
    TWorkingFolder Folder;
    TForm1 Form(Host(Folder.Path()));
    Form.show();
    MakeBackup(Folder.Path(), "5C.sav", Script("C", 1));
    QDeadlineTimer HangGuard(std::chrono::minutes(1));
    while (!Form.Label6->text().startsWith("1 sauvegarde") && !HangGuard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Form.Label6->text(), "1 sauvegarde trouvée : 5C.sav.");
}

// A close during a run asks first; "Fermer à la fin du traitement" closes the
// window once the run has ended, its result written.
TEST(Window, ACloseDuringTheRunWaitsForItsEnd) {
    TWorkingFolder Folder;
    for (const char* Name : {"a", "b", "c", "d"})
        MakeBackup(Folder.Path(), std::string(Name) + ".sav", Script(Name, 2));
    TForm1 Form(Host(Folder.Path()));
    Form.show();
    TBoxAnswerer Answerer("Fermer à la fin du traitement");
    bool Asked = false;
    QObject::connect(&Form.Run(), &TWindowRun::TotalTextChanged, &Form, [&] {
        if (std::exchange(Asked, true)) return;
        // The run may end while the question is open: the window then closes
        // at once, else only once the run has ended.
        if (Form.close())
            EXPECT_FALSE(Form.Run().IsRunning());
        else
            EXPECT_TRUE(Form.isVisible());
    });

    Form.SpeedButton1->click();
    WaitForRun(Form);

    EXPECT_TRUE(Asked);
    ASSERT_EQ(Answerer.Shown.size(), 1u);
    EXPECT_TRUE(Answerer.Shown[0].starts_with("Un traitement est en cours.")) << Answerer.Shown[0];
    EXPECT_FALSE(Form.isVisible());
    EXPECT_TRUE(fs::exists(Folder.Path() / "VORN+.sav"));
}

TEST(Window, EscapeClosesTheIdleWindow) {
    TForm1 Form(QDir::tempPath());
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    QTest::keyClick(&Form, Qt::Key_Escape);
    EXPECT_FALSE(Form.isVisible());
}

} // namespace

#include "WindowTest.moc"

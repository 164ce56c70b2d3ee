// The window under Qt's offscreen platform: its look before a run, a click on
// "Traiter" over two backups and the finished state, and an error shown in a
// message box, in the words batch mode uses, while the program stays usable
// and the button lets the user try again. Screenshots of the window
// before and after the run are left in the build folder.
#include "app/Cumulor05.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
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

// A fresh working folder, made current for the test's lifetime.
class TWorkingFolder {
public:
    TWorkingFolder() {
        std::random_device Random;
        Path = fs::temp_directory_path() / ("cumulor-window-" + std::to_string(Random()));
        fs::create_directories(Path);
        Previous = fs::current_path();
        fs::current_path(Path);
    }
    ~TWorkingFolder() {
        fs::current_path(Previous);
        fs::remove_all(Path);
    }
    fs::path Path;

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

// Answers every message box the window opens, keeping the texts shown.
class TBoxAnswerer {
public:
    TBoxAnswerer() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Shown.push_back(Box->text().toStdString());
                Box->accept();
            }
        });
        FTimer.start(10);
    }
    std::vector<std::string> Shown;

private:
    QTimer FTimer;
};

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
    TForm1 Form;
    Form.show();
    EXPECT_EQ(Form.windowTitle(), "Cumulor");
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

TEST(Window, ClickMergesTheBackupsAndShowsTheFinishedState) {
    TWorkingFolder Folder;
    MakeBackup(Folder.Path, "a.sav", Script("A", 2));
    MakeBackup(Folder.Path, "b.sav", Script("B", 3));
    TForm1 Form;
    Form.show();
    SaveScreenshot(Form, "cumulor-window-before.png");
    TBoxAnswerer Answerer;

    Form.SpeedButton1->click();

    EXPECT_EQ(Answerer.Shown, std::vector<std::string>{});
    SaveScreenshot(Form, "cumulor-window-after.png");
    EXPECT_TRUE(fs::exists(Folder.Path / "VORN+.sav"));
    EXPECT_EQ(Form.Label5->text(), "Effectif total : 5");
    EXPECT_TRUE(Form.Label1->isVisible());
    EXPECT_TRUE(Form.Label2->isVisible());
    EXPECT_FALSE(Form.Label3->isVisible());
    EXPECT_FALSE(Form.Label4->isVisible());
    EXPECT_FALSE(Form.SpeedButton1->isEnabled());
    EXPECT_NE(Form.SpeedButton1->palette().color(QPalette::Disabled, QPalette::ButtonText),
              QColor(0, 0, 128));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The message batch mode prints for the current folder.
std::string BatchMessage(const fs::path& Scratch) {
    const std::string Command = std::string("'") + CUMULOR_BINARY_DIR + "/app/cumulor' --batch 2>'" +
                                Scratch.string() + "' >/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(Command.c_str())), 1);
    std::ifstream In(Scratch);
    std::string Message{std::istreambuf_iterator<char>(In), {}};
    if (!Message.empty() && Message.back() == '\n') Message.pop_back();
    return Message;
}

TEST(Window, AnErrorIsShownInAMessageBoxAndTheWindowStays) {
    TWorkingFolder Folder;
    TForm1 Form;
    Form.show();
    TBoxAnswerer Answerer;

    Form.SpeedButton1->click();

    ASSERT_EQ(Answerer.Shown.size(), 1u);
    EXPECT_NE(Answerer.Shown[0].find("ne contient aucune sauvegarde"), std::string::npos)
        << Answerer.Shown[0];
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Form.SpeedButton1->isEnabled());
    EXPECT_TRUE(Form.Label3->isVisible());
    EXPECT_FALSE(Form.Label1->isVisible());
    EXPECT_EQ(Form.Label5->text(), "Effectif total : 0");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(fs::is_empty(Folder.Path));
}

// A damaged backup: the same message as batch mode, the folder as it was, and
// a button that works again once the backup is replaced.
TEST(Window, AfterAFailureTheUserCanTryAgain) {
    TWorkingFolder Folder;
    MakeBackup(Folder.Path, "a.sav", Script("A", 2));
    MakeBackup(Folder.Path, "b.sav", Script("B", 3));
    std::string Damaged;
    {
        std::ifstream In(Folder.Path / "b.sav", std::ios::binary);
        Damaged.assign(std::istreambuf_iterator<char>(In), {});
    }
    Damaged.resize(Damaged.size() / 2);
    std::ofstream(Folder.Path / "b.sav", std::ios::binary) << Damaged;
    const fs::path Scratch = fs::temp_directory_path() / ("cumulor-window-err-" + std::to_string(getpid()));
    const std::string Expected = BatchMessage(Scratch);
    fs::remove(Scratch);
    EXPECT_NE(Expected.find("« b.sav »"), std::string::npos) << Expected;
    TForm1 Form;
    Form.show();
    TBoxAnswerer Answerer;

    Form.SpeedButton1->click();

    EXPECT_EQ(Answerer.Shown, std::vector<std::string>{Expected});
    EXPECT_TRUE(Form.SpeedButton1->isEnabled());
    EXPECT_FALSE(Form.Label1->isVisible());
    EXPECT_EQ(Form.Label5->text(), "Effectif total : 0");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    std::vector<std::string> Left;
    for (const auto& Entry : fs::directory_iterator(Folder.Path)) Left.push_back(Entry.path().filename());
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, (std::vector<std::string>{"a.sav", "b.sav"}));

    fs::remove(Folder.Path / "b.sav");
    MakeBackup(Folder.Path, "b.sav", Script("B", 3));
    Form.SpeedButton1->click();

    EXPECT_EQ(Answerer.Shown.size(), 1u);
    EXPECT_TRUE(fs::exists(Folder.Path / "VORN+.sav"));
    EXPECT_EQ(Form.Label5->text(), "Effectif total : 5");
    EXPECT_TRUE(Form.Label1->isVisible());
    EXPECT_FALSE(Form.SpeedButton1->isEnabled());
}

} // namespace

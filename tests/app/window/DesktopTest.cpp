// The real program on a virtual X display (Xvfb), as a desktop starts it:
// without a folder in a folder holding no backup it asks for the folder with
// Qt's folder dialog; with a folder argument it opens the window, whose title
// names that folder and whose status line says what the folder holds; a
// folder that is gone is told in a message box. Screenshots of the display
// are left in the build folder for a person to look at. Skipped when Xvfb or
// xwininfo is missing.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Program = CUMULOR_BINARY_DIR "/app/cumulor";

std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

bool HasCommand(const std::string& Name) {
    return std::system(("command -v " + Name + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a shell command in the background and keeps the process id, to end
// that process (and only it) later.
class TBackground {
public:
    TBackground(const std::string& Command, const fs::path& PidFile) {
        std::system(("(" + Command + ") & echo $! >'" + PidFile.string() + "'").c_str());
        Pid = std::stoi(ReadFile(PidFile));
    }
    ~TBackground() { kill(Pid, SIGTERM); }
    TBackground(const TBackground&) = delete;
    TBackground& operator=(const TBackground&) = delete;

private:
    int Pid;
};

// Polls Check until it holds; false when it never did (a hang guard only).
template <typename TCheck> bool Eventually(TCheck Check) {
    const auto Deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < Deadline) {
        if (Check()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

class TDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasCommand("Xvfb") || !HasCommand("xwininfo"))
            GTEST_SKIP() << "Xvfb or xwininfo is not installed (test.sh installs xvfb and x11-utils)";
        fs::create_directories(Scratch / "home");
        Server =
            std::make_unique<TBackground>("exec Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp >'" +
                                              (Scratch / "display").string() + "' 2>/dev/null",
                                          Scratch / "server.pid");
        ASSERT_TRUE(Eventually([&] { return ReadFile(Scratch / "display").ends_with("\n"); }))
            << "Xvfb did not start";
        Display = ":" + ReadFile(Scratch / "display").substr(0, ReadFile(Scratch / "display").size() - 1);
    }
    void TearDown() override {
        Application.reset();
        Server.reset();
    }

    // Starts the program from Folder with a home of its own on the display.
    std::unique_ptr<TBackground> Start(const fs::path& Folder, const std::string& Arguments) {
        return std::make_unique<TBackground>(
            "cd '" + Folder.string() + "' && HOME='" + (Scratch / "home").string() + "' XDG_CONFIG_HOME='" +
                (Scratch / "home/.config").string() + "' DISPLAY=" + Display + " QT_QPA_PLATFORM=xcb exec " +
                Program + " " + Arguments + " >>'" + (Scratch / "program.log").string() + "' 2>&1",
            Scratch / "program.pid");
    }

    // What the started programs printed, for a failure's message.
    std::string ProgramLog() { return ReadFile(Scratch / "program.log"); }

    // The names of the display's windows, as xwininfo lists them.
    std::string WindowNames() {
        std::system(("DISPLAY=" + Display + " xwininfo -root -tree >'" + (Scratch / "tree").string() +
                     "' 2>/dev/null")
                        .c_str());
        return ReadFile(Scratch / "tree");
    }

    bool ShowsWindow(const std::string& Name) {
        return Eventually([&] { return WindowNames().find(Name) != std::string::npos; });
    }

    // Once an ended program's windows are gone, the next start is seen alone.
    bool ShowsNoWindow(const std::string& Name) {
        return Eventually([&] { return WindowNames().find(Name) == std::string::npos; });
    }

    // The whole display, saved under the build folder.
    void SaveScreenshot(const char* Name) {
        if (!Application) {
            qputenv("DISPLAY", QByteArray::fromStdString(Display));
            qputenv("QT_QPA_PLATFORM", "xcb");
            Application = std::make_unique<QGuiApplication>(Argc, Argv);
        }
        std::this_thread::sleep_for(500ms); // let the program finish painting
        const QPixmap Shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(Shot.save(QString(CUMULOR_BINARY_DIR "/") + Name)) << Name;
    }

    const TTempFolder Temp;
    const fs::path Scratch = Temp.Path();
    std::string Display;
    std::unique_ptr<TBackground> Server;

private:
    int Argc = 1;
    char ProgramName[8] = "desktop";
    char* Argv[2] = {ProgramName, nullptr};
    std::unique_ptr<QGuiApplication> Application;
};

TEST_F(TDesktop, AsksForTheFolderOnlyWhenItHasNone) {
    fs::create_directories(Scratch / "vide");
    {
        const auto Cumulor = Start(Scratch / "vide", "");
        EXPECT_TRUE(ShowsWindow("Choisissez le dossier des sauvegardes")) << WindowNames() << ProgramLog();
        SaveScreenshot("cumulor-xvfb-folder-dialog.png");
    }
    ASSERT_TRUE(ShowsNoWindow("Choisissez"));
    const fs::path Backups = Scratch / "home/Sauvegardes";
    fs::create_directories(Backups);
    {
        const auto Cumulor = Start(Scratch / "vide", "'" + Backups.string() + "'");
        EXPECT_TRUE(ShowsWindow("~/Sauvegardes")) << WindowNames() << ProgramLog();
        EXPECT_EQ(WindowNames().find("Choisissez"), std::string::npos);
        SaveScreenshot("cumulor-xvfb-window.png");
    }
    ASSERT_TRUE(ShowsNoWindow("~/Sauvegardes"));
    // The folder is remembered as the dialog's next starting point.
    EXPECT_NE(ReadFile(Scratch / "home/.config/Cumulor/cumulor.conf").find(Backups.string()),
              std::string::npos);
    // Started in a folder holding a backup, it works there without asking,
    // and says what it found before the press.
    std::ofstream(Backups / "classe.SAV") << "backup";
    {
        const auto Cumulor = Start(Backups, "");
        EXPECT_TRUE(ShowsWindow("~/Sauvegardes")) << WindowNames() << ProgramLog();
        EXPECT_EQ(WindowNames().find("Choisissez"), std::string::npos);
        SaveScreenshot("cumulor-xvfb-start.png");
    }
}

// Started from a launcher on a folder that is gone, it says so in a message
// box, not only on a terminal nobody sees.
TEST_F(TDesktop, AMissingFolderIsToldInAMessageBox) {
    const auto Cumulor = Start(Scratch, "'" + (Scratch / "disparu").string() + "'");
    // The box's title is the program's name alone; the window's would name a folder.
    EXPECT_TRUE(ShowsWindow("\"Cumulor\":")) << WindowNames() << ProgramLog();
    EXPECT_NE(ProgramLog().find("Dossier introuvable : « " + (Scratch / "disparu").string() + " »"),
              std::string::npos)
        << ProgramLog();
    SaveScreenshot("cumulor-xvfb-missing-folder.png");
}

// Return presses « Traiter », as a person would: on the sample backups the
// window ends on the result and its folder button; on large ones it is seen
// at work; on a backup cut short it shows the French box.
TEST_F(TDesktop, ReturnRunsTheMergeAndShowsTheResultOrTheError) {
    if (!HasCommand("xdotool")) GTEST_SKIP() << "xdotool is not installed (test.sh installs it)";
    const fs::path Good = Scratch / "home/Bonnes", Cut = Scratch / "home/Coupees";
    fs::create_directories(Good);
    fs::create_directories(Cut);
    for (const auto& Sample : fs::directory_iterator(CUMULOR_EXAMPLES))
        if (Sample.path().extension() == ".sav")
            fs::copy_file(Sample.path(), Good / Sample.path().filename());
    const std::string Backup = ReadFile(Good / "classe-6A.sav");
    std::ofstream(Cut / "classe-6A.sav", std::ios::binary) << Backup;
    std::ofstream(Cut / "classe-6B.sav", std::ios::binary) << Backup.substr(0, Backup.size() / 2);

    const auto PressReturn = [&](const std::string& Title) {
        return std::system(("DISPLAY=" + Display + " xdotool search --sync --name '" + Title +
                            "' windowfocus --sync key Return >/dev/null 2>&1")
                               .c_str()) == 0;
    };
    {
        const auto Cumulor = Start(Good, "");
        ASSERT_TRUE(ShowsWindow("~/Bonnes")) << WindowNames() << ProgramLog();
        ASSERT_TRUE(PressReturn("~/Bonnes"));
        EXPECT_TRUE(Eventually([&] { return fs::exists(Good / "VORN+.sav"); })) << ProgramLog();
        SaveScreenshot("cumulor-xvfb-success.png");
    }
    ASSERT_TRUE(ShowsNoWindow("~/Bonnes"));
    // Twelve large classes, so that the run lasts long enough to be seen at work.
    const fs::path Large = Scratch / "home/Grandes";
    fs::create_directories(Large);
    std::ofstream(Large / "make.py")
        << "import random, sys, zipfile\nsys.path.insert(0, '" CUMULOR_EXAMPLES "')\nimport make_examples\n"
           "rng = random.Random(1)\nfor n in range(1, 13):\n"
           "    with zipfile.ZipFile(f'classe-{n:02}.sav', 'w', zipfile.ZIP_DEFLATED) as z:\n"
           "        z.writestr('vorn_bd.save', make_examples.script(n, f'C{n}', 3000, rng))\n";
    ASSERT_EQ(std::system(("cd '" + Large.string() + "' && python3 make.py && rm make.py").c_str()), 0);
    {
        const auto Cumulor = Start(Large, "");
        ASSERT_TRUE(ShowsWindow("~/Grandes")) << WindowNames() << ProgramLog();
        ASSERT_TRUE(PressReturn("~/Grandes"));
        SaveScreenshot("cumulor-xvfb-progress.png");
        EXPECT_TRUE(Eventually([&] { return fs::exists(Large / "VORN+.sav"); })) << ProgramLog();
    }
    ASSERT_TRUE(ShowsNoWindow("~/Grandes"));
    {
        const auto Cumulor = Start(Cut, "");
        ASSERT_TRUE(ShowsWindow("~/Coupees")) << WindowNames() << ProgramLog();
        ASSERT_TRUE(PressReturn("~/Coupees"));
        // The box's title is the program's name alone.
        EXPECT_TRUE(ShowsWindow("\"Cumulor\":")) << WindowNames() << ProgramLog();
        SaveScreenshot("cumulor-xvfb-error.png");
    }
    EXPECT_FALSE(fs::exists(Cut / "VORN+.sav"));
}

} // namespace

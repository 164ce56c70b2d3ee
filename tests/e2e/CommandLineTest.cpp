// The command line of the real `cumulor`, run without any display (so a mode
// that reached for the window system would abort): help, version, the forms
// of --batch and its folder, and usage errors with their exit codes.
#include <gtest/gtest.h>

#include "E2eSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string Program = CUMULOR_BINARY_DIR "/app/cumulor";

std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

struct TRun {
    int Exit;
    std::string Out;
    std::string Err;
};

// Runs the program from Folder with no display and no Qt platform set.
TRun RunProgram(const fs::path& Scratch, const fs::path& Folder, const std::string& Arguments) {
    const fs::path Out = Scratch / "out", Err = Scratch / "err", Code = Scratch / "code";
    const std::string Command = "cd '" + Folder.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Program + " " +
                                Arguments + " >'" + Out.string() + "' 2>'" + Err.string() + "'; echo $? >'" +
                                Code.string() + "'";
    std::system(Command.c_str());
    return {std::stoi(ReadFile(Code)), ReadFile(Out), ReadFile(Err)};
}

std::string FirstLine(const std::string& Text) {
    return Text.substr(0, Text.find('\n'));
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    e2e::TRunFolder Temp;
    for (const std::string Arguments : {"-h", "--help", "--help --batch"}) {
        SCOPED_TRACE(Arguments);
        const TRun Run = RunProgram(Temp.Path(), Temp.Path(), Arguments);
        EXPECT_EQ(Run.Exit, 0);
        EXPECT_TRUE(Run.Out.starts_with("Usage : cumulor [DOSSIER]\n")) << Run.Out;
        EXPECT_NE(Run.Out.find("--batch=DOSSIER"), std::string::npos);
        EXPECT_EQ(Run.Err, "");
    }
    for (const std::string Arguments : {"-v", "--version"}) {
        SCOPED_TRACE(Arguments);
        const TRun Run = RunProgram(Temp.Path(), Temp.Path(), Arguments);
        EXPECT_EQ(Run.Exit, 0);
        // The program's own version, not the zip component's "3.05".
        EXPECT_EQ(Run.Out, "cumulor " CUMULOR_VERSION_TEXT "\n");
        EXPECT_EQ(Run.Err, "");
    }
}

TEST(CommandLine, UsageErrorsNameTheProblemThenGiveTheUsage) {
    const struct {
        std::string Arguments;
        std::string Problem;
    } Cases[] = {
        {"--frobnicate", "cumulor : option inconnue : --frobnicate"},
        {"-x", "cumulor : option inconnue : -x"},
        {"--batch --frobnicate=1 .", "cumulor : option inconnue : --frobnicate"},
        // Qt's own options are not taken: the program has no window-system options.
        {"-platform offscreen", "cumulor : option inconnue : -platform"},
        {"--batch a b", "cumulor : un seul dossier à la fois (en trop : b)"},
        {"a b", "cumulor : un seul dossier à la fois (en trop : b)"},
        {"--demo .", "cumulor : --demo ne prend ni dossier ni --batch"},
        {"--demo --batch", "cumulor : --demo ne prend ni dossier ni --batch"},
        {"''", "cumulor : le nom du dossier est vide"},
        {"--batch=", "cumulor : le nom du dossier est vide"},
    };
    e2e::TRunFolder Temp;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun Run = RunProgram(Temp.Path(), Temp.Path() / "work", Case.Arguments);
        EXPECT_EQ(Run.Exit, 2);
        EXPECT_EQ(Run.Out, "");
        EXPECT_EQ(FirstLine(Run.Err), Case.Problem);
        EXPECT_TRUE(Run.Err.substr(Case.Problem.size() + 1).starts_with("Usage : cumulor")) << Run.Err;
        EXPECT_TRUE(fs::is_empty(Temp.Path() / "work"));
    }
}

// Every way of naming the batch folder works on that folder; a folder that
// is not there is refused before anything runs, in every mode.
TEST(CommandLine, BatchFolderForms) {
    e2e::TRunFolder Temp;
    const fs::path Work = Temp.Path() / "work";
    const fs::path Empty = Temp.Path() / "sans sauvegarde";
    fs::create_directories(Empty);
    std::ofstream(Temp.Path() / "6A.sav") << "backup";
    const std::string Missing =
        "Dossier introuvable : « /nonexistent-folder-for-cumulor ». Vérifiez le nom du "
        "dossier qui contient les sauvegardes (une clé USB retirée ?), puis relancez "
        "Cumulor.\n";
    const std::string NoBackup = "Le dossier « " + Empty.string() +
                                 " » ne contient aucune sauvegarde VORN (fichier .sav). Copiez-y les "
                                 "sauvegardes des classes, puis relancez le traitement.\n";
    const struct {
        fs::path From;
        std::string Arguments;
        int Exit;
        std::string Err;
    } Cases[] = {
        {Work, "--batch '" + Empty.string() + "'", 1, NoBackup},
        {Work, "'--batch=" + Empty.string() + "'", 1, NoBackup},
        {Empty, "--batch", 1, NoBackup},
        {Work, "--batch -- '" + Empty.string() + "'", 1, NoBackup},
        {Work, "--batch=/nonexistent-folder-for-cumulor", 1, Missing},
        // The window's folder is checked before any display is needed.
        {Work, "/nonexistent-folder-for-cumulor", 1, Missing},
        // A backup given for its folder: the folder to give instead.
        {Work, "--batch '" + (Temp.Path() / "6A.sav").string() + "'", 1,
         "« " + (Temp.Path() / "6A.sav").string() +
             " » est un fichier, pas un dossier. Donnez le dossier qui contient les sauvegardes, par exemple "
             ": "
             "cumulor --batch '" +
             Temp.Path().string() + "'\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun Run = RunProgram(Temp.Path(), Case.From, Case.Arguments);
        EXPECT_EQ(Run.Exit, Case.Exit);
        EXPECT_EQ(Run.Out, "");
        EXPECT_EQ(Run.Err, Case.Err);
        EXPECT_TRUE(fs::is_empty(Work));
        EXPECT_TRUE(fs::is_empty(Empty));
    }
}

// A successful batch run names the file it wrote with its full path, wherever
// the folder was given from.
TEST(CommandLine, BatchNamesTheResultWithItsFullPath) {
    const fs::path Demo = CUMULOR_SOURCE_DIR "/examples";
    for (const bool Relative : {false, true}) {
        SCOPED_TRACE(Relative ? "relative folder" : "absolute folder");
        e2e::TRunFolder Temp;
        const fs::path Work = Temp.Path() / "work";
        for (const auto& Entry : fs::directory_iterator(Demo))
            if (Entry.path().extension() == ".sav")
                fs::copy_file(Entry.path(), Work / Entry.path().filename());
        const TRun Run =
            RunProgram(Temp.Path(), Relative ? Temp.Path() : Work, Relative ? "--batch=./work/" : "--batch");
        ASSERT_EQ(Run.Exit, 0) << Run.Err;
        const std::string Last = Run.Out.substr(Run.Out.rfind("Résultat : "));
        EXPECT_EQ(Last, "Résultat : " + (Work / "VORN+.sav").string() + "\n");
        EXPECT_TRUE(fs::exists(Work / "VORN+.sav"));
    }
}

// The desktop entry passes the desktop's own checker silently, names one main
// category (so the program appears once in menus) and hands a folder dropped
// on it to the program.
TEST(DesktopEntry, IsValidWithOneMainCategoryAndTakesAFolder) {
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (test.sh installs desktop-file-utils)";
    e2e::TRunFolder Temp;
    const std::string Entry = CUMULOR_SOURCE_DIR "/app/window/cumulor.desktop";
    const fs::path Said = Temp.Path() / "said";
    EXPECT_EQ(std::system(("desktop-file-validate '" + Entry + "' >'" + Said.string() + "' 2>&1").c_str()),
              0);
    EXPECT_EQ(ReadFile(Said), "");
    const std::string Text = ReadFile(Entry);
    EXPECT_NE(Text.find("\nExec=cumulor %f\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("\nCategories=Education;\n"), std::string::npos) << Text;
}

} // namespace

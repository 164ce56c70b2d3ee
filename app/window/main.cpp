// Entry point. The command line is read first, without any application
// object, so that --help, --version, --batch, --demo and usage errors work
// without a display. The window comes last: it needs the folder to work on,
// given on the command line or chosen by ChooseWorkingFolder. A folder given
// on the command line that is not there is said on the error stream and, when
// a display is there (a start from a desktop launcher), in a message box.
#include "app/run/BatchMode.h"
#include "app/run/RunMessages.h"
#include "app/run/RunTexts.h"
#include "app/window/CommandLine.h"
#include "app/window/Cumulor05.h"
#include "app/window/FolderChoice.h"
#include "platform/Console.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTranslator>

#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Merges Folder without a window and, on success, says where the result is.
int RunBatchAndShowResult(const std::string& Folder) {
    const std::filesystem::path Output =
        (std::filesystem::absolute(Folder.empty() ? "." : Folder) / "VORN+.sav").lexically_normal();
    const int Result = RunBatch(Folder, std::cout, std::cerr, ErrorStreamIsTerminal());
    if (Result == 0) std::cout << "Résultat : " << Output.string() << "\n";
    return Result;
}

// Copies the bundled sample backups into a new temporary folder and merges them there.
int RunDemo() {
    QTemporaryDir Folder(QDir::tempPath() + "/cumulor-demo-XXXXXX");
    if (!Folder.isValid()) {
        std::cerr << "Impossible de créer un dossier temporaire.\n";
        return 1;
    }
    Folder.setAutoRemove(false);
    QDirIterator Samples(":/examples", {"*.sav"}, QDir::Files);
    while (Samples.hasNext()) {
        const QString Source = Samples.next();
        const QString Target = Folder.filePath(QFileInfo(Source).fileName());
        if (!QFile::copy(Source, Target) ||
            !QFile::setPermissions(Target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther)) {
            std::cerr << "Impossible de copier " << Source.toStdString() << ".\n";
            return 1;
        }
        std::cout << "Sauvegarde d'exemple : " << Target.toStdString() << "\n";
    }
    return RunBatchAndShowResult(Folder.path().toStdString());
}

// Qt's own dialogs (the folder dialog, the OK/Cancel box) speak French like
// the rest of the program, when Qt's translations are installed.
void LoadQtFrench(QApplication& Application) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    auto* Translator = new QTranslator(&Application);
    if (Translator->load(QLocale(QLocale::French), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(Translator);
}

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Problem: the French text saying why the given folder cannot be used.
int ShowFolderProblem(char** argv, const std::string& Problem) {
    std::cerr << Problem << "\n";
    if (!HasDisplay()) return 1;
    int QtArgc = 1;
    QApplication Application(QtArgc, argv);
    LoadQtFrench(Application);
    QMessageBox::critical(nullptr, QString::fromUtf8(ProgramName.data(), ProgramName.size()),
                          QString::fromStdString(Problem));
    return 1;
}

int RunWindow(char** argv, const QString& GivenFolder) {
    // The arguments are ours and already read: Qt must not take a folder
    // named like one of its options for one.
    int QtArgc = 1;
    QApplication Application(QtArgc, argv);
    LoadQtFrench(Application);
    InstallWindowHooks();
    const QString Folder = GivenFolder.isEmpty() ? ChooseWorkingFolder() : GivenFolder;
    if (Folder.isEmpty()) return 0;
    RememberFolder(Folder);
    TForm1 Form1(Folder);
    Form1.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QStringList Arguments;
    for (int I = 0; I < argc; ++I) Arguments << QString::fromLocal8Bit(argv[I]);
    const TCommandLine Line = ParseCommandLine(Arguments);
    switch (Line.Mode) {
    case TCommandLine::Help:
        std::cout << UsageText;
        return 0;
    case TCommandLine::Version:
        std::cout << "cumulor " << CUMULOR_VERSION << "\n";
        return 0;
    case TCommandLine::UsageError:
        std::cerr << Line.Problem.toStdString() << "\n" << UsageText;
        return 2;
    case TCommandLine::Batch:
        return RunBatchAndShowResult(Line.Folder.toStdString());
    case TCommandLine::Demo:
        return RunDemo();
    case TCommandLine::Window:
        break;
    }
    if (!Line.Folder.isEmpty()) {
        const std::string Problem = GivenFolderProblem(Line.Folder.toStdString(), "cumulor");
        if (!Problem.empty()) return ShowFolderProblem(argv, Problem);
    }
    return RunWindow(argv, Line.Folder);
}

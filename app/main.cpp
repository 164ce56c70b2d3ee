// Entry point: the window by default, or one of the console modes
// (--batch, --demo, --help, --version). Arguments that are not ours, such as
// Qt's own "-platform", go on to the toolkit.
#include "app/BatchMode.h"
#include "app/Cumulor05.h"
#include "platform/UserHooks.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const Usage =
    "Usage : cumulor [--batch [DOSSIER] | --demo | --help | --version]\n"
    "\n"
    "  (sans option)     ouvre la fenêtre ; le dossier de travail est le dossier courant.\n"
    "                    Opens the window; the working folder is the current directory.\n"
    "  --batch [DOSSIER] traite les sauvegardes (.sav) de DOSSIER (par défaut le dossier\n"
    "                    courant) sans fenêtre et crée VORN+.sav.\n"
    "                    Merges the backups of FOLDER without a window into VORN+.sav.\n"
    "  --demo            copie des sauvegardes d'exemple dans un nouveau dossier temporaire\n"
    "                    et les traite.\n"
    "                    Copies sample backups into a new temporary folder and merges them.\n"
    "  --help            affiche cette aide. Shows this help.\n"
    "  --version         affiche la version. Shows the version.\n";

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
    const int Result = RunBatch(Folder.path().toStdString(), std::cout, std::cerr);
    if (Result == 0) std::cout << "Résultat : " << Folder.filePath("VORN+.sav").toStdString() << "\n";
    return Result;
}

void InstallUserHooks() {
    SetMessageBoxHook([](const std::string& Text, const std::string& Caption) {
        return QMessageBox::question(QApplication::activeWindow(), QString::fromStdString(Caption),
                                     QString::fromStdString(Text),
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    });
    SetBusyPointerHook(&TForm1::ShowBusyPointer);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> Args(argv + 1, argv + argc);
    if (!Args.empty() && Args[0].starts_with("--")) {
        if (Args[0] == "--help" && Args.size() == 1) {
            std::cout << Usage;
            return 0;
        }
        if (Args[0] == "--version" && Args.size() == 1) {
            std::cout << "cumulor " << CUMULOR_VERSION << "\n";
            return 0;
        }
        if (Args[0] == "--batch" && Args.size() <= 2)
            return RunBatch(Args.size() == 2 ? Args[1] : "", std::cout, std::cerr);
        if (Args[0] == "--demo" && Args.size() == 1) return RunDemo();
        std::cerr << Usage;
        return 2;
    }
    QApplication Application(argc, argv);
    InstallUserHooks();
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}

// The folder question. The dialog is Qt's own (not the desktop's), so that it
// can list the backups beside the folders while still choosing a folder: the
// user sees that the folder is the right one. Its texts come from Qt's
// translations, loaded in French at start.
#include "app/window/FolderChoice.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>

namespace {

const char* const Organisation = "Cumulor";
const char* const Application = "cumulor";
const char* const LastFolderKey = "dernierDossier";

// Whether Folder holds a backup (a "*.sav" file, any letter case).
bool HoldsBackup(const QString& Folder) {
    return !QDir(Folder).entryList({"*.sav"}, QDir::Files | QDir::Hidden).isEmpty();
}

} // namespace

QString ChooseWorkingFolder() {
    const QString Current = QDir::currentPath();
    if (HoldsBackup(Current)) return Current;
    QString Start = QSettings(Organisation, Application).value(LastFolderKey).toString();
    if (Start.isEmpty() || !QDir(Start).exists()) Start = QDir::homePath();
    QFileDialog Dialog(nullptr, "Choisissez le dossier des sauvegardes", Start);
    Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog.setFileMode(QFileDialog::Directory);
    Dialog.setOption(QFileDialog::ShowDirsOnly, false);
    Dialog.setNameFilter("Sauvegardes VORN (*.sav *.SAV *.Sav)");
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
    return Dialog.selectedFiles().front();
}

void RememberFolder(const QString& Folder) {
    QSettings(Organisation, Application).setValue(LastFolderKey, QDir(Folder).absolutePath());
}

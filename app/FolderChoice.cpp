// The folder question. The dialog is Qt's standard one, so its texts come
// from Qt's translations, loaded in French at start.
#include "app/FolderChoice.h"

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
    return QFileDialog::getExistingDirectory(nullptr, "Choisissez le dossier des sauvegardes", Start);
}

void RememberFolder(const QString& Folder) {
    QSettings(Organisation, Application).setValue(LastFolderKey, QDir(Folder).absolutePath());
}

// The folder's rules, read with full-path patterns so that the window's
// thread can survey a folder that is not the current one.
#include "app/run/FolderSurvey.h"

#include "app/run/RunFiles.h"
#include "app/run/RunJournal.h"
#include "platform/CodePages.h"
#include "platform/FileKind.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace {

// The name by which backups are taken in order (the first is the base), as
// if every backup were a ".zip": "a.sav" and "a.zip" are one name.
std::string WorkName(const TSearchRec& Backup) {
    return ChangeFileExt(Backup.Name, ".zip");
}

// The directory search's own order.
bool SearchOrder(const std::string& A, const std::string& B) {
    const int Folded = CompareText(A, B);
    return Folded != 0 ? Folded < 0 : A < B;
}

std::string Joined(const std::vector<std::string>& Names) {
    std::string Text;
    for (const std::string& Name : Names) Text += (Text.empty() ? "" : ", ") + Name;
    return Text;
}

} // namespace

TFolderSurvey SurveyFolder(const std::string& Folder) {
    TFolderSurvey Survey;
    Survey.Journal = TRunJournal(Folder).Exists();
    if (Survey.Journal) return Survey;
    for (const std::string Pattern : {"*.sav", "*.zip"}) {
        for (auto& Entry : FindFiles(Folder + Pattern, faAnyFile)) {
            if (SameText(Entry.Name, ResultName) || SameText(Entry.Name, OutputArchive)) {
                if (Survey.EarlierResult.empty()) Survey.EarlierResult = Entry.Name;
            } else if (IsRegularFile(Folder + Entry.Name)) {
                Survey.Backups.push_back(std::move(Entry));
            }
        }
    }
    for (const std::string Pattern : {"*.save", "*.sive", "*.sove"})
        for (const auto& Entry : FindFiles(Folder + Pattern, faAnyFile))
            Survey.Leftovers.push_back(Entry.Name);
    // The scratch folder without a journal: nothing says it is ours to remove.
    if (EntryExists(Folder + ScratchFolderName)) Survey.Leftovers.push_back(ScratchFolderName);
    std::sort(Survey.Backups.begin(), Survey.Backups.end(),
              [](const TSearchRec& A, const TSearchRec& B) { return SearchOrder(WorkName(A), WorkName(B)); });
    for (size_t I = 1; I < Survey.Backups.size() && Survey.SameNameFirst.empty(); ++I) {
        if (WorkName(Survey.Backups[I - 1]) != WorkName(Survey.Backups[I])) continue;
        Survey.SameNameFirst = Survey.Backups[I - 1].Name;
        Survey.SameNameSecond = Survey.Backups[I].Name;
    }
    return Survey;
}

bool NeedsAttention(const TFolderSurvey& Survey) {
    return Survey.Journal || !Survey.EarlierResult.empty() || !Survey.Leftovers.empty() ||
           !Survey.SameNameFirst.empty() || Survey.Backups.empty();
}

std::string SurveyText(const TFolderSurvey& Survey) {
    if (Survey.Journal)
        return "Un traitement précédent a été interrompu : « Traiter » remettra d'abord le dossier en ordre.";
    if (!Survey.EarlierResult.empty())
        return "Ce dossier contient déjà '" + Survey.EarlierResult +
               "', le résultat d'un traitement précédent : déplacez-le ou supprimez-le avant de lancer le "
               "traitement.";
    if (!Survey.Leftovers.empty())
        return "Fichiers laissés par un traitement interrompu : " + Joined(Survey.Leftovers) +
               ". Déplacez-les ou supprimez-les avant de lancer le traitement.";
    if (!Survey.SameNameFirst.empty())
        return "Les sauvegardes « " + Survey.SameNameFirst + " » et « " + Survey.SameNameSecond +
               " » portent le même nom : renommez ou retirez l'une des deux.";
    if (Survey.Backups.empty())
        return "Aucune sauvegarde VORN (fichier .sav) dans ce dossier : copiez-y les sauvegardes des "
               "classes.";
    std::vector<std::string> Names;
    for (const auto& Backup : Survey.Backups) Names.push_back(Backup.Name);
    const size_t Count = Names.size();
    return std::to_string(Count) + (Count == 1 ? " sauvegarde trouvée : " : " sauvegardes trouvées : ") +
           Joined(Names) + ".";
}

// The processing run, step by step.
#include "app/ProcessingRun.h"

#include "app/ScriptMerge.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "zipkit/ZipKit.h"

namespace {

const std::string BaseScript = "vorn_bd.save";
const std::string OutputArchive = "VORN+.zip";

std::vector<TSearchRec> Find(const std::string& Pattern) {
    return FindFiles(Pattern, faAnyFile);
}

// Renames the first entry matching Pattern; nothing when none matches.
void RenameFirst(const std::string& Pattern, const std::string& NewName) {
    const auto Found = Find(Pattern);
    if (!Found.empty()) RenameFile(Found.front().Name, NewName);
}

// The hour-glass for the run's lifetime, restored on every way out.
class TBusyPointer {
public:
    explicit TBusyPointer(TRunView& View) : FView(View) { FView.SetBusy(true); }
    ~TBusyPointer() { Restore(); }
    TBusyPointer(const TBusyPointer&) = delete;
    TBusyPointer& operator=(const TBusyPointer&) = delete;
    void Restore() {
        if (FBusy) FView.SetBusy(false);
        FBusy = false;
    }

private:
    TRunView& FView;
    bool FBusy = true;
};

std::unique_ptr<TAbZipKit> NewZipKit() {
    auto Kit = std::make_unique<TAbZipKit>();
    Kit->SetAutoSave(false);
    Kit->SetDOSMode(false);
    Kit->SetExtractOptions(0);
    Kit->SetStoreOptions(soStripDrive | soStripPath | soRemoveDots);
    return Kit;
}

} // namespace

TProcessingRun::TProcessingRun(TRunView& View) : FView(View), AbZipKit1(NewZipKit()) {}

TProcessingRun::~TProcessingRun() = default;

void TProcessingRun::Run() {
    TBusyPointer Busy(FView);
    RefuseUnsafeFolder();
    // The kit is released at the end of a completed run; a later run gets a new one.
    if (!AbZipKit1) AbZipKit1 = NewZipKit();

    const auto Backups = Find("*.sav");
    if (!Backups.empty()) {
        FView.DisableButton();
        for (const auto& Entry : Backups) RenameFile(Entry.Name, ChangeFileExt(Entry.Name, ".zip"));
    }

    const auto Archives = Find("*.zip");
    if (!Archives.empty()) {
        FView.DisableButton();
        const std::string FullName = ExpandFileName(Archives.front().Name);
        FState.FolderPrefix = ExtractFilePath(FullName);
        ExtractBackup(FullName);
    }
    RenameFirst("*.save", "vorn_bd.sive");

    FState.ClassCount = 0;
    for (size_t I = 1; I < Archives.size(); ++I) {
        ++FState.ClassCount;
        ExtractBackup(ExpandFileName(Archives[I].Name));
        RenameFirst("*.save", "classe" + std::to_string(FState.ClassCount) + ".sove");
    }
    const auto Parked = Find("*.sive");
    if (!Parked.empty()) RenameFile(Parked.front().Name, ChangeFileExt(Parked.front().Name, ".save"));

    FState.PupilTotal = CountPrefix(ReadScriptLines(BaseScript), PupilRowPrefix);
    Concatenation(FState, FView);

    AbZipKit1->SetAutoSave(true);
    AbZipKit1->SetFileName(FState.FolderPrefix + OutputArchive);
    AbZipKit1->AddFiles(FState.FolderPrefix + BaseScript, 0);
    AbZipKit1->CloseArchive();
    AbZipKit1.reset();
    Busy.Restore();

    for (const auto& Entry : Find("*.save")) DeleteFile(Entry.Name);
    for (const auto& Entry : Find("*.sove")) DeleteFile(Entry.Name);
    const auto Outputs = Find("*.zip");
    if (!Outputs.empty()) {
        FView.DisableButton();
        for (const auto& Entry : Outputs) RenameFile(Entry.Name, ChangeFileExt(Entry.Name, ".sav"));
    }
    FView.ShowFinished();
}

void TProcessingRun::ExtractBackup(const std::string& FileName) {
    AbZipKit1->SetFileName(FileName);
    AbZipKit1->ExtractFiles("*.*");
}

void TProcessingRun::RefuseUnsafeFolder() {
    for (const std::string Pattern : {"*.sav", "*.zip"}) {
        for (const auto& Entry : Find(Pattern)) {
            if (SameText(Entry.Name, "VORN+.sav") || SameText(Entry.Name, "VORN+.zip"))
                throw Exception("Le dossier contient déjà '" + Entry.Name +
                                "', le résultat d'un traitement précédent. Déplacez ou supprimez ce fichier, "
                                "puis relancez le traitement.");
        }
    }
    std::string Leftovers;
    for (const std::string Pattern : {"*.save", "*.sive", "*.sove"}) {
        for (const auto& Entry : Find(Pattern)) Leftovers += (Leftovers.empty() ? "" : ", ") + Entry.Name;
    }
    if (!Leftovers.empty())
        throw Exception("Le dossier contient des fichiers laissés par un traitement interrompu : " +
                        Leftovers + ". Déplacez ou supprimez ces fichiers, puis relancez le traitement.");
}

// The processing run, step by step. Every step that can fail turns its
// failure into the message a person can act on (RunMessages.h) before the
// folder is put back.
#include "app/run/ProcessingRun.h"

#include "app/run/FolderSurvey.h"
#include "app/run/RunFiles.h"
#include "app/run/RunJournal.h"
#include "app/run/RunMessages.h"
#include "app/run/RunTexts.h"
#include "app/run/ScriptMerge.h"
#include "archive/ArchiveItem.h"
#include "archive/Errors.h"
#include "platform/CodePages.h"
#include "platform/DurableFiles.h"
#include "platform/FileKind.h"
#include "platform/FileNames.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/Streams.h"
#include "zipkit/ArchiveKind.h"
#include "zipkit/ZipKit.h"

#include <algorithm>
#include <functional>

namespace {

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

// The exception behind an item failure: the one the kit reports, else (never
// expected, but a failure must not pass for success) one made from the
// reported class and code.
std::exception_ptr ItemFailure(TAbErrorClass ErrorClass, int32_t ErrorCode, std::exception_ptr Failure) {
    if (Failure) return Failure;
    if (ErrorClass == errArchive)
        return std::make_exception_ptr(EAbException(MessageText(ErrorCode), ErrorCode));
    if (ErrorClass == errInOut)
        return std::make_exception_ptr(EInOutError(SystemErrorMessage(ErrorCode), ErrorCode));
    return std::make_exception_ptr(Exception(SystemErrorMessage(ErrorCode)));
}

bool SameContents(const std::string& A, const std::string& B) {
    TFileStream First(A, fmOpenRead | fmShareDenyNone), Second(B, fmOpenRead | fmShareDenyNone);
    if (First.Size() != Second.Size()) return false;
    std::vector<char> One(1 << 16), Two(1 << 16);
    for (int64_t Left = First.Size(); Left > 0;) {
        const auto Count = static_cast<int32_t>(std::min<int64_t>(Left, static_cast<int64_t>(One.size())));
        First.ReadBuffer(One.data(), Count);
        Second.ReadBuffer(Two.data(), Count);
        if (!std::equal(One.begin(), One.begin() + Count, Two.begin())) return false;
        Left -= Count;
    }
    return true;
}

using TWording = std::function<std::string(const TFailure&)>;

// A check of the result that did not hold.
class EResultMismatch : public Exception {
public:
    using Exception::Exception;
};

} // namespace

TProcessingRun::TProcessingRun(TRunView& View) : FView(View) {}

TProcessingRun::~TProcessingRun() = default;

void TProcessingRun::Run(const std::string& Folder) {
    TBusyPointer Busy(FView);
    FState = TRunState();
    FScripts.clear();
    FPhase.clear();
    FPercent = -1;
    FFolder = IncludeTrailingPathDelimiter(Folder);
    const TFolderLock Lock(FFolder);
    if (!Lock.Locked()) {
        if (Lock.ErrorCode() == 32) throw ERunError(FolderBusyText(FFolder));
        const TFailure Failure = SystemFailure(Lock.ErrorCode());
        throw ERunError(FolderUnusableText(FFolder, Failure), Failure.Detail);
    }
    TRunJournal Journal(FFolder);
    std::vector<TSearchRec> Backups;
    try {
        if (Journal.Exists()) FinishEarlierRun(Journal);
        Backups = UsableBackups();
    } catch (const ERunError&) {
        throw;
    } catch (const std::exception& E) {
        const TFailure Failure = DescribeFailure(E);
        throw ERunError(FolderUnusableText(FFolder, Failure), Failure.Detail);
    }
    if (Backups.empty()) throw ERunError(NoBackupText(FFolder));
    FView.DisableButton();

    int32_t Total = 0;
    try {
        Total = RunInScratch(Journal, Backups);
    } catch (const std::exception& E) {
        AbZipKit1.reset();
        const TSettled Settled = Journal.Settle();
        if (FState.PupilTotal != 0) FView.SetTotalText(TotalText(0));
        const auto* Worded = dynamic_cast<const ERunError*>(&E);
        const TFailure Failure = Worded ? TFailure() : DescribeFailure(E);
        const std::string Head = Worded ? E.what() : FolderWriteText(FFolder, Failure);
        throw ERunError(Head + " " + StateText(Settled, ""),
                        JoinDetails(Worded ? Worded->Detail() : Failure.Detail, Settled.Detail));
    }
    try {
        Journal.Commit(std::string(ScratchFolderName) + "\\" + OutputArchive, ResultName);
        Journal.Resolve();
    } catch (const std::exception& E) {
        // Settling tries once more; the run succeeds when that finishes it.
        const TSettled Settled = Journal.Settle();
        if (Settled.State != TFolderState::Finished) {
            const TFailure Failure = DescribeFailure(E);
            const bool Written =
                Settled.State != TFolderState::Unchanged && Settled.State != TFolderState::PutBackLater;
            const std::string Head =
                Written ? FinishFailedText(FFolder, Failure) : OutputFailedText(FFolder, Failure);
            FView.SetTotalText(TotalText(Written ? Total : 0));
            throw ERunError(Head + " " + StateText(Settled, CauseText(Failure.Kind)),
                            JoinDetails(Failure.Detail, Settled.Detail));
        }
    }
    FView.SetTotalText(TotalText(Total));
    Busy.Restore();
    FView.ShowFinished();
}

void TProcessingRun::FinishEarlierRun(TRunJournal& Journal) {
    const TSettled Settled = Journal.Settle();
    switch (Settled.State) {
    case TFolderState::Unchanged:
        throw ERunError(RecoveredText(FFolder), Settled.Detail);
    case TFolderState::Finished:
        throw ERunError(FinishedEarlierText(FFolder), Settled.Detail);
    default:
        throw ERunError(EarlierRunStuckText(FFolder) + " " + StateText(Settled, "") +
                            (Settled.Unreadable ? "" : " " + CheckFolderText()),
                        Settled.Detail);
    }
}

int32_t TProcessingRun::RunInScratch(TRunJournal& Journal, const std::vector<TSearchRec>& Backups) {
    const auto WriteFailure = [this](const TFailure& Failure) { return FolderWriteText(FFolder, Failure); };
    const auto OutputFailure = [this](const TFailure& Failure) { return OutputFailedText(FFolder, Failure); };

    Step([&] { Journal.Begin(); }, WriteFailure);
    FScratch = Journal.ScratchFolder();
    AbZipKit1 = NewZipKit();
    // Swap files stay in the scratch folder, which goes as a whole whatever
    // happens; items are decoded straight into it, with no temporary file
    // elsewhere.
    AbZipKit1->SetTempDirectory(FScratch);
    AbZipKit1->OnProcessItemFailure = [this](TObject*, TAbArchiveItem*, TAbProcessType,
                                             TAbErrorClass ErrorClass, int32_t ErrorCode,
                                             std::exception_ptr Failure) {
        if (!FItemFailure) FItemFailure = ItemFailure(ErrorClass, ErrorCode, Failure);
    };
    AbZipKit1->OnArchiveItemProgress = [this](TObject*, TAbArchiveItem*, uint8_t Percent, bool&) {
        if (FItemProgress) FItemProgress(Percent);
    };

    const size_t Count = Backups.size();
    for (size_t I = 0; I < Count; ++I) {
        FState.ClassCount = static_cast<int32_t>(I);
        FItemProgress = [this, I, Count](int Percent) {
            ShowProgress(ReadingPhase, static_cast<int>((I * 100 + static_cast<size_t>(Percent)) / Count));
        };
        FItemProgress(0);
        ExtractScript(Backups[I], I == 0 ? FirstScript : ClassScript(static_cast<int32_t>(I)));
    }
    FItemProgress = nullptr;
    // The merge fails with a list error when the base lacks a table it inserts before.
    bool BaseLacksTables = false;
    Step(
        [&] {
            if (!RenameFile(FScratch + FirstScript, FScratch + BaseScript)) RaiseLastOSError();
            FState.ScriptFolder = FScratch;
            FState.PupilTotal = CountPrefix(ReadScriptLines(FScratch + BaseScript), PupilRowPrefix);
            try {
                Concatenation(FState, FView);
            } catch (const EListError&) {
                BaseLacksTables = true;
                throw;
            }
        },
        [&](const TFailure& Failure) {
            return BaseLacksTables ? BadBaseText(Backups[0].Name) : WriteFailure(Failure);
        });
    int32_t Total = 0;
    Step([&] { Total = WriteOutput(); }, OutputFailure);
    return Total;
}

void TProcessingRun::Step(const std::function<void()>& Work, const TWording& Wording) {
    try {
        Work();
    } catch (const ERunError&) {
        throw;
    } catch (const std::exception& E) {
        const TFailure Failure = DescribeFailure(E);
        throw ERunError(Failure.Kind == TFailureKind::DiskFull ? FolderWriteText(FFolder, Failure)
                                                               : Wording(Failure),
                        Failure.Detail);
    }
}

void TProcessingRun::ExtractScript(const TSearchRec& Backup, const std::string& ScriptName) {
    const std::string& Name = Backup.Name;
    if (Backup.Size == 0) throw ERunError(EmptyBackupText(Name));
    const std::string Original = FFolder + Name;
    // The backup is opened where it is, read-only: the kit never saves it.
    // Failing to read it is the backup's doing; a system failure elsewhere
    // (the swap files in the scratch folder) the folder's; anything else the
    // archive's. An archive whose end is missing, begun as a zip archive is,
    // was cut short.
    const auto Damaged = [&](const TFailure& Failure) {
        if (IsSystemKind(Failure.Kind))
            return Failure.FileName == Original ? BackupFailedText(Name, Failure)
                                                : FolderWriteText(FFolder, Failure);
        TFailure Seen = Failure;
        if (Seen.Kind == TFailureKind::NotAnArchive && StartsAsZip(Original))
            Seen.Kind = TFailureKind::Truncated;
        return BackupFailedText(Name, Seen);
    };
    Step(
        [&] {
            // A backup is a zip archive whatever its name; no other kind is taken.
            const TAbArchiveType Kind = DetectArchiveKind(Original);
            if (Kind != akZip && Kind != akSpannedZip && Kind != akSelfExtractingZip)
                throw EAbUnhandledType();
            AbZipKit1->OpenExisting(Original, true, Kind);
            RaiseItemFailure();
        },
        Damaged);
    // Only the script leaves a backup: exactly one item that the mask below
    // takes, not encrypted.
    int32_t Scripts = 0, Script = -1;
    bool Encrypted = false;
    for (int32_t I = 0; I < AbZipKit1->Count(); ++I) {
        const TAbArchiveItem& Item = *AbZipKit1->GetItem(I);
        std::string Stored = Item.GetStoredName();
        std::replace(Stored.begin(), Stored.end(), '/', '\\');
        if (!SameText(ExtractFileName(Stored), BaseScript)) continue;
        ++Scripts;
        Script = I;
        Encrypted = Encrypted || Item.GetEncrypted();
    }
    if (Scripts == 0) throw ERunError(NoScriptText(Name));
    if (Scripts > 1) throw ERunError(SeveralScriptsText(Name));
    if (Encrypted) throw ERunError(PasswordText(Name));
    const std::string Path = FScratch + ScriptName;
    Step([&] { ExtractItem(Script, Path); },
         [&](const TFailure& Failure) {
             // A failed write may look like damage: decoding the item again,
             // into memory, tells them apart.
             const bool Written = IsSystemKind(Failure.Kind) ? Failure.FileName != Original : IsSound(Script);
             return Written ? FolderWriteText(FFolder, Failure) : Damaged(Failure);
         });
    const TAbArchiveItem& Item = *AbZipKit1->GetItem(Script);
    const TScript Extracted{Name, Path, Item.CRC32(), Item.UncompressedSize()};
    const auto WriteFailure = [&](const TFailure& Failure) { return FolderWriteText(FFolder, Failure); };
    // A class script that lacks the tables the merge reads would add nothing,
    // silently; the base script meets the same test in the merge itself.
    if (!FScripts.empty()) {
        std::string_view Missing;
        Step([&] { Missing = MissingAnchor(ReadScriptLines(Path)); }, WriteFailure);
        if (!Missing.empty()) throw ERunError(NotVornScriptText(Name, std::string(Missing)));
    }
    // The same class copied twice would count its pupils twice.
    for (const TScript& Earlier : FScripts) {
        if (Earlier.CRC != Extracted.CRC || Earlier.Size != Extracted.Size) continue;
        bool Same = false;
        Step([&] { Same = SameContents(Earlier.Path, Path); }, WriteFailure);
        if (Same) throw ERunError(IdenticalScriptsText(Earlier.Backup, Name));
    }
    FScripts.push_back(Extracted);
}

void TProcessingRun::ExtractItem(int32_t Index, const std::string& Target) {
    TFileStream Out(Target, fmCreate);
    AbZipKit1->ExtractToStream(Index, Out);
    RaiseItemFailure();
}

bool TProcessingRun::IsSound(int32_t Index) {
    FItemFailure = nullptr;
    try {
        TMemoryStream Decoded;
        AbZipKit1->ExtractToStream(Index, Decoded);
    } catch (const std::exception&) {
        return false;
    }
    return !std::exchange(FItemFailure, nullptr);
}

int32_t TProcessingRun::WriteOutput() {
    const std::string Output = FScratch + OutputArchive;
    FItemProgress = [this](int Percent) { ShowProgress(WritingPhase, Percent); };
    FItemProgress(0);
    AbZipKit1->SetAutoSave(true);
    AbZipKit1->SetFileName(Output);
    AbZipKit1->AddFiles(FScratch + BaseScript, 0);
    AbZipKit1->CloseArchive();
    RaiseItemFailure();

    // Read the result back as VORN will: one item, the merged script, intact.
    AbZipKit1->SetAutoSave(false);
    AbZipKit1->OpenExisting(Output, true);
    const std::string Check = FScratch + CheckName;
    FItemProgress = [this](int Percent) { ShowProgress(CheckingPhase, Percent); };
    FItemProgress(0);
    if (AbZipKit1->Count() != 1 || AbZipKit1->GetItem(0)->GetStoredName() != BaseScript)
        throw EResultMismatch("l'archive écrite ne contient pas la seule base fusionnée");
    ExtractItem(0, Check);
    FItemProgress = nullptr;
    AbZipKit1.reset();
    if (!SameContents(Check, FScratch + BaseScript))
        throw EResultMismatch("la base relue dans l'archive écrite diffère de la base fusionnée");
    // The commit record will name it: its contents and its entry are on the disk first.
    ShowProgress(SavingPhase, 100);
    SyncFile(Output);
    SyncFolder(FScratch);
    return CountPrefix(ReadScriptLines(Check), PupilRowPrefix);
}

void TProcessingRun::ShowProgress(std::string_view Phase, int Percent) {
    if (Phase == FPhase && Percent == FPercent) return;
    FPhase = Phase;
    FPercent = Percent;
    FView.ShowProgress(FPhase, Percent);
}

void TProcessingRun::RaiseItemFailure() {
    if (!FItemFailure) return;
    std::rethrow_exception(std::exchange(FItemFailure, nullptr));
}

std::vector<TSearchRec> TProcessingRun::UsableBackups() const {
    TFolderSurvey Survey = SurveyFolder(FFolder);
    if (!Survey.EarlierResult.empty()) throw ERunError(EarlierResultText(Survey.EarlierResult));
    std::string Leftovers;
    for (const std::string& Name : Survey.Leftovers) Leftovers += (Leftovers.empty() ? "" : ", ") + Name;
    if (!Leftovers.empty()) throw ERunError(LeftoversText(Leftovers));
    if (!Survey.SameNameFirst.empty())
        throw ERunError(SameNameText(Survey.SameNameFirst, Survey.SameNameSecond));
    return std::move(Survey.Backups);
}

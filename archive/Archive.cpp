// The archive engine. Two guards shape the code: TBusy pairs Lock with Unlock
// on every path, and TDirectoryChange brings the process's current directory
// back on every path (raising when the way back fails on a normal exit, quietly
// on an exceptional one). Failures of single items are reported through the
// failure event with their error class, code and exception; everything else
// propagates.
#include "archive/Archive.h"

#include "archive/DriveServices.h"
#include "archive/Errors.h"
#include "archive/FileCollection.h"
#include "archive/FileServices.h"
#include "archive/PadLock.h"
#include "archive/PathText.h"
#include "archive/PercentOf.h"
#include "archive/SpanStream.h"
#include "archive/TargetFolder.h"
#include "platform/CodePages.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/StringList.h"

#include <exception>

namespace {
// Goes with errArchive when Add or Move finds the wanted name already taken. Neither call throws
// in that case; the caller learns of it through OnProcessItemFailure.
constexpr int32_t DuplicateNameCode = 7;
constexpr int32_t UserAbortCode = 9;
constexpr int32_t ResolveAttributes = 47; // every file but directories

// These guards nest: Add still holds one when its auto-save enters Save, which takes another. The
// pad lock therefore has to admit a thread that is already inside.
class TBusy {
public:
    explicit TBusy(TAbArchive& Archive) : FArchive(Archive) { FArchive.Lock(); }
    ~TBusy() { FArchive.Unlock(); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TAbArchive& FArchive;
};

// SetCurrentDir reports failure by its result alone, so it is turned into an exception here;
// otherwise relative names would be resolved in the wrong folder.
void ChangeDirectory(const std::string& Dir) {
    if (!SetCurrentDir(Dir)) throw EInOutError("Impossible de changer de répertoire : " + Dir, 3, Dir);
}

// Moves into Dir unless it is empty; Restore moves back.
class TDirectoryChange {
public:
    // For an empty Dir, FChanged stays false, so Restore and the destructor both do nothing. The
    // old folder is saved before the move, because it can't be asked for afterwards.
    explicit TDirectoryChange(const std::string& Dir) {
        if (Dir.empty()) return;
        FSaved = GetCurrentDir();
        ChangeDirectory(Dir);
        FChanged = true;
    }
    // The result is ignored on purpose: this may run while another exception unwinds, and a throw
    // from here would end the program.
    ~TDirectoryChange() {
        if (FChanged) SetCurrentDir(FSaved);
    }
    TDirectoryChange(const TDirectoryChange&) = delete;
    TDirectoryChange& operator=(const TDirectoryChange&) = delete;
    // Call this as the last step of the normal path, where a failed return may still raise.
    // FChanged is cleared first, so the destructor does not try a failed return a second time.
    void Restore() {
        if (!FChanged) return;
        FChanged = false;
        ChangeDirectory(FSaved);
    }

private:
    std::string FSaved;
    bool FChanged = false;
};

// Rethrows the stored exception to get its type back, since a catch-all handler holds just a
// pointer to it. Something not derived from std::exception becomes errOther with code 0.
void Classify(std::exception_ptr Failure, TAbErrorClass& ErrorClass, int32_t& ErrorCode) {
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception& E) {
        ClassifyException(E, ErrorClass, ErrorCode);
    } catch (...) {
        ErrorClass = errOther;
        ErrorCode = 0;
    }
}

// The code picks the text that WriteLogEntry puts between the item's name and the time. A process
// type without a case of its own gets the default text.
int32_t LogTextCode(TAbProcessType ProcessType) {
    switch (ProcessType) {
    case prAdd:
        return 310;
    case prDelete:
        return 311;
    case prExtract:
        return 312;
    case prFreshen:
        return 313;
    case prMove:
        return 314;
    case prReplace:
        return 315;
    default:
        return 513;
    }
}
constexpr int32_t LoggingTextCode = 316;

// What makes two target folder walks the same walk.
std::string TargetFolderKey(const std::string& BaseDirectory, const std::string& RelativeFolder,
                            TAbExtractOptions Options) {
    // The line breaks keep the parts apart, so "ab" with "c" differs from "a" with "bc". Of the
    // options just eoCreateDirs counts: base "C:\out" and folder "x" with it give "C:\out", "x"
    // and "+" on three lines.
    return BaseDirectory + '\n' + RelativeFolder + ((Options & eoCreateDirs) ? "\n+" : "\n-");
}
} // namespace

// Opens the file and owns its stream. The base directory starts as the program's own folder, so
// relative masks are looked up there until SetBaseDirectory is called. Initialize comes last
// because it declares the archive usable by setting asIdle.
TAbArchive::TAbArchive(const std::string& FileName, uint16_t Mode) {
    FStatus = asInvalid;
    const TAbMediaKind Media = IsRemovableDrive(FileName) ? mediaRemovable : mediaLocal;
    // A new archive has no file yet; one created here would be left behind, or
    // stand empty in place of the archive, by a save that fails.
    auto Span = Mode == fmCreate
                    ? std::make_unique<TAbSpanStream>(FileName, Mode, Media, FSpanningThreshold, nullptr)
                    : std::make_unique<TAbSpanStream>(FileName, Mode, Media, FSpanningThreshold);
    // Done while the stream is still held as a TAbSpanStream; FOwnedStream knows it as a plain
    // TStream, which has no such callbacks.
    InstallSpanCallbacks(*Span);
    FOwnedStream = std::move(Span);
    FStream = FOwnedStream.get();
    FOwnsStream = true;
    FArchiveName = FileName;
    OnProgress = [this](uint8_t Progress, bool& Abort) { DoProgress(Progress, Abort); };
    FIsSpanned = false;
    FMode = Mode;
    SetBaseDirectory(ExtractFilePath(ExecutableFileName()));
    Initialize();
}

// Works on a borrowed stream: the caller keeps ownership and must keep it alive while the archive
// uses it. No base directory is set, so relative masks start from the process's current folder.
TAbArchive::TAbArchive(TStream* Stream, const std::string& ArchiveName) {
    FStatus = asInvalid;
    FArchiveName = ArchiveName;
    OnProgress = [this](uint8_t Progress, bool& Abort) { DoProgress(Progress, Abort); };
    FOwnsStream = false;
    FIsSpanned = false;
    FStream = Stream;
    FMode = 0;
    Initialize();
}

TAbArchive::~TAbArchive() = default;

void TAbArchive::Initialize() {
    FIsDirty = false;
    FAutoSave = false;
    // Must exist before the first TBusy, since Lock and Unlock use it without a check.
    FPadLock = std::make_unique<TAbPadLock>();
    FStoreOptions = 0;
    FExtractOptions = 0;
    FStatus = asIdle;
}

// FStream is cleared first so that it does not point at the old owned stream while the assignment
// destroys it. Afterwards the archive owns its stream even if it began with a borrowed one, which
// is not freed here.
void TAbArchive::ReplaceStream(std::unique_ptr<TStream> NewStream) {
    FStream = nullptr;
    FOwnedStream = std::move(NewStream);
    FStream = FOwnedStream.get();
    FOwnsStream = true;
}

void TAbArchive::RequireValid() const {
    if (FStatus == asInvalid) throw EAbNoArchive();
}

void TAbArchive::Lock() {
    FPadLock->Enter();
    FStatus = asBusy;
}

void TAbArchive::Unlock() {
    // A status other than asBusy that was set while the lock was held, such as asIdle from Load,
    // is left as it is.
    if (FStatus == asBusy) FStatus = asIdle;
    FPadLock->Leave();
}

int32_t TAbArchive::Count() const {
    return FItemList.Count();
}

// Items are matched by stored name, not by address. Freshen and Replace take a negative result as
// nothing to do.
int32_t TAbArchive::FindItem(const TAbArchiveItem& Item) const {
    return FItemList.Find(Item.GetStoredName());
}

// An item holds one action at a time. Whatever is still pending has to be written before a new
// SetAction replaces it, or before the item's data is extracted.
void TAbArchive::SaveIfPending(const TAbArchiveItem& Item) {
    if (Item.Action() != iaNone) Save();
}

// SaveIfPending for an item of the list: its index afterwards, or -1 when the
// save took it out of the list (it was marked for deletion).
int32_t TAbArchive::SavePendingItem(TAbArchiveItem* Item) {
    // The save can shift positions: with an earlier entry removed, the item at index 5 comes back
    // as 4. On a negative result the caller must not touch Item again, as the list may have
    // destroyed it. A save refused by OnConfirmSave leaves the item's action pending.
    SaveIfPending(*Item);
    return FItemList.IndexOf(Item);
}

void TAbArchive::SetBaseDirectory(const std::string& Value) {
    std::string Dir = Value;
    // Drops one trailing backslash but keeps roots: "C:\data\" becomes "C:\data", while "C:\"
    // stays because a colon precedes the backslash, and "\" stays because of its length. The old
    // directory is kept when the check below raises.
    if (Dir.size() > 1 && Dir.back() == '\\' && Dir[Dir.size() - 2] != ':') Dir.pop_back();
    if (!Dir.empty() && !IsExistingDirectory(Dir)) throw EAbNoSuchDirectory();
    FBaseDirectory = Dir;
}

// FLogFile has to be set beforehand. Without it the flag is stored but no stream is opened, and
// WriteLogEntry does nothing. Turning logging on again closes the current log and creates the file
// anew.
void TAbArchive::SetLogging(bool Value) {
    FLogging = Value;
    FLogStream.reset();
    if (!FLogging || FLogFile.empty()) return;
    try {
        FLogStream = std::make_unique<TFileStream>(FLogFile, fmCreate);
        WriteLogEntry(FArchiveName, LoggingTextCode);
    } catch (const std::exception&) {
        FLogStream.reset();
        throw EAbException("Error creating Log File");
    }
}

void TAbArchive::WriteLogEntry(const std::string& Name, int32_t TextCode) {
    if (!FLogStream) return;
    const std::string Entry = Name + MessageText(TextCode) + NowAsText() + "\r\n";
    FLogStream->Seek(0, soFromEnd);
    FLogStream->WriteBuffer(Entry.data(), static_cast<int32_t>(Entry.size()));
}

// Without a handler the failure is dropped here, and the caller carries on with its own fallback,
// such as skipping the item.
void TAbArchive::DoProcessItemFailure(TAbArchiveItem* Item, TAbProcessType ProcessType,
                                      TAbErrorClass ErrorClass, int32_t ErrorCode,
                                      std::exception_ptr Failure) {
    if (OnProcessItemFailure) OnProcessItemFailure(this, Item, ProcessType, ErrorClass, ErrorCode, Failure);
}

// Keeps one bad item from spoiling a whole save. If Image stood at 1000 and Write failed after 300
// bytes, the image is cut back to 1000 and the next item starts there. This relies on Image being
// at its end on entry, since all that follows Start is lost. The item is marked iaDelete so that
// it does not count as saved.
void TAbArchive::WriteItemOrDrop(TAbArchiveItem& Item, TStream& Image, const std::function<void()>& Write) {
    const int64_t Start = Image.Position();
    try {
        // A user abort has to leave the save altogether, so it is caught ahead of the general
        // handler and passed on.
        Write();
    } catch (const EAbUserAbort&) {
        throw;
    } catch (const std::exception& E) {
        Image.SetSize(Start);
        Image.SetPosition(Start);
        Item.SetAction(iaDelete);
        TAbErrorClass ErrorClass;
        int32_t ErrorCode;
        ClassifyException(E, ErrorClass, ErrorCode);
        DoProcessItemFailure(&Item, prAdd, ErrorClass, ErrorCode, std::current_exception());
    }
}

void TAbArchive::DoArchiveSaveProgress(uint8_t Progress, bool& Abort) {
    // Cleared before the handler runs, so a missing handler, or one that leaves Abort alone, means
    // "go on". The other progress methods follow the same rule.
    Abort = false;
    if (OnArchiveSaveProgress) OnArchiveSaveProgress(this, Progress, Abort);
}

void TAbArchive::DoArchiveProgress(uint8_t Progress, bool& Abort) {
    Abort = false;
    if (OnArchiveProgress) OnArchiveProgress(this, Progress, Abort);
}

void TAbArchive::DoArchiveItemProgress(TAbArchiveItem* Item, uint8_t Progress, bool& Abort) {
    Abort = false;
    if (OnArchiveItemProgress) OnArchiveItemProgress(this, Item, Progress, Abort);
}

// No handler means consent. The log entry is written after consent but before the work, so it
// records an operation that was allowed, not one that succeeded.
void TAbArchive::DoConfirmProcessItem(TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm) {
    Confirm = true;
    if (OnConfirmProcessItem) OnConfirmProcessItem(this, Item, ProcessType, Confirm);
    if (Confirm && FLogging) WriteLogEntry(Item->GetStoredName(), LogTextCode(ProcessType));
}

void TAbArchive::DoConfirmSave(bool& Confirm) {
    Confirm = true;
    if (OnConfirmSave) OnConfirmSave(this, Confirm);
}

void TAbArchive::DoLoad() {
    if (OnLoad) OnLoad(this);
}

// Adds the item to a progress value that comes without one. FCurrentItem must therefore be set
// before the work starts, as ExtractAt does.
void TAbArchive::DoProgress(uint8_t Progress, bool& Abort) {
    Abort = false;
    DoArchiveItemProgress(FCurrentItem, Progress, Abort);
}

void TAbArchive::DoSave() {
    if (OnSave) OnSave(this);
}

// Turns the handler's Abort flag into an exception, which leaves nested coding loops without each
// level having to test a flag.
void TAbArchive::CheckProgress(uint8_t Progress) {
    bool Abort = false;
    DoProgress(Progress, Abort);
    if (Abort) throw EAbAbortProgress(MessageText(UserAbortCode));
}

void TAbArchive::CheckCoderProgress(uint8_t Progress) {
    CheckProgress(Progress);
}

void TAbArchive::DoSpanImageRequest(TObject*, int32_t, std::string&, bool&) {
    throw EAbSpanningNotSupported();
}

// Both callbacks capture this archive, so Span must not call them once the archive is gone.
void TAbArchive::InstallSpanCallbacks(TAbSpanStream& Span) {
    Span.ImageRequest = [this](TObject* Sender, int32_t ImageNumber, std::string& ImageName, bool& Abort) {
        DoSpanImageRequest(Sender, ImageNumber, ImageName, Abort);
    };
    Span.WriteProgress = [this](uint8_t Progress, bool& Abort) { DoArchiveSaveProgress(Progress, Abort); };
}

std::string TAbArchive::MakeStoredName(const std::string& FileName) {
    return StoredNameOf(FileName, false);
}

// The order of the steps matters: taking off the drive can bring a leading backslash to the front,
// which is removed next. "C:\docs\a.txt" with soStripDrive ends as "docs\a.txt", and with
// soStripPath as well as "a.txt". A name that is just "\" survives when KeepLoneBackslash is set
// and becomes empty otherwise.
std::string TAbArchive::StoredNameOf(const std::string& FileName, bool KeepLoneBackslash) const {
    std::string Name = FileName;
    // A relative name is joined to the base directory before it is shortened, so it does not
    // depend on the current folder: with base "C:\data", "a.txt" is looked up as "C:\data\a.txt".
    if (FDOSMode) {
        // A name whose first colon is its second character has a drive.
        if (!FBaseDirectory.empty() && Name.find(':') != 1 && !(!Name.empty() && Name[0] == '\\'))
            Name = AddTrailingBackslash(FBaseDirectory) + Name;
        Name = ShortPathName(Name);
    }
    if (FStoreOptions & soStripDrive) Name = RemoveDrive(Name);
    if (Name.size() > (KeepLoneBackslash ? 1u : 0u) && Name[0] == '\\') Name.erase(0, 1);
    if (FStoreOptions & soStripPath) Name = ExtractFileName(Name);
    if (FStoreOptions & soRemoveDots) Name = RemoveLeadingDotDot(Name);
    return Name;
}

// OnLoad is called after a failed load too, still under the lock. The failure is held back until
// the guard has released the archive, then raised again for the caller.
void TAbArchive::Load() {
    std::exception_ptr Failure;
    {
        TBusy Busy(*this);
        try {
            LoadArchive();
            FStatus = asIdle;
        } catch (...) {
            Failure = std::current_exception();
        }
        DoLoad();
    }
    if (Failure) std::rethrow_exception(Failure);
}

void TAbArchive::Save() {
    if (FStatus == asInvalid) return;
    // An unchanged archive is skipped if it has items; an empty one is written even when nothing
    // was marked as changed.
    if (!FIsDirty && Count() > 0) return;
    TBusy Busy(*this);
    bool Confirm = true;
    DoConfirmSave(Confirm);
    if (!Confirm) return;
    // If this raises, FIsDirty stays set and OnSave is not called, so a later Save tries again. A
    // refused confirmation leaves the changes pending in the same way.
    SaveArchive();
    FIsDirty = false;
    DoSave();
}

// Takes ownership of Item. When the name is already active, the entry in the list is freshened or
// replaced instead, and soFreshen wins if both options are set. Item is then destroyed on return,
// so a failure handler must not keep its pointer.
void TAbArchive::Add(std::unique_ptr<TAbArchiveItem> Item) {
    RequireValid();
    if (FItemList.IsActiveName(Item->GetStoredName())) {
        if (FStoreOptions & soFreshen)
            Freshen(*Item);
        else if (FStoreOptions & soReplace)
            Replace(*Item);
        else
            DoProcessItemFailure(Item.get(), prAdd, errArchive, DuplicateNameCode,
                                 std::make_exception_ptr(EAbDuplicateName()));
        return;
    }
    bool Confirm = true;
    DoConfirmProcessItem(Item.get(), prAdd, Confirm);
    if (!Confirm) return;
    TBusy Busy(*this);
    Item->SetAction(iaAdd);
    FItemList.Add(std::move(Item));
    FIsDirty = true;
    if (FAutoSave) Save();
}

void TAbArchive::AddFiles(const std::string& FileMask, uint16_t SearchAttr) {
    AddFilesExcept(FileMask, "", SearchAttr);
}

// A relative mask is searched from the base directory by moving the whole process there for the
// duration; a rooted mask needs no move. Other threads must not rely on the current folder
// meanwhile.
void TAbArchive::AddFilesExcept(const std::string& FileMask, const std::string& ExclusionMask,
                                uint16_t SearchAttr) {
    RequireValid();
    const std::string Mask = ToBackslashes(FileMask);
    const std::string Exclusion = ToBackslashes(ExclusionMask);
    if (PathKindOf(Mask) == pkRooted) {
        AddFileList(Mask, Exclusion, SearchAttr);
        return;
    }
    TDirectoryChange Change(FBaseDirectory);
    AddFileList(Mask, Exclusion, SearchAttr);
    Change.Restore();
}

void TAbArchive::AddFileList(const std::string& FileMask, const std::string& ExclusionMask,
                             uint16_t SearchAttr) {
    // The directory bit is removed whatever the caller asks, so 0x3F becomes 0x2F; folder entries
    // are governed by soFolderEntries instead.
    const int32_t Attr = SearchAttr & ~faDirectory;
    const bool Recurse = (FStoreOptions & soRecurse) != 0;
    const bool Folders = (FStoreOptions & soFolderEntries) != 0;
    TStringList Excluded;
    if (!ExclusionMask.empty()) CollectFilesMulti(ExclusionMask, Attr, Excluded, Recurse, Folders);
    TStringList Files;
    CollectFilesMulti(FileMask, Attr, Files, Recurse, Folders);
    // The archive must never take in its own file, whatever form the mask had.
    const std::string OwnFile = ExpandFileName(FArchiveName);
    for (int32_t I = 0; I < Files.Count(); ++I) {
        const std::string Candidate = Files.Get(I);
        bool Skip = false;
        // Names are compared as text without regard to case, in the form in which the two searches
        // returned them; they are not expanded to full paths first.
        for (int32_t J = 0; J < Excluded.Count() && !Skip; ++J) Skip = SameText(Excluded.Get(J), Candidate);
        if (Skip || ExpandFileName(Candidate) == OwnFile) continue;
        Add(NewItem(Candidate));
    }
}

void TAbArchive::ExtractFiles(const std::string& FileMask) {
    ExtractFilesExcept(FileMask, "");
}

// A failing item does not end the loop, because ExtractAt reports the failure and returns
// normally. Abort set by OnArchiveProgress does end it, between two items.
void TAbArchive::ExtractFilesExcept(const std::string& FileMask, const std::string& ExclusionMask) {
    RequireValid();
    const int32_t Total = Count();
    if (Total == 0) return;
    bool Abort = false;
    // A save inside the loop may take deleted items out: stop at the list's end.
    for (int32_t I = 0; I < Total && I < Count(); ++I) {
        const TAbArchiveItem* Item = FItemList.Get(I);
        if (Item->MatchesMaskList(FileMask) && !Item->MatchesMaskList(ExclusionMask)) ExtractAt(I, "");
        // Count is read again because a save in ExtractAt may have shortened the list. With 8
        // items, the call after index 1 passes 2 of 8.
        DoArchiveProgress(PercentOf(I + 1, Count()), Abort);
        if (Abort) throw EAbUserAbort();
    }
    DoArchiveProgress(100, Abort);
}

void TAbArchive::ExtractAt(int32_t Index, const std::string& NewName) {
    RequireValid();
    TAbArchiveItem* Item = FItemList.Get(Index);
    // Pending changes are written first, and the index is taken anew because that save may have
    // moved or removed the item.
    Index = SavePendingItem(Item);
    if (Index < 0) return;
    TBusy Busy(*this);
    bool Confirm = true;
    DoConfirmProcessItem(Item, prExtract, Confirm);
    if (!Confirm) return;
    const std::string Name = NewName.empty() ? Item->GetStoredName() : NewName;
    // Lets DoProgress name this item while its data is being unpacked.
    FCurrentItem = Item;
    try {
        ExtractItemAt(Index, Name);
    } catch (...) {
        // Whatever was thrown, an abort from the item's own progress included, is reported as this
        // item's failure and goes no further. It must be captured here, while the exception is
        // still the current one.
        const std::exception_ptr Failure = std::current_exception();
        TAbErrorClass ErrorClass;
        int32_t ErrorCode;
        Classify(Failure, ErrorClass, ErrorCode);
        DoProcessItemFailure(Item, prExtract, ErrorClass, ErrorCode, Failure);
    }
}

// Works out where an item goes and asks before overwriting. Name becomes the full target path if
// the answer is yes and is left unchanged otherwise. The folder opened for the check may be kept
// for TakeTargetFolder, which saves a second walk.
bool TAbArchive::ConfirmOutputPath(const std::string& BaseDirectory, std::string& Name,
                                   TAbExtractOptions Options,
                                   const TAbConfirmOverwriteEvent& ConfirmOverwrite) {
    bool Confirm = true;
    const std::string Stored = ToBackslashes(Name);
    std::string StoredFolder, StoredLeaf;
    SplitRelativeName(Stored, StoredFolder, StoredLeaf);
    // With base "C:\out", the stored name "docs\a.txt" leads to "C:\out\docs\a.txt" under
    // eoRestorePath and to "C:\out\a.txt" without it. ContainedPath is applied either way, because
    // stored names come from the archive.
    const std::string Relative =
        (Options & eoRestorePath) ? ContainedPath(Stored) : ContainedPath(StoredLeaf);
    std::string Target = BaseDirectory;
    if (!Target.empty() && Target.back() != '\\') Target += '\\';
    Target += Relative;
    std::string RelativeFolder, Leaf;
    SplitRelativeName(Relative, RelativeFolder, Leaf);
    // The folders are walked without following links, so a link already in
    // the target cannot lead the item elsewhere.
    FConfirmedFolder.reset();
    auto Folder = OpenTargetFolder(BaseDirectory, RelativeFolder, Options);
    // The question is put just for an existing entry. An empty Leaf, which stands for a folder, is
    // not asked about, and without a handler an existing file counts as confirmed.
    if (!Leaf.empty() && Folder->KindOf(Leaf) != TNoFollowFolder::TEntryKind::None && ConfirmOverwrite) {
        ConfirmOverwrite(Target, Confirm);
    } else {
        // Kept only when no handler ran in between, so the folder is the one
        // a new walk would find.
        FConfirmedFolderKey = TargetFolderKey(BaseDirectory, RelativeFolder, Options);
        FConfirmedFolder = std::move(Folder);
    }
    if (Confirm) Name = Target;
    return Confirm;
}

std::unique_ptr<TNoFollowFolder> TAbArchive::TakeTargetFolder(const std::string& BaseDirectory,
                                                              const std::string& RelativeFolder,
                                                              TAbExtractOptions Options) {
    // The kept folder serves one call: it is moved out even when the key does not match, so a
    // folder left from another item is closed rather than reused later.
    auto Folder = std::move(FConfirmedFolder);
    if (Folder && FConfirmedFolderKey == TargetFolderKey(BaseDirectory, RelativeFolder, Options))
        return Folder;
    return OpenTargetFolder(BaseDirectory, RelativeFolder, Options);
}

// Item merely supplies the name and, if rooted, the disk path; the entry in the list with the same
// stored name is the one that gets freshened.
void TAbArchive::Freshen(TAbArchiveItem& Item) {
    RequireValid();
    const int32_t Index = FindItem(Item);
    if (Index < 0) return;
    if (PathKindOf(Item.DiskName()) == pkRooted) FItemList.Get(Index)->SetDiskName(Item.DiskName());
    FreshenAt(Index);
}

void TAbArchive::FreshenAt(int32_t Index) {
    RequireValid();
    TAbArchiveItem* Item = FItemList.Get(Index);
    if (SavePendingItem(Item) < 0) return;
    TBusy Busy(*this);
    ResolveDiskName(*Item);
    bool Needed = false;
    try {
        Needed = NeedsFreshen(*Item);
    } catch (...) {
        const std::exception_ptr Failure = std::current_exception();
        TAbErrorClass ErrorClass;
        int32_t ErrorCode;
        Classify(Failure, ErrorClass, ErrorCode);
        // Needed is still false here, so an item whose disk file can't be read is reported and its
        // archived data stays as it is.
        DoProcessItemFailure(Item, prFreshen, ErrorClass, ErrorCode, Failure);
    }
    if (!Needed) return;
    bool Confirm = true;
    DoConfirmProcessItem(Item, prFreshen, Confirm);
    if (!Confirm) return;
    Item->SetAction(iaFreshen);
    FIsDirty = true;
    if (FAutoSave) Save();
}

// Decides which disk file supplies an item's new data. With soRecurse, a bare name is searched for
// below the base directory, the first match wins, and no match clears the disk name. Otherwise the
// base directory takes precedence even over a rooted disk name: "C:\data" and "docs\a.txt" give
// "C:\data\docs\a.txt".
void TAbArchive::ResolveDiskName(TAbArchiveItem& Item) {
    const std::string Stored = Item.GetStoredName();
    if ((FStoreOptions & soRecurse) && PathKindOf(Stored) == pkBareName) {
        TStringList Files;
        TDirectoryChange Change(FBaseDirectory);
        CollectFiles(Stored, ResolveAttributes, Files, true);
        Change.Restore();
        Item.SetDiskName(Files.Count() == 0
                             ? std::string()
                             : ToBackslashes(AddTrailingBackslash(FBaseDirectory) + Files.Get(0)));
        return;
    }
    std::string Name;
    if (!FBaseDirectory.empty())
        Name = AddTrailingBackslash(FBaseDirectory) + Stored;
    else if (PathKindOf(Item.DiskName()) == pkRooted)
        Name = Item.DiskName();
    else
        Name = Stored;
    Item.SetDiskName(ToBackslashes(Name));
}

bool TAbArchive::NeedsFreshen(const TAbArchiveItem& Item) {
    // The disk name may be relative, so it is opened from the base directory.
    TDirectoryChange Change(FBaseDirectory);
    bool Result;
    {
        TFileStream File(Item.DiskName(), fmOpenRead | fmShareDenyWrite);
        const uint32_t DateTime = FileDosDateTime(File);
        const int64_t Size = File.Size();
        // The high word is the DOS date and the low word the time: 0x58A16000 splits into 0x58A1
        // and 0x6000. Any difference counts, so an older file on disk also triggers a freshen. DOS
        // times step by two seconds, so a same-size change within one step goes unnoticed.
        Result = (DateTime >> 16) != Item.GetModDate() || (DateTime & 0xFFFF) != Item.GetModTime() ||
                 Size != Item.GetUncompressedSize();
    }
    Change.Restore();
    return Result;
}

void TAbArchive::Replace(TAbArchiveItem& Item) {
    RequireValid();
    const int32_t Index = FindItem(Item);
    if (Index < 0) return;
    // An item read from the archive file names no disk file yet: its new data
    // is the file that was found, not its stored name taken from the current
    // folder, which is another file or none once the name had a root or "..".
    TAbArchiveItem* Listed = FItemList.Get(Index);
    if (PathKindOf(Listed->DiskName()) != pkRooted && PathKindOf(Item.DiskName()) == pkRooted)
        Listed->SetDiskName(Item.DiskName());
    ReplaceAt(Index);
}

// Unlike FreshenAt, this does not compare dates or sizes: once confirmed, the item is marked for
// replacement even if the file is unchanged.
void TAbArchive::ReplaceAt(int32_t Index) {
    RequireValid();
    TAbArchiveItem* Item = FItemList.Get(Index);
    if (SavePendingItem(Item) < 0) return;
    TBusy Busy(*this);
    ResolveDiskName(*Item);
    bool Confirm = true;
    DoConfirmProcessItem(Item, prReplace, Confirm);
    if (!Confirm) return;
    Item->SetAction(iaReplace);
    FIsDirty = true;
    if (FAutoSave) Save();
}

// Item must belong to this archive's list; for any other, SavePendingItem gives a negative index
// and nothing is renamed. Moving an active item to the name it already has is reported as a
// duplicate.
void TAbArchive::Move(TAbArchiveItem& Item, const std::string& NewStoredPath) {
    RequireValid();
    const std::string NewName = MakeStoredName(NewStoredPath);
    if (FItemList.IsActiveName(NewName)) {
        DoProcessItemFailure(&Item, prMove, errArchive, DuplicateNameCode,
                             std::make_exception_ptr(EAbDuplicateName()));
        return;
    }
    if (SavePendingItem(&Item) < 0) return;
    TBusy Busy(*this);
    bool Confirm = true;
    DoConfirmProcessItem(&Item, prMove, Confirm);
    if (!Confirm) return;
    // Renaming goes through the list, which is what looks items up by stored name. It follows the
    // confirmation, so the handler and the log still see the old name.
    FItemList.Rename(Item, NewName);
    Item.SetAction(iaMove);
    FIsDirty = true;
    if (FAutoSave) Save();
}

// The format-independent archive: an item list over one archive file or
// stream, the rules that turn disk files into stored names and stored names
// into disk files, and the operations its owner drives (load, add, extract,
// freshen, replace, move, save). Changes are kept as pending actions on the
// items and written all at once by Save; formats implement the abstract
// operations. Every busy stretch is bracketed by Lock/Unlock on every path,
// and the operations that change the process's current directory restore it
// on every path. A failure event handler may raise: the operation it reports
// on then ends with that failure, and a save leaves the archive as it was.
#pragma once

#include "archive/ArchiveList.h"
#include "archive/ArchiveTypes.h"
#include "platform/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TAbPadLock;
class TAbSpanStream;
class TNoFollowFolder;

class TAbArchive : public TObject {
public:
    // The archive on a file, opened as a span stream; the name must be a full path.
    // With fmCreate nothing is opened or created: the archive starts empty and
    // its file first appears when a save puts it in place.
    TAbArchive(const std::string& FileName, uint16_t Mode);
    // The archive on a stream that the caller keeps owning.
    TAbArchive(TStream* Stream, const std::string& ArchiveName);
    // Frees the items, the list, the lock, an owned stream and the log. Does not save.
    ~TAbArchive() override;
    TAbArchive(const TAbArchive&) = delete;
    TAbArchive& operator=(const TAbArchive&) = delete;

    void AddFiles(const std::string& FileMask, uint16_t SearchAttr);
    void AddFilesExcept(const std::string& FileMask, const std::string& ExclusionMask, uint16_t SearchAttr);
    void ExtractFiles(const std::string& FileMask);
    void ExtractFilesExcept(const std::string& FileMask, const std::string& ExclusionMask);
    // Extracts one item; an empty new name means its stored name.
    void ExtractAt(int32_t Index, const std::string& NewName);
    int32_t FindItem(const TAbArchiveItem& Item) const;
    void Freshen(TAbArchiveItem& Item);
    void FreshenAt(int32_t Index);
    void Replace(TAbArchiveItem& Item);
    void ReplaceAt(int32_t Index);
    int32_t Count() const;
    // The target file of an extraction: BaseDirectory plus the name (or its last
    // component), its folder checked or created; asks ConfirmOverwrite when the
    // target exists. Name becomes the target when confirmed.
    bool ConfirmOutputPath(const std::string& BaseDirectory, std::string& Name, TAbExtractOptions Options,
                           const TAbConfirmOverwriteEvent& ConfirmOverwrite);
    // The target folder of an extraction: the one ConfirmOutputPath has just
    // opened for a new file when it is the folder asked for (handed over once,
    // so a folder is walked once per item), else opened now.
    std::unique_ptr<TNoFollowFolder> TakeTargetFolder(const std::string& BaseDirectory,
                                                      const std::string& RelativeFolder,
                                                      TAbExtractOptions Options);
    // EAbNoArchive when the archive is invalid.
    void RequireValid() const;
    void Lock();
    void Unlock();
    // Saves when the item has a pending action.
    void SaveIfPending(const TAbArchiveItem& Item);

    // Abstract operations of a format.
    virtual std::unique_ptr<TAbArchiveItem> NewItem(const std::string& FileName) = 0;
    virtual void ExtractItemAt(int32_t Index, const std::string& NewName) = 0;
    virtual void ExtractItemAtToStream(int32_t Index, TStream& OutStream) = 0;
    virtual void LoadArchive() = 0;
    virtual void SaveArchive() = 0;
    virtual void VerifyItemAt(int32_t Index) = 0;

    // Event raisers; each presets the answer, then calls the slot when it is set.
    // Failure is the exception behind the failure (see TAbArchiveItemFailureEvent).
    virtual void DoProcessItemFailure(TAbArchiveItem* Item, TAbProcessType ProcessType,
                                      TAbErrorClass ErrorClass, int32_t ErrorCode,
                                      std::exception_ptr Failure);
    virtual void DoArchiveSaveProgress(uint8_t Progress, bool& Abort);
    // Writes one added item into a new image through Write; when that fails
    // (a user abort excepted) the item's bytes are cut from Image, the item is
    // marked for deletion and reported as an add failure, and the save goes on.
    void WriteItemOrDrop(TAbArchiveItem& Item, TStream& Image, const std::function<void()>& Write);
    virtual void DoArchiveProgress(uint8_t Progress, bool& Abort);
    virtual void DoArchiveItemProgress(TAbArchiveItem* Item, uint8_t Progress, bool& Abort);
    // Confirm preset true; a confirmed operation is logged when logging is on.
    virtual void DoConfirmProcessItem(TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm);
    virtual void DoConfirmSave(bool& Confirm);
    virtual void DoLoad();
    // Item progress about CurrentItem.
    virtual void DoProgress(uint8_t Progress, bool& Abort);
    virtual void DoSave();
    virtual std::string MakeStoredName(const std::string& FileName);
    virtual int32_t GetSpanningThreshold() const { return FSpanningThreshold; }
    virtual void SetSpanningThreshold(int32_t Value) { FSpanningThreshold = Value; }
    // Takes the item over: it enters the list or is released before returning.
    virtual void Add(std::unique_ptr<TAbArchiveItem> Item);
    virtual void Load();
    virtual void Move(TAbArchiveItem& Item, const std::string& NewStoredPath);
    // Writes only when dirty or when the archive holds no item.
    virtual void Save();
    // EAbAbortProgress when the item progress handler asks to abort.
    virtual void CheckProgress(uint8_t Progress);
    // The progress step handed to the coders.
    virtual void CheckCoderProgress(uint8_t Progress);
    // Sender is the span stream that needs another span; not supported here.
    virtual void DoSpanImageRequest(TObject* Sender, int32_t ImageNumber, std::string& ImageName,
                                    bool& Abort);

    TStream* Stream() const { return FStream; }
    TAbArchiveStatus Status() const { return FStatus; }
    void SetStatus(TAbArchiveStatus Value) { FStatus = Value; }
    const std::string& ArchiveName() const { return FArchiveName; }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool Value) { FAutoSave = Value; }
    const std::string& BaseDirectory() const { return FBaseDirectory; }
    // Drops a final "\" (not from a drive root); EAbNoSuchDirectory when missing.
    void SetBaseDirectory(const std::string& Value);
    TAbArchiveItem* CurrentItem() const { return FCurrentItem; }
    void SetCurrentItem(TAbArchiveItem* Value) { FCurrentItem = Value; }
    bool DOSMode() const { return FDOSMode; }
    void SetDOSMode(bool Value) { FDOSMode = Value; }
    TAbExtractOptions ExtractOptions() const { return FExtractOptions; }
    void SetExtractOptions(TAbExtractOptions Value) { FExtractOptions = Value; }
    TStream* InStream() const { return FInStream; }
    void SetInStream(TStream* Value) { FInStream = Value; }
    bool IsDirty() const { return FIsDirty; }
    void SetIsDirty(bool Value) { FIsDirty = Value; }
    TAbArchiveList& ItemList() { return FItemList; }
    const TAbArchiveList& ItemList() const { return FItemList; }
    const std::string& LogFile() const { return FLogFile; }
    void SetLogFile(const std::string& Value) { FLogFile = Value; }
    bool Logging() const { return FLogging; }
    // Closes an open log; when turned on with a log file named, starts a new one.
    void SetLogging(bool Value);
    uint16_t Mode() const { return FMode; }
    bool OwnsStream() const { return FOwnsStream; }
    bool IsSpanned() const { return FIsSpanned; }
    void SetIsSpanned(bool Value) { FIsSpanned = Value; }
    TAbStoreOptions StoreOptions() const { return FStoreOptions; }
    void SetStoreOptions(TAbStoreOptions Value) { FStoreOptions = Value; }
    const std::string& TempDirectory() const { return FTempDirectory; }
    void SetTempDirectory(const std::string& Value) { FTempDirectory = Value; }

    TAbArchiveItemFailureEvent OnProcessItemFailure;
    TAbArchiveProgressEvent OnArchiveProgress;
    TAbArchiveProgressEvent OnArchiveSaveProgress;
    TAbArchiveItemProgressEvent OnArchiveItemProgress;
    TAbArchiveItemConfirmEvent OnConfirmProcessItem;
    TAbConfirmOverwriteEvent OnConfirmOverwrite;
    TAbArchiveConfirmEvent OnConfirmSave;
    TAbArchiveEvent OnLoad;
    TAbProgressEvent OnProgress;
    TAbRequestImageEvent OnRequestImage;
    TAbArchiveEvent OnSave;

protected:
    // Makes NewStream the archive's own stream, releasing an owned one first.
    void ReplaceStream(std::unique_ptr<TStream> NewStream);
    // Sends the span stream's image requests and write progress to this archive.
    void InstallSpanCallbacks(TAbSpanStream& Span);
    // The store options applied to FileName. A name that is a lone backslash
    // loses it unless KeepLoneBackslash (zip stores it as the root folder).
    std::string StoredNameOf(const std::string& FileName, bool KeepLoneBackslash) const;

private:
    void Initialize();
    void WriteLogEntry(const std::string& Name, int32_t TextCode);
    void AddFileList(const std::string& FileMask, const std::string& ExclusionMask, uint16_t SearchAttr);
    int32_t SavePendingItem(TAbArchiveItem* Item);
    void ResolveDiskName(TAbArchiveItem& Item);
    bool NeedsFreshen(const TAbArchiveItem& Item);

    TStream* FStream = nullptr;
    std::unique_ptr<TStream> FOwnedStream;
    TAbArchiveStatus FStatus = asInvalid;
    std::string FArchiveName;
    bool FAutoSave = false;
    std::string FBaseDirectory;
    TAbArchiveItem* FCurrentItem = nullptr;
    bool FDOSMode = false;
    TAbExtractOptions FExtractOptions = 0;
    TStream* FInStream = nullptr;
    bool FIsDirty = false;
    int32_t FSpanningThreshold = 0;
    TAbArchiveList FItemList;
    std::string FLogFile;
    bool FLogging = false;
    std::unique_ptr<TStream> FLogStream;
    uint16_t FMode = 0;
    bool FOwnsStream = false;
    std::unique_ptr<TAbPadLock> FPadLock;
    bool FIsSpanned = false;
    TAbStoreOptions FStoreOptions = 0;
    std::string FTempDirectory;
    std::unique_ptr<TNoFollowFolder> FConfirmedFolder;
    std::string FConfirmedFolderKey;
};

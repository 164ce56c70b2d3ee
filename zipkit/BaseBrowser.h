// The browser level of the zip kit: it owns the one open archive, keeps a
// copy of every archive setting and event handler, applies them to each
// archive it opens (InitArchive) and passes later changes on to the open
// archive at once. The archive's events come back through the Do operations,
// which drive the optional meters and call the owner's handlers with the
// component, not the archive, as Sender.
#pragma once

#include "archive/ArchiveTypes.h"
#include "zipkit/ArchiveKind.h"
#include "zipkit/BaseComponent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TAbArchive;
class TAbArchiveItem;

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TAbBaseBrowser : public TAbBaseComponent {
public:
    explicit TAbBaseBrowser(TAbBaseComponent* Owner = nullptr);
    // Releases the open archive without saving it.
    ~TAbBaseBrowser() override;

    // Saves and closes the open archive, then opens or creates the named one
    // (of the kind DetectArchiveKind finds).
    const std::string& FileName() const { return FFileName; }
    virtual void SetFileName(const std::string& Value);
    // Closes the open archive through FileName (so it is saved first).
    void CloseArchive();
    // As SetFileName, but a missing file whose extension names no kind is
    // created as an archive of NewKind.
    void OpenOrCreate(const std::string& Value, TAbArchiveType NewKind);
    // Closes the open archive as SetFileName does, then opens the existing
    // file Value as an archive of Kind (of the kind DetectArchiveKind finds
    // when Kind is akUnknown); never creates one: a missing file raises
    // EAbFileNotFound, a file of no known kind EAbUnhandledType. The kit
    // never saves an archive opened ReadOnly: closing it releases it as it is.
    void OpenExisting(const std::string& Value, bool ReadOnly, TAbArchiveType Kind = akUnknown);
    // The item at Index of the open archive; only while one is open.
    virtual TAbArchiveItem* GetItem(int32_t Index);
    // The number of items of the open archive; only while one is open.
    int32_t Count() const;

    // The open archive (none when closed) and the kind it was detected as.
    TAbArchive* Archive() const { return FArchive.get(); }
    TAbArchiveType ArchiveType() const { return FArchiveType; }

    const std::string& BaseDirectory() const { return FBaseDirectory; }
    void SetBaseDirectory(const std::string& Value);
    const std::string& LogFile() const { return FLogFile; }
    // Also turns Logging on for a name and off for an empty one.
    void SetLogFile(const std::string& Value);
    bool Logging() const { return FLogging; }
    void SetLogging(bool Value);
    int32_t SpanningThreshold() const { return FSpanningThreshold; }
    void SetSpanningThreshold(int32_t Value);
    const std::string& TempDirectory() const { return FTempDirectory; }
    void SetTempDirectory(const std::string& Value);
    TAbMeterLink* ItemProgressMeter() const { return FItemProgressMeter; }
    void SetItemProgressMeter(TAbMeterLink* Value) { SetMeter(FItemProgressMeter, Value); }
    TAbMeterLink* ArchiveProgressMeter() const { return FArchiveProgressMeter; }
    void SetArchiveProgressMeter(TAbMeterLink* Value) { SetMeter(FArchiveProgressMeter, Value); }
    const TAbRequestImageEvent& OnRequestImage() const { return FOnRequestImage; }
    // Also handed to the open archive at once.
    virtual void SetOnRequestImage(const TAbRequestImageEvent& Value);

    TAbArchiveProgressEvent OnArchiveProgress;
    TAbArchiveItemProgressEvent OnArchiveItemProgress;
    TNotifyEvent OnChange;
    TAbArchiveItemConfirmEvent OnConfirmProcessItem;
    TAbArchiveEvent OnLoad;
    TAbArchiveItemFailureEvent OnProcessItemFailure;

    // DoChange once the owner has set the properties.
    void Loaded() override;

    virtual void ResetMeters();
    virtual void DoArchiveItemProgress(TObject* Sender, TAbArchiveItem* Item, uint8_t Progress, bool& Abort);
    virtual void DoArchiveProgress(TObject* Sender, uint8_t Progress, bool& Abort);
    virtual void DoChange();
    virtual void DoConfirmProcessItem(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                      bool& Confirm);
    virtual void DoLoad(TObject* Sender);
    virtual void DoProcessItemFailure(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                      TAbErrorClass ErrorClass, int32_t ErrorCode,
                                      std::exception_ptr Failure);

protected:
    // Applies the settings to a newly created archive.
    virtual void InitArchive();
    // A new archive object on a missing file of the given kind; a browser
    // cannot create archives.
    virtual std::unique_ptr<TAbArchive> CreateArchive(const std::string& FileName, TAbArchiveType Kind);
    // Whether the open archive is a zip archive (the zip levels apply only then).
    bool IsZipOpen() const;
    void Notification(TAbBaseComponent* Destroyed) override;
    // Stores a meter reference and asks to be told when the meter goes.
    void SetMeter(TAbMeterLink*& Meter, TAbMeterLink* Value);

    // The open archive; EAbNoArchive when none is.
    TAbArchive& OpenArchiveRef() const;

    std::unique_ptr<TAbArchive> FArchive;

private:
    // Saves (unless read-only) and releases the open archive.
    void ReleaseArchive();
    // Opens FileName, or creates an archive of NewKind (or of the kind its
    // extension names) when the file is missing (an error finding out is
    // raised, never taken for absence).
    void OpenFileOrCreate(const std::string& FileName, TAbArchiveType NewKind);
    // Opens the existing file FileName, read-only, as an archive of Kind and
    // loads it; never creates anything.
    void OpenArchive(const std::string& FileName, TAbArchiveType Kind);

    // InitArchive; an archive it fails on is released and the failure passed on.
    void InitOrClose();
    // Applies BaseDirectory to the open archive and keeps the archive's result.
    void ApplyBaseDirectory();

    TAbArchiveType FArchiveType = akUnknown;
    bool FReadOnly = false;
    std::string FFileName;
    std::string FBaseDirectory;
    std::string FLogFile;
    bool FLogging = false;
    int32_t FSpanningThreshold = 0;
    std::string FTempDirectory;
    TAbMeterLink* FItemProgressMeter = nullptr;
    TAbMeterLink* FArchiveProgressMeter = nullptr;
    TAbRequestImageEvent FOnRequestImage;
};

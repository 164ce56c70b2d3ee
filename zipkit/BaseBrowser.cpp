// Opening, closing and configuring the browser's archive. The archive's
// events are wired to the component's Do operations through small lambdas,
// so every handler sees the component as Sender. An existing archive is
// opened read-only whatever its kind (a save writes a new file and puts it in
// place); an archive is new only when its file is certainly absent, and a new
// archive leaves nothing on disk until it is saved. An archive opened to be
// only read is never saved, so closing it cannot write to it.
#include "zipkit/BaseBrowser.h"

#include "archive/Archive.h"
#include "archive/Errors.h"
#include "gzip/GzipArchive.h"
#include "platform/FileSystem.h"
#include "tar/TarArchive.h"
#include "zip/ZipArchive.h"

#include <utility>

TAbBaseBrowser::TAbBaseBrowser(TAbBaseComponent* Owner) : TAbBaseComponent(Owner) {}

TAbBaseBrowser::~TAbBaseBrowser() = default;

void TAbBaseBrowser::SetFileName(const std::string& Value) {
    OpenOrCreate(Value, akUnknown);
}

void TAbBaseBrowser::OpenOrCreate(const std::string& Value, TAbArchiveType NewKind) {
    FFileName = Value;
    ReleaseArchive();
    if (!Value.empty()) OpenFileOrCreate(Value, NewKind);
    DoChange();
}

void TAbBaseBrowser::OpenExisting(const std::string& Value, bool ReadOnly, TAbArchiveType Kind) {
    FFileName.clear();
    ReleaseArchive();
    if (!FileExists(Value)) throw EAbFileNotFound();
    OpenArchive(Value, Kind == akUnknown ? DetectArchiveKind(Value) : Kind);
    FFileName = Value;
    FReadOnly = ReadOnly;
    DoChange();
}

void TAbBaseBrowser::ReleaseArchive() {
    const bool ReadOnly = std::exchange(FReadOnly, false);
    if (!FArchive) return;
    if (!ReadOnly) FArchive->Save();
    FArchive.reset();
}

void TAbBaseBrowser::OpenFileOrCreate(const std::string& FileName, TAbArchiveType NewKind) {
    if (FileExists(FileName)) {
        OpenArchive(FileName, DetectArchiveKind(FileName));
    } else {
        TAbArchiveType Kind = KindOfExtension(FileName);
        if (Kind == akUnknown) Kind = NewKind;
        FArchive = CreateArchive(FileName, Kind);
        FArchiveType = Kind;
        InitOrClose();
    }
}

void TAbBaseBrowser::OpenArchive(const std::string& FileName, TAbArchiveType Kind) {
    switch (Kind) {
    case akZip:
    case akSpannedZip:
    case akSelfExtractingZip:
        FArchive = std::make_unique<TAbZipArchive>(FileName, fmOpenRead | fmShareDenyNone);
        break;
    case akTar:
        FArchive = std::make_unique<TAbTarArchive>(FileName, fmOpenRead | fmShareDenyNone);
        break;
    case akGzip:
    case akGzippedTar: {
        auto Gzip = std::make_unique<TAbGzipArchive>(FileName, fmOpenRead | fmShareDenyNone);
        Gzip->SetIsGzippedTar(Kind == akGzippedTar);
        FArchive = std::move(Gzip);
        break;
    }
    default:
        throw EAbUnhandledType();
    }
    FArchiveType = Kind;
    InitOrClose();
    try {
        FArchive->Load();
    } catch (...) {
        // An archive that did not load is not kept open: closing it would save
        // its partial item list over the file.
        FArchive.reset();
        throw;
    }
}

void TAbBaseBrowser::InitOrClose() {
    try {
        InitArchive();
    } catch (...) {
        // Kept open, the archive would be saved empty over the file when closed.
        FArchive.reset();
        FArchiveType = akUnknown;
        throw;
    }
}

std::unique_ptr<TAbArchive> TAbBaseBrowser::CreateArchive(const std::string&, TAbArchiveType) {
    throw EAbFileNotFound();
}

void TAbBaseBrowser::CloseArchive() {
    if (!FFileName.empty()) SetFileName("");
}

TAbArchive& TAbBaseBrowser::OpenArchiveRef() const {
    if (!FArchive) throw EAbNoArchive();
    return *FArchive;
}

TAbArchiveItem* TAbBaseBrowser::GetItem(int32_t Index) {
    return OpenArchiveRef().ItemList().Get(Index);
}

int32_t TAbBaseBrowser::Count() const {
    return OpenArchiveRef().Count();
}

bool TAbBaseBrowser::IsZipOpen() const {
    return dynamic_cast<TAbZipArchive*>(FArchive.get()) != nullptr;
}

void TAbBaseBrowser::InitArchive() {
    ResetMeters();
    FArchive->SetSpanningThreshold(FSpanningThreshold);
    FArchive->SetLogFile(FLogFile);
    FArchive->SetLogging(FLogging);
    FArchive->SetTempDirectory(FTempDirectory);
    ApplyBaseDirectory();
    FArchive->OnArchiveProgress = [this](TObject* Sender, uint8_t Progress, bool& Abort) {
        DoArchiveProgress(Sender, Progress, Abort);
    };
    FArchive->OnArchiveItemProgress = [this](TObject* Sender, TAbArchiveItem* Item, uint8_t Progress,
                                             bool& Abort) {
        DoArchiveItemProgress(Sender, Item, Progress, Abort);
    };
    FArchive->OnConfirmProcessItem = [this](TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                            bool& Confirm) {
        DoConfirmProcessItem(Sender, Item, ProcessType, Confirm);
    };
    FArchive->OnLoad = [this](TObject* Sender) { DoLoad(Sender); };
    FArchive->OnProcessItemFailure = [this](TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                            TAbErrorClass ErrorClass, int32_t ErrorCode,
                                            std::exception_ptr Failure) {
        DoProcessItemFailure(Sender, Item, ProcessType, ErrorClass, ErrorCode, Failure);
    };
    FArchive->OnRequestImage = FOnRequestImage;
}

void TAbBaseBrowser::ApplyBaseDirectory() {
    FArchive->SetBaseDirectory(FBaseDirectory);
    FBaseDirectory = FArchive->BaseDirectory();
}

void TAbBaseBrowser::SetBaseDirectory(const std::string& Value) {
    if (!FArchive) {
        FBaseDirectory = Value;
        return;
    }
    // The component keeps its value when the archive refuses the new one.
    FArchive->SetBaseDirectory(Value);
    FBaseDirectory = FArchive->BaseDirectory();
}

void TAbBaseBrowser::SetLogFile(const std::string& Value) {
    FLogFile = Value;
    if (FArchive) FArchive->SetLogFile(Value);
    SetLogging(!Value.empty());
}

void TAbBaseBrowser::SetLogging(bool Value) {
    FLogging = Value;
    if (FArchive) FArchive->SetLogging(Value);
}

void TAbBaseBrowser::SetSpanningThreshold(int32_t Value) {
    FSpanningThreshold = Value;
    if (FArchive) FArchive->SetSpanningThreshold(Value);
}

void TAbBaseBrowser::SetTempDirectory(const std::string& Value) {
    FTempDirectory = Value;
    if (FArchive) FArchive->SetTempDirectory(Value);
}

void TAbBaseBrowser::SetOnRequestImage(const TAbRequestImageEvent& Value) {
    FOnRequestImage = Value;
    if (FArchive) FArchive->OnRequestImage = Value;
}

void TAbBaseBrowser::SetMeter(TAbMeterLink*& Meter, TAbMeterLink* Value) {
    Meter = Value;
    FreeNotification(Value);
}

void TAbBaseBrowser::Notification(TAbBaseComponent* Destroyed) {
    if (Destroyed == FItemProgressMeter) FItemProgressMeter = nullptr;
    if (Destroyed == FArchiveProgressMeter) FArchiveProgressMeter = nullptr;
}

void TAbBaseBrowser::Loaded() {
    DoChange();
}

void TAbBaseBrowser::ResetMeters() {
    if (FArchiveProgressMeter) FArchiveProgressMeter->ResetMeter();
    if (FItemProgressMeter) FItemProgressMeter->ResetMeter();
}

void TAbBaseBrowser::DoArchiveItemProgress(TObject*, TAbArchiveItem* Item, uint8_t Progress, bool& Abort) {
    Abort = false;
    if (FItemProgressMeter) FItemProgressMeter->ShowProgress(Progress);
    if (OnArchiveItemProgress) OnArchiveItemProgress(this, Item, Progress, Abort);
}

void TAbBaseBrowser::DoArchiveProgress(TObject*, uint8_t Progress, bool& Abort) {
    Abort = false;
    if (FArchiveProgressMeter) FArchiveProgressMeter->ShowProgress(Progress);
    if (OnArchiveProgress) OnArchiveProgress(this, Progress, Abort);
}

void TAbBaseBrowser::DoChange() {
    if (OnChange) OnChange(this);
}

void TAbBaseBrowser::DoConfirmProcessItem(TObject*, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                          bool& Confirm) {
    Confirm = true;
    if (FItemProgressMeter) FItemProgressMeter->ResetMeter();
    if (OnConfirmProcessItem) OnConfirmProcessItem(this, Item, ProcessType, Confirm);
}

void TAbBaseBrowser::DoLoad(TObject*) {
    if (OnLoad) OnLoad(this);
}

void TAbBaseBrowser::DoProcessItemFailure(TObject*, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                          TAbErrorClass ErrorClass, int32_t ErrorCode,
                                          std::exception_ptr Failure) {
    if (OnProcessItemFailure) OnProcessItemFailure(this, Item, ProcessType, ErrorClass, ErrorCode, Failure);
}

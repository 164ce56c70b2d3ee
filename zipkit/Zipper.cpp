// Adding, saving settings and the creation of new archives.
#include "zipkit/Zipper.h"

#include "archive/Archive.h"
#include "archive/ArchiveItem.h"
#include "archive/Errors.h"
#include "archive/PathText.h"
#include "gzip/GzipArchive.h"
#include "platform/FileSystem.h"
#include "tar/TarArchive.h"
#include "zip/ZipCompress.h"

TAbCustomZipper::TAbCustomZipper(TAbBaseComponent* Owner) : TAbCustomZipBrowser(Owner) {}

// Makes the archive object for a missing file, choosing its class by Kind. The new object belongs
// to the caller.
std::unique_ptr<TAbArchive> TAbCustomZipper::CreateArchive(const std::string& FileName, TAbArchiveType Kind) {
    switch (Kind) {
    case akZip:
        return std::make_unique<TAbZipArchive>(FileName, fmCreate);
    case akTar:
        return std::make_unique<TAbTarArchive>(FileName, fmCreate);
    case akGzip:
    // Both gzip kinds share one class and differ only in the flag: akGzippedTar sets it to true,
    // akGzip to false.
    case akGzippedTar: {
        auto Gzip = std::make_unique<TAbGzipArchive>(FileName, fmCreate);
        Gzip->SetIsGzippedTar(Kind == akGzippedTar);
        return Gzip;
    }
    default:
        // Kinds without a class here, akUnknown among them, are refused instead of falling back to
        // a default format.
        throw EAbUnhandledType();
    }
}

void TAbCustomZipper::InitArchive() {
    // The inherited level runs first, so the password and disk requests are in place before the
    // saving settings are added.
    TAbCustomZipBrowser::InitArchive();
    if (!IsZipOpen()) return;
    auto* Zip = OpenZipArchive();
    Zip->SetAutoSave(FAutoSave);
    Zip->SetCompressionMethodToUse(FCompressionMethodToUse);
    Zip->SetEncryptionMethod(FEncryptionMethod);
    Zip->SetDeflationOption(FDeflationOption);
    Zip->SetDOSMode(FDOSMode);
    Zip->SetStoreOptions(FStoreOptions);
    // The archive's events are routed through this component's Do methods, which replace the
    // archive by the component as Sender.
    Zip->OnArchiveSaveProgress = [this](TObject* Sender, uint8_t Progress, bool& Abort) {
        DoArchiveSaveProgress(Sender, Progress, Abort);
    };
    Zip->OnConfirmSave = [this](TObject* Sender, bool& Confirm) { DoConfirmSave(Sender, Confirm); };
    Zip->OnSave = [this](TObject* Sender) { DoSave(Sender); };
    Zip->OnRequestBlankDisk = OnRequestBlankDisk();
    // The archive calls these hooks to compress: one for items read from disk files, the other for
    // items supplied as a stream.
    Zip->InsertHook = CompressFileItem;
    Zip->InsertFromStreamHook = CompressStreamItem;
}

void TAbCustomZipper::AddFiles(const std::string& FileMask, uint16_t SearchAttr) {
    if (!FArchive) throw EAbNoArchive();
    FArchive->AddFiles(FileMask, SearchAttr);
    // Reached only when adding succeeds; an exception from AddFiles skips the change notice.
    DoChange();
}

void TAbCustomZipper::AddFileList(const std::vector<std::string>& FileNames) {
    TAbArchive& Archive = OpenArchiveRef();
    // The archive's name is expanded like the item names below, so that the comparison is between
    // two full paths.
    const std::string OwnFile = ExpandFileName(Archive.ArchiveName());
    // Relative names are expanded from the base directory, as AddFiles
    // searches from there; the stored name keeps the name as given.
    const std::string Base =
        Archive.BaseDirectory().empty() ? "" : AddTrailingBackslash(Archive.BaseDirectory());
    for (const std::string& Name : FileNames) {
        // A rooted name ignores the base directory. With base C:\in, the name a.txt becomes
        // C:\in\a.txt, while D:\b.txt stays as it is.
        const bool Rooted = PathKindOf(Name) == pkRooted;
        const std::string Full = Rooted || Base.empty() ? ExpandFileName(Name) : ExpandFileName(Base + Name);
        if (Full == OwnFile) continue;
        // The item carries two names: the given one, from which NewItem makes the stored name, and
        // the full path, from which the data is read.
        std::unique_ptr<TAbArchiveItem> Item = Archive.NewItem(Name);
        Item->SetDiskName(Full);
        // The archive takes ownership, so Item must not be used after this.
        Archive.Add(std::move(Item));
    }
    // One notice is given for the whole list, even when it is empty or every name was skipped.
    DoChange();
}

void TAbCustomZipper::ReplaceItem(TAbArchiveItem& Item) {
    OpenArchiveRef().Replace(Item);
}

void TAbCustomZipper::DeleteAt(int32_t Index) {
    TAbArchive& Archive = OpenArchiveRef();
    // The item is only marked, not taken out of the list here, so the indexes of the others do not
    // shift: deleting 2 and then 3 hits the items first seen at 2 and 3.
    Archive.ItemList().Get(Index)->SetAction(iaDelete);
    // The archive's Save acts only on a changed or empty archive, so without this flag the mark
    // could go unsaved.
    Archive.SetIsDirty(true);
}

void TAbCustomZipper::Save() {
    OpenArchiveRef().Save();
}

void TAbCustomZipper::SetZipfileComment(const std::string& Value) {
    // OpenZipArchive returns null when nothing is open, so this check keeps the next line from
    // using a null pointer. An open archive of another kind raises EInvalidCast there.
    if (!FArchive) throw EAbNoArchive();
    // The comment goes to the open archive alone; no copy is kept for archives opened later.
    OpenZipArchive()->SetArchiveComment(Value);
}

void TAbCustomZipper::SetAutoSave(bool Value) {
    FAutoSave = Value;
    // Auto-save, DOS mode and the store options are handed to an open archive of any kind, while
    // the compression and encryption setters accept only a zip archive.
    if (FArchive) FArchive->SetAutoSave(Value);
}

void TAbCustomZipper::SetCompressionMethodToUse(TAbZipSupportedMethod Value) {
    FCompressionMethodToUse = Value;
    if (auto* Zip = OpenZipArchive()) Zip->SetCompressionMethodToUse(Value);
}

void TAbCustomZipper::SetEncryptionMethod(TAbZipEncryptionMethod Value) {
    FEncryptionMethod = Value;
    if (auto* Zip = OpenZipArchive()) Zip->SetEncryptionMethod(Value);
}

void TAbCustomZipper::SetDeflationOption(TAbZipDeflationOption Value) {
    FDeflationOption = Value;
    if (auto* Zip = OpenZipArchive()) Zip->SetDeflationOption(Value);
}

void TAbCustomZipper::SetDOSMode(bool Value) {
    FDOSMode = Value;
    if (FArchive) FArchive->SetDOSMode(Value);
}

void TAbCustomZipper::SetStoreOptions(TAbStoreOptions Value) {
    FStoreOptions = Value;
    if (FArchive) FArchive->SetStoreOptions(Value);
}

void TAbCustomZipper::Notification(TAbBaseComponent* Destroyed) {
    TAbCustomZipBrowser::Notification(Destroyed);
    // The meter is referenced, not owned; clearing the pointer keeps later progress events from
    // calling a destroyed object.
    if (Destroyed == FArchiveSaveProgressMeter) FArchiveSaveProgressMeter = nullptr;
}

void TAbCustomZipper::ResetMeters() {
    TAbCustomZipBrowser::ResetMeters();
    if (FArchiveSaveProgressMeter) FArchiveSaveProgressMeter->ResetMeter();
}

void TAbCustomZipper::DoConfirmSave(TObject*, bool& Confirm) {
    // Saving goes ahead unless a handler clears Confirm.
    Confirm = true;
    if (OnConfirmSave) OnConfirmSave(this, Confirm);
}

void TAbCustomZipper::DoSave(TObject*) {
    if (OnSave) OnSave(this);
}

void TAbCustomZipper::DoArchiveSaveProgress(TObject*, uint8_t Progress, bool& Abort) {
    // Abort is cleared first, so only the handler can stop the save; the meter is updated before
    // the handler is asked.
    Abort = false;
    if (FArchiveSaveProgressMeter) FArchiveSaveProgressMeter->ShowProgress(Progress);
    if (OnArchiveSaveProgress) OnArchiveSaveProgress(this, Progress, Abort);
}

// Extraction and its settings, and the extraction procedures installed into
// every zip archive the kit opens or creates. The extraction options and the
// overwrite question reach every kind of archive; the password and the
// procedures only zip archives.
#include "zipkit/ZipKit.h"

#include "archive/Archive.h"
#include "archive/ArchiveItem.h"
#include "archive/Errors.h"
#include "archive/TargetFolder.h"
#include "zip/ZipExtract.h"

TAbCustomZipKit::TAbCustomZipKit(TAbBaseComponent* Owner) : TAbCustomZipper(Owner) {}

void TAbCustomZipKit::ExtractFiles(const std::string& FileMask) {
    if (!FArchive) throw EAbNoArchive();
    FArchive->ExtractFiles(FileMask);
}

void TAbCustomZipKit::ExtractAt(int32_t Index, const std::string& NewName) {
    OpenArchiveRef().ExtractAt(Index, NewName);
}

void TAbCustomZipKit::ExtractToStream(int32_t Index, TStream& Out) {
    OpenArchiveRef().ExtractItemAtToStream(Index, Out);
}

void TAbCustomZipKit::TestAt(int32_t Index) {
    OpenArchiveRef().VerifyItemAt(Index);
}

void TAbCustomZipKit::SetExtractOptions(TAbExtractOptions Value) {
    FExtractOptions = Value;
    // This goes straight to FArchive, not through OpenZipArchive, because every kind of archive
    // takes these options.
    if (FArchive) FArchive->SetExtractOptions(Value);
}

void TAbCustomZipKit::SetPasswordRetries(uint8_t Value) {
    FPasswordRetries = Value;
    // Unlike the extraction options, this raises EInvalidCast while an archive of another kind is
    // open; the new count is kept all the same.
    if (auto* Zip = OpenZipArchive()) Zip->SetPasswordRetries(Value);
}

void TAbCustomZipKit::InitArchive() {
    TAbCustomZipper::InitArchive();
    FArchive->SetExtractOptions(FExtractOptions);
    // Set before the zip test below, so tar and gzip archives ask the overwrite question too.
    FArchive->OnConfirmOverwrite = [this](std::string& Name, bool& Confirm) {
        DoConfirmOverwrite(Name, Confirm);
    };
    if (!IsZipOpen()) return;
    auto* Zip = OpenZipArchive();
    Zip->SetPasswordRetries(FPasswordRetries);
    // The archive's request runs through DoNeedPassword, so a derived class can answer it by
    // overriding that method.
    Zip->OnNeedPassword = [this](TObject* Sender, std::string& NewPassword) {
        DoNeedPassword(Sender, NewPassword);
    };
    Zip->ExtractHook = ExtractItemToFile;
    Zip->ExtractToStreamHook = ExtractItemToStream;
    Zip->TestHook = TestItemData;
}

void TAbCustomZipKit::DoConfirmOverwrite(std::string& Name, bool& Confirm) {
    // Yes is the default: with no handler assigned, the overwrite is confirmed.
    Confirm = true;
    if (OnConfirmOverwrite) OnConfirmOverwrite(Name, Confirm);
}

void TAbCustomZipKit::DoConfirmProcessItem(TObject* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                           bool& Confirm) {
    // Only extraction is checked, and before the inherited confirmation, so the owner's confirm
    // handler is not asked about an item already refused.
    if (ProcessType == prExtract && FRefuseUnsafeNames && LeavesTargetFolder(Item->StoredName())) {
        Confirm = false;
        // The exception object is built but not thrown here: the failure event receives it, and
        // the cleared Confirm tells the caller to leave the item out.
        DoProcessItemFailure(Sender, Item, ProcessType, errArchive, 0,
                             std::make_exception_ptr(EAbUnsafeName()));
        return;
    }
    TAbCustomZipper::DoConfirmProcessItem(Sender, Item, ProcessType, Confirm);
}

void TAbCustomZipKit::DoNeedPassword(TObject*, std::string& NewPassword) {
    // Without a handler, NewPassword goes back as it came and the stored Password is left alone.
    if (!OnNeedPassword) return;
    OnNeedPassword(this, NewPassword);
    // SetPassword both keeps the answer for archives opened later and hands it to the open zip
    // archive.
    SetPassword(NewPassword);
}

// Extraction and its settings, and the extraction procedures installed into
// every zip archive the kit opens or creates.
#include "zipkit/ZipKit.h"

#include "archive/Archive.h"
#include "archive/Errors.h"
#include "zip/ZipExtract.h"

TAbCustomZipKit::TAbCustomZipKit(TAbBaseComponent* Owner) : TAbCustomZipper(Owner) {}

void TAbCustomZipKit::ExtractFiles(const std::string& FileMask) {
    if (!FArchive) throw EAbNoArchive();
    FArchive->ExtractFiles(FileMask);
}

void TAbCustomZipKit::SetExtractOptions(TAbExtractOptions Value) {
    FExtractOptions = Value;
    if (FArchive) FArchive->SetExtractOptions(Value);
}

void TAbCustomZipKit::SetPasswordRetries(uint8_t Value) {
    FPasswordRetries = Value;
    if (auto* Zip = OpenZipArchive()) Zip->SetPasswordRetries(Value);
}

void TAbCustomZipKit::InitArchive() {
    TAbCustomZipper::InitArchive();
    if (!IsZipOpen()) return;
    auto* Zip = OpenZipArchive();
    Zip->SetExtractOptions(FExtractOptions);
    Zip->SetPasswordRetries(FPasswordRetries);
    Zip->OnConfirmOverwrite = [this](std::string& Name, bool& Confirm) { DoConfirmOverwrite(Name, Confirm); };
    Zip->OnNeedPassword = [this](TObject* Sender, std::string& NewPassword) {
        DoNeedPassword(Sender, NewPassword);
    };
    Zip->ExtractHook = ExtractItemToFile;
    Zip->ExtractToStreamHook = ExtractItemToStream;
    Zip->TestHook = TestItemData;
}

void TAbCustomZipKit::DoConfirmOverwrite(std::string& Name, bool& Confirm) {
    Confirm = true;
    if (OnConfirmOverwrite) OnConfirmOverwrite(Name, Confirm);
}

void TAbCustomZipKit::DoNeedPassword(TObject*, std::string& NewPassword) {
    if (!OnNeedPassword) return;
    OnNeedPassword(this, NewPassword);
    SetPassword(NewPassword);
}

// Settings of the zip-browser level and their hand-over to a zip archive.
#include "zipkit/ZipBrowser.h"

#include "platform/Exceptions.h"

TAbZipArchive* TAbCustomZipBrowser::OpenZipArchive() const {
    // A closed browser gives null rather than an error, so the setters below can store a value
    // before any archive is open.
    if (!FArchive) return nullptr;
    auto* Zip = dynamic_cast<TAbZipArchive*>(FArchive.get());
    if (!Zip) throw EInvalidCast("Transtypage de classe incorrect");
    return Zip;
}

int64_t TAbCustomZipBrowser::LeadingBytes() const {
    // Casting a null pointer gives null, so a closed browser and an archive of another kind both
    // end at 0 without an exception.
    const auto* Zip = dynamic_cast<const TAbZipArchive*>(FArchive.get());
    return Zip ? Zip->LeadingBytes() : 0;
}

void TAbCustomZipBrowser::SetPassword(const std::string& Value) {
    // The value is stored before OpenZipArchive can raise EInvalidCast, so with a tar archive open
    // the caller gets the exception but the next zip archive still receives this password.
    FPassword = Value;
    if (auto* Zip = OpenZipArchive()) Zip->SetPassword(Value);
}

void TAbCustomZipBrowser::SetOnRequestLastDisk(const TAbRequestDiskEvent& Value) {
    FOnRequestLastDisk = Value;
    if (auto* Zip = OpenZipArchive()) Zip->OnRequestLastDisk = Value;
}

void TAbCustomZipBrowser::SetOnRequestNthDisk(const TAbRequestNthDiskEvent& Value) {
    FOnRequestNthDisk = Value;
    if (auto* Zip = OpenZipArchive()) Zip->OnRequestNthDisk = Value;
}

void TAbCustomZipBrowser::SetOnRequestBlankDisk(const TAbRequestDiskEvent& Value) {
    FOnRequestBlankDisk = Value;
    if (auto* Zip = OpenZipArchive()) Zip->OnRequestBlankDisk = Value;
}

void TAbCustomZipBrowser::InitArchive() {
    TAbBaseBrowser::InitArchive();
    // This test must precede OpenZipArchive, which would raise EInvalidCast and make opening a tar
    // or gzip archive fail.
    if (!IsZipOpen()) return;
    auto* Zip = OpenZipArchive();
    Zip->SetPassword(FPassword);
    Zip->OnRequestLastDisk = FOnRequestLastDisk;
    Zip->OnRequestNthDisk = FOnRequestNthDisk;
}

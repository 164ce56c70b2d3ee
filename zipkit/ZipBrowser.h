// The zip-browser level: the password and the disk requests of spanned zip
// sets, which only a zip archive takes. Changing them while a tar or gzip
// archive is open is a type error, as it would be to hand them to one.
#pragma once

#include "zip/ZipArchive.h"
#include "zipkit/BaseBrowser.h"

class TAbCustomZipBrowser : public TAbBaseBrowser {
public:
    using TAbBaseBrowser::TAbBaseBrowser;

    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& Value);
    const TAbRequestDiskEvent& OnRequestLastDisk() const { return FOnRequestLastDisk; }
    void SetOnRequestLastDisk(const TAbRequestDiskEvent& Value);
    const TAbRequestNthDiskEvent& OnRequestNthDisk() const { return FOnRequestNthDisk; }
    void SetOnRequestNthDisk(const TAbRequestNthDiskEvent& Value);
    const TAbRequestDiskEvent& OnRequestBlankDisk() const { return FOnRequestBlankDisk; }
    void SetOnRequestBlankDisk(const TAbRequestDiskEvent& Value);
    // The bytes found in front of the open zip archive's first record (0 for
    // other kinds, or when no archive is open).
    int64_t LeadingBytes() const;

protected:
    void InitArchive() override;
    // The open zip archive; none when no archive is open; EInvalidCast when
    // the open archive is of another kind.
    TAbZipArchive* OpenZipArchive() const;

private:
    std::string FPassword;
    TAbRequestDiskEvent FOnRequestLastDisk;
    TAbRequestNthDiskEvent FOnRequestNthDisk;
    TAbRequestDiskEvent FOnRequestBlankDisk;
};

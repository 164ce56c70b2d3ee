// The zip-browser level: the password and the disk requests of spanned zip
// sets, which only a zip archive takes. Changing them while a tar or gzip
// archive is open is a type error, as it would be to hand them to one.
#pragma once

#include "zipkit/BaseBrowser.h"

#include <functional>

// Declared with the zip archive; repeated here until its header is in.
class TAbZipArchive;
enum TAbZipSupportedMethod : uint8_t;
enum TAbZipDeflationOption : uint8_t;
using TAbNeedPasswordEvent = std::function<void(TObject* Sender, std::string& NewPassword)>;
using TAbRequestDiskEvent = std::function<void(TObject* Sender, bool& Abort)>;
using TAbRequestNthDiskEvent = std::function<void(TObject* Sender, uint8_t DiskNumber, bool& Abort)>;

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

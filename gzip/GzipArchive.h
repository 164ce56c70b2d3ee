// The gzip archive type. A plain gzip file holds one item per member (the
// usual file has one); a gzip file told that it holds a tar archive keeps the
// tar image decompressed in a temporary stream and is a tar archive over it,
// compressed again as one member on every save. Data goes through the
// project's own Deflate engine.
#pragma once

#include "archive/ArchiveTypes.h"
#include "gzip/GzipFormat.h"
#include "tar/TarArchive.h"

class TAbGzipItem : public TAbArchiveItem {
public:
    int64_t MemberOffset = 0; // the member's header
    int64_t DataOffset = 0;   // its Deflate data
    int64_t MemberEnd = 0;    // just after its trailer
};

class TAbGzipArchive : public TAbTarArchive {
public:
    TAbGzipArchive(const std::string& FileName, uint16_t Mode);

    // Set before Load: the content is a tar archive.
    bool IsGzippedTar() const { return FIsGzippedTar; }
    void SetIsGzippedTar(bool Value) { FIsGzippedTar = Value; }

    std::unique_ptr<TAbArchiveItem> NewItem(const std::string& FileName) override;
    void ExtractItemAt(int32_t Index, const std::string& NewName) override;
    void ExtractItemAtToStream(int32_t Index, TStream& OutStream) override;
    void LoadArchive() override;
    void SaveArchive() override;
    void VerifyItemAt(int32_t Index) override;

protected:
    TStream& TarImage() override { return *FTarImage; }
    void StoreTarImage(std::unique_ptr<TStream> Image) override;

private:
    TAbGzipItem& GzipItem(int32_t Index);
    // Inflates the member's data into Out and checks its CRC-32 and size.
    void InflateMember(const TAbGzipItem& Item, TStream& Out);
    void LoadMembers();
    // Writes an added, freshened or replaced item from its disk file as a member.
    void WriteMember(TAbGzipItem& Item, TStream& Image, TAbGzipItem& Placed);

    bool FIsGzippedTar = false;
    std::unique_ptr<TStream> FTarImage;
};

// The gzip probe: akGzippedTar when the data begins with a tar header (or,
// when ZeroBlockIsTar, with the zero block of an empty tar), akGzip for any
// other gzip data, akUnknown otherwise. The stream's position is kept.
TAbArchiveType ProbeGzip(TStream& Source, bool ZeroBlockIsTar);

// TestItemData: the local header must agree with the central record, and the
// item must decode with a matching CRC. Some fields may rightly differ between
// the two records and are not compared: the CRC and sizes of an item whose
// local header defers them to a data descriptor, and the extra fields (zip
// tools commonly put more in the local one, such as access times and owners).
// Sizes are compared as the local Zip64 field gives them; the version needed
// is not compared for Zip64 items, as writers that switch to Zip64 only once
// the sizes are known raise it in the central record alone.
// Names are compared as stored, before any code-page conversion; a name cut
// short by a NUL byte fails, as no file could be made for it.
#include "archive/Errors.h"
#include "zip/BitBucketStream.h"
#include "zip/Zip64Records.h"
#include "zip/ZipExtract.h"
#include "zip/ZipItemSpan.h"

namespace {

bool LocalHeaderAgrees(const TAbZipLocalFileHeader& Local, const TAbZipItem& Item) {
    const TAbZipDirectoryFileHeader& Central = Item.ItemInfo();
    const bool Deferred = (Local.GeneralPurposeBitFlag & AbZipFlagDataDescriptor) != 0;
    return (Local.VersionNeededToExtract == Central.VersionNeededToExtract || Item.ReadAsZip64()) &&
           Local.GeneralPurposeBitFlag == Central.GeneralPurposeBitFlag &&
           Local.LastModFileTime == Central.LastModFileTime &&
           Local.LastModFileDate == Central.LastModFileDate &&
           (Deferred || (Local.CRC32 == Central.CRC32 && Local.CompressedSize == Central.CompressedSize &&
                         Local.UncompressedSize == Central.UncompressedSize)) &&
           Local.FileName == Central.FileName;
}

} // namespace

void TestItemData(TAbZipArchive& Archive, TAbZipItem& Item) {
    RequireReadableVersion(Item);
    RequireWholeName(Item);
    SwitchToItemSpan(Archive, Item, true);

    TAbBitBucketStream Bucket(0);
    TStream& Source = *Archive.Stream();
    SeekToLocalHeader(Source, Item);
    TAbZipLocalFileHeader Local;
    Local.ReadRecord(Source);
    ApplyZip64Field(Local);
    Source.SetPosition(Item.RelativeOffset());
    if (!LocalHeaderAgrees(Local, Item)) throw EAbZipInvalidLFH();
    ExtractItemToStream(Archive, Item, Bucket);
}

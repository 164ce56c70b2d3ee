// "cumulor-zip l ARCHIVE": one line per item with its sizes, method, CRC-32
// and stored name. The archive is only read; it is never saved.
#include "tools/KitVerbSupport.h"

#include "archive/ArchiveItem.h"
#include "zip/ZipItem.h"
#include "zipkit/GzipArchive.h"
#include "zipkit/ZipKit.h"

#include <cstdio>

namespace {

// Zip items carry their method; a gzip member is deflated, tar data stored.
int MethodOf(const TAbArchiveItem& Item) {
    if (auto* Zip = dynamic_cast<const TAbZipItem*>(&Item)) return Zip->CompressionMethod();
    return dynamic_cast<const TAbGzipItem*>(&Item) ? 8 : 0;
}

} // namespace

int ListVerb(const TVerbArgs& Args) {
    TVerbArguments Parsed = ParseVerbArguments(Args, "");
    if (Parsed.Positional.size() != 1) throw TUsageError("l takes one ARCHIVE");
    TAbZipKit Kit;
    OpenExistingArchive(Kit, Parsed.Positional[0]);
    for (int32_t I = 0; I < Kit.Archive()->Count(); ++I) {
        TAbArchiveItem& Item = *Kit.GetItem(I);
        std::printf("%10u %10d %3d %08x %s\n", Item.UncompressedSize(), Item.CompressedSize(), MethodOf(Item),
                    Item.CRC32(), Item.StoredName().c_str());
    }
    return 0;
}

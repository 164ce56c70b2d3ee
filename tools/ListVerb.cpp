// "cumulor-zip l [-v] ARCHIVE": one line per item with its sizes, method,
// CRC-32 and stored name. Scripts read that format, so it never changes;
// -v adds a column header, the items' dates and a totals line around it.
// The archive is only read; it is never saved.
#include "tools/KitVerbSupport.h"

#include "archive/Archive.h"
#include "archive/ArchiveItem.h"
#include "zip/ZipItem.h"
#include "zipkit/GzipArchive.h"

#include <cstdio>

namespace {

// Zip items carry their method; a gzip member is deflated, tar data stored.
int MethodOf(const TAbArchiveItem& Item) {
    if (auto* Zip = dynamic_cast<const TAbZipItem*>(&Item)) return Zip->CompressionMethod();
    return dynamic_cast<const TAbGzipItem*>(&Item) ? 8 : 0;
}

// The item's DOS date and time as "yyyy-mm-dd hh:mm".
void PrintDate(const TAbArchiveItem& Item) {
    const unsigned Date = Item.ModDate(), Time = Item.ModTime();
    std::printf("%04u-%02u-%02u %02u:%02u ", (Date >> 9) + 1980, (Date >> 5) & 15, Date & 31, Time >> 11,
                (Time >> 5) & 63);
}

} // namespace

int ListVerb(const TVerbArgs& Args) {
    TVerbArguments Parsed = ParseVerbArguments(Args, "", "v");
    if (Parsed.Positional.size() != 1) throw TUsageError("l takes one ARCHIVE");
    const bool Verbose = Parsed.Flags.count('v') != 0;
    TVerbKit Kit;
    OpenExistingArchive(Kit, Parsed.Positional[0]);
    if (Verbose)
        std::printf("%10s %10s %3s %-8s %-16s %s\n", "Size", "Packed", "Mth", "CRC-32", "Date", "Name");
    uint64_t Size = 0, Packed = 0;
    const int32_t Count = Kit.Archive()->Count();
    for (int32_t I = 0; I < Count; ++I) {
        TAbArchiveItem& Item = *Kit.GetItem(I);
        std::printf("%10u %10d %3d %08x ", Item.UncompressedSize(), Item.CompressedSize(), MethodOf(Item),
                    Item.CRC32());
        if (Verbose) PrintDate(Item);
        std::printf("%s\n", Item.StoredName().c_str());
        Size += Item.UncompressedSize();
        Packed += static_cast<uint32_t>(Item.CompressedSize());
    }
    if (Verbose)
        std::printf("%10llu %10llu %3s %8s %16s %d item%s\n", static_cast<unsigned long long>(Size),
                    static_cast<unsigned long long>(Packed), "", "", "", Count, Count == 1 ? "" : "s");
    return 0;
}

// "cumulor-zip l [-v] ARCHIVE": one line per item with its sizes, method,
// CRC-32 and stored name. Scripts read that format, so it keeps its columns;
// the method is named as Info-ZIP's unzip names it (Stored, Defl:N, Defl64,
// ...), without spaces, so the line still splits on blanks. -v adds a
// column header, the items' dates and a totals line around it. The archive
// is only read; it is never saved.
#include "tools/KitVerbSupport.h"

#include "archive/ArchiveItem.h"
#include "zipkit/ItemPacking.h"
#include "zipkit/ZipKit.h"

#include <cstdio>
#include <string>

namespace {

// Zip items carry their method, and Deflate's level in bits 1 and 2 of the
// flags; a gzip member is deflated, tar data stored.
std::string NameOfMethod(unsigned Method, uint16_t Flag) {
    switch (Method) {
    case 0:
        return "Stored";
    case 1:
        return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
        return "Reduced";
    case 6:
        return "Implode";
    case 8:
        return std::string("Defl:") + "NXFS"[(Flag >> 1) & 3];
    case 9:
        return "Defl64";
    case 12:
        return "BZip2";
    case 14:
        return "LZMA";
    case 93:
        return "Zstd";
    case 95:
        return "XZ";
    case 98:
        return "PPMd";
    default:
        char Text[16];
        std::snprintf(Text, sizeof Text, "Unk:%03u", Method);
        return Text;
    }
}

// A WinZip AES item names its key size and the method inside ("AES256/Defl:N").
std::string MethodOf(const TAbArchiveItem& Item) {
    const TAbItemPacking Packing = ItemPacking(Item);
    if (Packing.AesStrength != 0)
        return "AES" + std::to_string(64 + 64 * Packing.AesStrength) + "/" +
               NameOfMethod(Packing.DataMethod, Packing.Flags);
    return NameOfMethod(Packing.Method, Packing.Flags);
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
    TAbZipKit Kit;
    OpenExistingArchive(Kit, Parsed.Positional[0], true);
    if (Verbose)
        std::printf("%10s %10s %-7s %-8s %-16s %s\n", "Size", "Packed", "Method", "CRC-32", "Date", "Name");
    uint64_t Size = 0, Packed = 0;
    const int32_t Count = Kit.Count();
    for (int32_t I = 0; I < Count; ++I) {
        TAbArchiveItem& Item = *Kit.GetItem(I);
        std::printf("%10lld %10lld %-7s %08x ", static_cast<long long>(Item.UncompressedSize()),
                    static_cast<long long>(Item.CompressedSize()), MethodOf(Item).c_str(), Item.CRC32());
        if (Verbose) PrintDate(Item);
        std::printf("%s\n", Item.StoredName().c_str());
        Size += static_cast<uint64_t>(Item.UncompressedSize());
        Packed += static_cast<uint64_t>(Item.CompressedSize());
    }
    if (Verbose)
        std::printf("%10llu %10llu %7s %8s %16s %d item%s\n", static_cast<unsigned long long>(Size),
                    static_cast<unsigned long long>(Packed), "", "", "", Count, Count == 1 ? "" : "s");
    return 0;
}

// Fuzzes Inflate. The first byte picks the variant: bit 0 the 64 KiB window,
// bit 1 a part limit (taken from the next two bytes), bit 2 test-only mode,
// bit 3 Adler-32. The rest is the compressed stream. Corrupt input may only
// end in EAbInflateError; a finished run must report the checksum and the
// counts of what it produced and consumed.
#include "archive/Crc32.h"
#include "deflate/DeflateExceptions.h"
#include "deflate/Inflate.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 3) return 0;
    const uint8_t Mode = Data[0];
    const int32_t PartLimit = (Mode & 2) ? (Data[1] | (Data[2] << 8)) : 0;
    TAbDeflateHelper Helper;
    int32_t Options = Helper.Options();
    if (Mode & 1) Options |= dfoDeflate64;
    if (Mode & 4) Options |= dfoTestOnly;
    if (Mode & 8) Options |= dfoAdler32;
    Helper.SetOptions(Options);
    Helper.SetPartLimit(PartLimit);

    TMemoryStream Source;
    Source.WriteBuffer(Data + 3, static_cast<int32_t>(Size - 3));
    Source.SetPosition(0);
    TMemoryStream Dest;
    uint32_t Checksum;
    try {
        Checksum = Inflate(Source, Dest, &Helper);
    } catch (const EAbInflateError&) {
        return 0;
    }
    if (Helper.CompressedCount() > Source.Size() || Source.Position() != Helper.CompressedCount())
        std::abort();
    if ((Mode & 4) && Dest.Size() != 0) std::abort();
    if (!(Mode & 4) && Helper.PlainCount() != Dest.Size()) std::abort();
    if (PartLimit == 0 && !(Mode & 4) && !(Mode & 8)) {
        uint32_t Crc = 0xFFFFFFFFu;
        Crc32Update(Crc, Dest.Memory(), Dest.Size());
        if (~Crc != Checksum) std::abort();
    }
    return 0;
}

// Fuzzes the Deflate encoder by round trip: whatever the input and the
// options, Deflate must finish, and Inflate must give the input back with the
// same checksum. The first byte picks the options: bits 0-2 the level letter,
// bit 3 Deflate64 (64 KiB window), bit 4 a 1 KiB window instead of the usual,
// bit 5 Adler-32, bit 6 limits taken from the next three bytes (chain,
// sufficient and lazy length). The rest is the source.
#include "deflate/Deflate.h"
#include "deflate/Inflate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 4) return 0;
    const uint8_t Mode = Data[0];
    TAbDeflateHelper Options;
    Options.SetLevelLetter("02fnsx02"[Mode & 7]);
    int32_t Flags = Options.Options();
    if (Mode & 8) {
        Flags |= dfoDeflate64;
        Options.SetWindowBytes(65536);
    }
    if (Mode & 16) Options.SetWindowBytes(1024);
    if (Mode & 32) Flags |= dfoAdler32;
    Options.SetOptions(Flags);
    if (Mode & 64) {
        Options.SetChainLimit(Data[1]);
        Options.SetSufficientLength(Data[2] + 3);
        Options.SetLazyLimit(Data[3] + 3);
    }

    const uint8_t* Plain = Data + 4;
    const int32_t PlainSize = static_cast<int32_t>(Size - 4);
    TMemoryStream Source;
    Source.WriteBuffer(Plain, PlainSize);
    Source.SetPosition(0);
    TMemoryStream Packed;
    const uint32_t Checksum = Deflate(Source, Packed, &Options);
    // An empty source on the stored-only path writes nothing at all.
    if (PlainSize == 0 && Packed.Size() == 0) return 0;

    TAbDeflateHelper Back;
    Back.SetOptions(Back.Options() | (Flags & (dfoDeflate64 | dfoAdler32)));
    Packed.SetPosition(0);
    TMemoryStream Unpacked;
    if (Inflate(Packed, Unpacked, &Back) != Checksum) std::abort();
    if (Unpacked.Size() != PlainSize) std::abort();
    if (PlainSize != 0 && std::memcmp(Unpacked.Memory(), Plain, PlainSize) != 0) std::abort();
    return 0;
}

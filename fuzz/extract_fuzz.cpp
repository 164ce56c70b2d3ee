// Fuzzes the decoding of one legacy item's data. The first byte picks the
// method (1-6) and its flags (bit 5 encrypted, bit 6 8 KiB dictionary, bit 7
// literal tree), the next three the expected size (at most 16 MiB); the rest is
// the item data. Decoding must end without a crash, a hang or a stray access,
// whatever the data; wrong output is fine (the CRC check reports it), and so
// are the engine's own errors (a wrong password, data cut short).
#include "archive/Errors.h"
#include "deflate/ZDecoder.h"
#include "zip/BitBucketStream.h"
#include "zip/UnzipHelper.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 4) return 0;
    const uint8_t Method = static_cast<uint8_t>(1 + (Data[0] & 0x1F) % 6);
    const int32_t Expected = Data[1] | (Data[2] << 8) | (Data[3] << 16);
    TMemoryStream Archive;
    Archive.WriteBuffer(Data + 4, static_cast<int32_t>(Size - 4));
    Archive.SetPosition(0);
    std::unique_ptr<TAbZDecoder> Decoder;
    if (Data[0] & 0x20) {
        Decoder = std::make_unique<TAbZDecoder>("password", Archive, 0, true);
        Decoder->SetRetries(1);
    }
    TAbBitBucketStream Out(0);
    TAbUnzipHelper Helper(Archive, Out, Decoder.get());
    Helper.SetCompressionMethod(Method);
    Helper.SetCompressedSize(static_cast<int32_t>(Size - 4));
    Helper.SetUnCompressedSize(Expected);
    Helper.SetDictionarySize((Data[0] & 0x40) ? ds8K : ds4K);
    Helper.SetShannonFanoTreeCount((Data[0] & 0x80) ? 3 : 2);
    try {
        Helper.Execute();
    } catch (const Exception&) {
    }
    return 0;
}

// Fuzzes the decoders of the methods beyond Deflate (bzip2, LZMA, Zstandard,
// XZ, PPMd) on their own, without the zip layers around them. The first byte
// picks the method (its value modulo five); the next three give the declared
// size (at most 16 MiB, 1 MiB for PPMd), past which the output refuses bytes
// as extraction's does; the rest is the data. Damaged data must end in the
// engine's error, never a crash, a hang, a leak or memory use beyond the
// declared size's needs.
#include "archive/Errors.h"
#include "platform/Streams.h"
#include "zip/methods/ZipMethod.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

constexpr uint16_t kMethods[] = {12, 14, 93, 95, 98};

// Counts what it is given and refuses anything past the declared size.
class TCappedSink : public TStream {
public:
    explicit TCappedSink(int64_t Limit) : FLeft(Limit) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t Count) override {
        if (Count > FLeft) throw EAbException("longer than declared");
        FLeft -= Count;
        return Count;
    }
    int64_t Seek(int64_t, int) override { return 0; }

private:
    int64_t FLeft;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 4 || Size > (1 << 20)) return 0;
    const uint16_t Method = kMethods[Data[0] % std::size(kMethods)];
    uint32_t Declared = Data[1] | (Data[2] << 8) | (Data[3] << 16);
    // PPMd can make thousands of well-predicted bytes of each input byte,
    // slowly in this instrumented build: its cap of 1 MiB keeps runs short.
    if (Method == 98) Declared &= 0xFFFFF;
    TMemoryStream Source;
    Source.WriteBuffer(Data + 4, static_cast<int32_t>(Size - 4));
    Source.SetPosition(0);
    TCappedSink Sink(Declared);
    TMethodInput Input(Source, Source.Size());
    TMethodOutput Output(Sink);
    try {
        FindZipMethod(Method)->Decode(Input, Output, Declared, Data[0] & 0xFC);
    } catch (const Exception&) {
    }
    return 0;
}

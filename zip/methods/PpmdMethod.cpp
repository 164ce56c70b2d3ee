// PPMd (method 98): two bytes of properties, little-endian (bits 0-3 the
// model order less one, bits 4-11 the model memory in MiB less one, bits
// 12-15 what to do when the memory is full: 0 restart, 1 cut the model
// down), then the range coder's bytes. The data may end with an end mark;
// decoding stops there or at the item's uncompressed size, whichever comes
// first. Eight bits of MiB cap the model memory at 256 MiB, and pages of it
// are only touched as the model grows. Input that runs out before the data
// does is damage, not a source of endless zeros.
#include "zip/methods/PpmdMethod.h"

#include "archive/Errors.h"
#include "zip/methods/PpmdModel.h"

#include <array>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr const char* kName = "PPMd";
// The coder may look a few bytes past the last one its encoder wrote.
constexpr unsigned kSlackBytes = 4;

class TChunkedSource : public TPpmdByteSource {
public:
    explicit TChunkedSource(TMethodInput& Input) : FInput(Input) {}
    uint8_t Next() override { return Take(kSlackBytes); }
    // A byte that must be there (the properties).
    uint8_t NextRequired() { return Take(0); }

private:
    uint8_t Take(unsigned Slack) {
        if (FPos == FEnd) {
            FPos = 0;
            FEnd = FInput.Read(FBuffer->data(), FBuffer->size());
            if (FEnd == 0) {
                if (++FPastEnd > Slack) RaiseDamaged(kName, "the data ends too soon");
                return 0;
            }
        }
        return (*FBuffer)[FPos++];
    }

    TMethodInput& FInput;
    std::unique_ptr<std::array<uint8_t, kMethodChunk>> FBuffer =
        std::make_unique<std::array<uint8_t, kMethodChunk>>();
    size_t FPos = 0;
    size_t FEnd = 0;
    unsigned FPastEnd = 0;
};

std::unique_ptr<TPpmdDecoder> OpenDecoder(TChunkedSource& Source) {
    const unsigned Low = Source.NextRequired();
    const unsigned Props = Low | Source.NextRequired() << 8;
    const unsigned Order = (Props & 0x0F) + 1;
    const uint32_t MiB = ((Props >> 4) & 0xFF) + 1;
    const unsigned Restore = Props >> 12;
    if (Order < TPpmdDecoder::kMinOrder) RaiseDamaged(kName, "model order 1 is not allowed");
    // 2 (freezing the model once its memory is full) is not read.
    if (Restore > 1)
        throw EAbException(std::string(kName) + ": model restoration method " + std::to_string(Restore) +
                           " is not supported");
    try {
        return std::make_unique<TPpmdDecoder>(Order, MiB << 20, static_cast<TPpmdRestore>(Restore), Source);
    } catch (const std::bad_alloc&) {
        throw EAbException(std::string(kName) + ": not enough memory for a model of " + std::to_string(MiB) +
                           " MiB");
    }
}

void Decode(TMethodInput& Input, TMethodOutput& Output, uint64_t DeclaredSize, uint16_t) {
    TChunkedSource Source(Input);
    if (DeclaredSize == 0 && Input.AtEnd()) return;
    const std::unique_ptr<TPpmdDecoder> Decoder = OpenDecoder(Source);
    auto Out = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    size_t Made = 0;
    for (uint64_t Left = DeclaredSize; Left != 0; --Left) {
        const int Symbol = Decoder->DecodeSymbol();
        if (Symbol == TPpmdDecoder::kEndMark) break;
        if (Symbol == TPpmdDecoder::kDamaged) RaiseDamaged(kName, "corrupt data");
        (*Out)[Made++] = static_cast<uint8_t>(Symbol);
        if (Made == Out->size()) {
            Output.Write(Out->data(), Made);
            Made = 0;
        }
    }
    Output.Write(Out->data(), Made);
}

uint16_t Encode(TMethodInput&, TMethodOutput&, TMethodEffort) {
    throw EAbException(std::string(kName) + " items can be read but not written");
}

} // namespace

const TZipMethod PpmdMethod{98, 63, kName, Decode, Encode};

// XZ (method 95): the item's data is a whole .xz stream, integrity check
// included. The decoder's memory is bounded, so a header asking for a huge
// dictionary is refused rather than allocated; streams written in a row are
// read one after another.
#include "zip/methods/XzMethod.h"

#include "zip/methods/LzmaCoder.h"

#include <array>
#include <memory>

namespace {

constexpr const char* kName = "XZ";
constexpr uint64_t kMemoryLimit = uint64_t{512} << 20;

const char* Describe(lzma_ret Code) {
    switch (Code) {
    case LZMA_MEM_ERROR:
        return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
        return "it needs more memory than allowed";
    case LZMA_FORMAT_ERROR:
        return "not XZ data";
    case LZMA_OPTIONS_ERROR:
        return "unsupported options";
    case LZMA_BUF_ERROR:
        return "the data ends too soon";
    default:
        return "corrupt data";
    }
}

void Decode(TMethodInput& Input, TMethodOutput& Output, uint64_t, uint16_t) {
    TLzmaCoder C;
    if (const lzma_ret Code = lzma_stream_decoder(&C.Stream, kMemoryLimit, LZMA_CONCATENATED);
        Code != LZMA_OK)
        RaiseDamaged(kName, Describe(Code));
    RunLzmaCoder(C, Input, Output, false, kName, Describe);
}

uint16_t Encode(TMethodInput& Input, TMethodOutput& Output, TMethodEffort Effort) {
    const uint32_t Preset = Effort == TMethodEffort::Fastest   ? 0
                            : Effort == TMethodEffort::Fast    ? 3
                            : Effort == TMethodEffort::Maximum ? 9
                                                               : 6;
    TLzmaCoder C;
    if (lzma_easy_encoder(&C.Stream, Preset, LZMA_CHECK_CRC64) != LZMA_OK)
        RaiseDamaged(kName, "the encoder failed");
    RunLzmaCoder(C, Input, Output, true, kName, Describe);
    return 0;
}

} // namespace

const TZipMethod XzMethod{95, 63, kName, Decode, Encode};

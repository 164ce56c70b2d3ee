// LZMA (method 14): a 4-byte header (the encoder's version, two bytes, then
// the size of the properties, two bytes, always 5), the 5 bytes of LZMA1
// properties, then raw LZMA1 data. Flag bit 1 says the data ends with an end
// marker; without it the data ends at the item's uncompressed size. liblzma's
// LZMA1 decoder with a known size accepts both. The dictionary is never
// allocated larger than the item's output, so a header claiming 4 GiB costs
// nothing. Written items always carry the end marker, and bit 1.
#include "zip/methods/LzmaMethod.h"

#include "zip/methods/LzmaCoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

constexpr const char* kName = "LZMA";
constexpr uint16_t kEndMarkerFlag = 0x0002;
constexpr size_t kHeaderSize = 4;
constexpr size_t kPropertiesSize = 5;

const char* Describe(lzma_ret Code) {
    switch (Code) {
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
        return "out of memory";
    case LZMA_OPTIONS_ERROR:
        return "unsupported properties";
    case LZMA_BUF_ERROR:
        return "the data ends too soon";
    default:
        return "corrupt data";
    }
}

void Decode(TMethodInput& Input, TMethodOutput& Output, uint64_t DeclaredSize, uint16_t) {
    std::array<uint8_t, kHeaderSize + kPropertiesSize> Head{};
    size_t Got = 0;
    while (Got < Head.size()) {
        const size_t Now = Input.Read(Head.data() + Got, Head.size() - Got);
        if (Now == 0) RaiseDamaged(kName, "the header is cut short");
        Got += Now;
    }
    if (Head[2] != kPropertiesSize || Head[3] != 0) RaiseDamaged(kName, "unsupported properties");

    lzma_filter Filter{LZMA_FILTER_LZMA1EXT, nullptr};
    if (lzma_properties_decode(&Filter, nullptr, Head.data() + kHeaderSize, kPropertiesSize) != LZMA_OK)
        RaiseDamaged(kName, "unsupported properties");
    std::unique_ptr<lzma_options_lzma, decltype(&free)> Options(
        static_cast<lzma_options_lzma*>(Filter.options), &free);
    const auto DictionaryCap = static_cast<uint32_t>(
        std::clamp<uint64_t>(DeclaredSize, LZMA_DICT_SIZE_MIN, std::numeric_limits<uint32_t>::max()));
    Options->dict_size = std::clamp<uint32_t>(Options->dict_size, LZMA_DICT_SIZE_MIN, DictionaryCap);
    Options->ext_size_low = static_cast<uint32_t>(DeclaredSize);
    Options->ext_size_high = static_cast<uint32_t>(DeclaredSize >> 32);
    // The size bounds the data whether or not flag bit 1 announces a marker,
    // and a marker right at the size is accepted either way.
    Options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    const lzma_filter Chain[2] = {{LZMA_FILTER_LZMA1EXT, Options.get()}, {LZMA_VLI_UNKNOWN, nullptr}};
    TLzmaCoder C;
    if (const lzma_ret Code = lzma_raw_decoder(&C.Stream, Chain); Code != LZMA_OK)
        RaiseDamaged(kName, Describe(Code));
    RunLzmaCoder(C, Input, Output, false, kName, Describe);
}

uint16_t Encode(TMethodInput& Input, TMethodOutput& Output, TMethodEffort Effort) {
    const uint32_t Preset = Effort == TMethodEffort::Fastest   ? 0
                            : Effort == TMethodEffort::Fast    ? 3
                            : Effort == TMethodEffort::Maximum ? 9
                                                               : 6;
    lzma_options_lzma Options{};
    if (lzma_lzma_preset(&Options, Preset)) RaiseDamaged(kName, "the encoder failed");
    lzma_filter Filter{LZMA_FILTER_LZMA1, &Options};
    std::array<uint8_t, kHeaderSize + kPropertiesSize> Head{LZMA_VERSION_MAJOR, LZMA_VERSION_MINOR,
                                                            kPropertiesSize, 0};
    if (lzma_properties_encode(&Filter, Head.data() + kHeaderSize) != LZMA_OK)
        RaiseDamaged(kName, "the encoder failed");
    Output.Write(Head.data(), Head.size());
    const lzma_filter Chain[2] = {Filter, {LZMA_VLI_UNKNOWN, nullptr}};
    TLzmaCoder C;
    if (lzma_raw_encoder(&C.Stream, Chain) != LZMA_OK) RaiseDamaged(kName, "the encoder failed");
    RunLzmaCoder(C, Input, Output, true, kName, Describe);
    return kEndMarkerFlag;
}

} // namespace

const TZipMethod LzmaMethod{14, 63, kName, Decode, Encode};

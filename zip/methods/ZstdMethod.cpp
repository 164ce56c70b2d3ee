// Zstandard (method 93): the item's data is one or more zstd frames. The
// decoder keeps the library's default window limit (128 MiB), so a frame
// asking for more is refused rather than allocated.
#include "zip/methods/ZstdMethod.h"

#include <zstd.h>

#include <array>
#include <memory>

namespace {

constexpr const char* kName = "Zstandard";

struct TDecoder {
    ZSTD_DCtx* Context = ZSTD_createDCtx();
    TDecoder() = default;
    ~TDecoder() { ZSTD_freeDCtx(Context); }
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;
};

struct TEncoder {
    ZSTD_CCtx* Context = ZSTD_createCCtx();
    TEncoder() = default;
    ~TEncoder() { ZSTD_freeCCtx(Context); }
    TEncoder(const TEncoder&) = delete;
    TEncoder& operator=(const TEncoder&) = delete;
};

void Decode(TMethodInput& Input, TMethodOutput& Output, uint64_t, uint16_t) {
    TDecoder D;
    if (!D.Context) RaiseDamaged(kName, "out of memory");
    auto In = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    auto Out = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    ZSTD_inBuffer Source{In->data(), 0, 0};
    // 0 once a frame is complete; more input is then a further frame.
    size_t Pending = 1;
    // A full output buffer may leave decoded bytes inside the decoder.
    bool Drained = true;
    for (;;) {
        if (Source.pos == Source.size && Drained) {
            Source.size = Input.Read(In->data(), In->size());
            Source.pos = 0;
            if (Source.size == 0) {
                if (Pending != 0) RaiseDamaged(kName, "the data ends too soon");
                return;
            }
        }
        ZSTD_outBuffer Target{Out->data(), Out->size(), 0};
        Pending = ZSTD_decompressStream(D.Context, &Target, &Source);
        if (ZSTD_isError(Pending)) RaiseDamaged(kName, ZSTD_getErrorName(Pending));
        Drained = Target.pos < Target.size;
        Output.Write(Out->data(), Target.pos);
    }
}

uint16_t Encode(TMethodInput& Input, TMethodOutput& Output, TMethodEffort Effort) {
    TEncoder E;
    if (!E.Context) RaiseDamaged(kName, "out of memory");
    const int Level = Effort == TMethodEffort::Fastest   ? 1
                      : Effort == TMethodEffort::Fast    ? 2
                      : Effort == TMethodEffort::Maximum ? 19
                                                         : ZSTD_CLEVEL_DEFAULT;
    ZSTD_CCtx_setParameter(E.Context, ZSTD_c_compressionLevel, Level);
    ZSTD_CCtx_setParameter(E.Context, ZSTD_c_checksumFlag, 1);
    auto In = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    auto Out = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    for (;;) {
        ZSTD_inBuffer Source{In->data(), Input.Read(In->data(), In->size()), 0};
        const ZSTD_EndDirective Mode = Source.size == 0 ? ZSTD_e_end : ZSTD_e_continue;
        size_t Left = 0;
        do {
            ZSTD_outBuffer Target{Out->data(), Out->size(), 0};
            Left = ZSTD_compressStream2(E.Context, &Target, &Source, Mode);
            if (ZSTD_isError(Left)) RaiseDamaged(kName, "the encoder failed");
            Output.Write(Out->data(), Target.pos);
        } while (Mode == ZSTD_e_end ? Left != 0 : Source.pos < Source.size);
        if (Mode == ZSTD_e_end) return 0;
    }
}

} // namespace

const TZipMethod ZstdMethod{93, 63, kName, Decode, Encode};

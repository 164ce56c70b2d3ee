// bzip2 (method 12) through libbz2's streaming calls. The data is one bzip2
// stream; decoding stops at its end, and input that ends first is damage.
// Writing uses 900 KB blocks (the usual default) except
// for the fastest effort.
#include "zip/methods/Bzip2Method.h"

#include <bzlib.h>

#include <array>
#include <memory>
#include <string>

namespace {

constexpr const char* kName = "bzip2";

const char* Describe(int Code) {
    switch (Code) {
    case BZ_DATA_ERROR:
    case BZ_DATA_ERROR_MAGIC:
        return "not bzip2 data";
    case BZ_MEM_ERROR:
        return "out of memory";
    default:
        return "library error";
    }
}

struct TDecompressor {
    bz_stream Stream{};
    TDecompressor() {
        if (const int Code = BZ2_bzDecompressInit(&Stream, 0, 0); Code != BZ_OK)
            RaiseDamaged(kName, Describe(Code));
    }
    ~TDecompressor() { BZ2_bzDecompressEnd(&Stream); }
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;
};

struct TCompressor {
    bz_stream Stream{};
    explicit TCompressor(int BlockSize) {
        if (BZ2_bzCompressInit(&Stream, BlockSize, 0, 0) != BZ_OK)
            RaiseDamaged(kName, "cannot start the encoder");
    }
    ~TCompressor() { BZ2_bzCompressEnd(&Stream); }
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;
};

void Decode(TMethodInput& Input, TMethodOutput& Output, uint64_t, uint16_t) {
    TDecompressor D;
    auto In = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    auto Out = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    for (;;) {
        if (D.Stream.avail_in == 0) {
            D.Stream.next_in = reinterpret_cast<char*>(In->data());
            D.Stream.avail_in = static_cast<unsigned>(Input.Read(In->data(), In->size()));
        }
        const bool NoInput = D.Stream.avail_in == 0;
        D.Stream.next_out = reinterpret_cast<char*>(Out->data());
        D.Stream.avail_out = static_cast<unsigned>(Out->size());
        const int Code = BZ2_bzDecompress(&D.Stream);
        const size_t Made = Out->size() - D.Stream.avail_out;
        if (Code != BZ_OK && Code != BZ_STREAM_END) RaiseDamaged(kName, Describe(Code));
        Output.Write(Out->data(), Made);
        if (Code == BZ_STREAM_END) return;
        if (NoInput && Made == 0) RaiseDamaged(kName, "the data ends too soon");
    }
}

uint16_t Encode(TMethodInput& Input, TMethodOutput& Output, TMethodEffort Effort) {
    TCompressor C(Effort == TMethodEffort::Fastest ? 1 : 9);
    auto In = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    auto Out = std::make_unique<std::array<uint8_t, kMethodChunk>>();
    int Code = BZ_RUN_OK;
    while (Code != BZ_STREAM_END) {
        int Action = BZ_RUN;
        if (C.Stream.avail_in == 0) {
            C.Stream.next_in = reinterpret_cast<char*>(In->data());
            C.Stream.avail_in = static_cast<unsigned>(Input.Read(In->data(), In->size()));
            if (C.Stream.avail_in == 0) Action = BZ_FINISH;
        }
        if (Input.AtEnd() && C.Stream.avail_in == 0) Action = BZ_FINISH;
        C.Stream.next_out = reinterpret_cast<char*>(Out->data());
        C.Stream.avail_out = static_cast<unsigned>(Out->size());
        Code = BZ2_bzCompress(&C.Stream, Action);
        if (Code != BZ_RUN_OK && Code != BZ_FINISH_OK && Code != BZ_STREAM_END)
            RaiseDamaged(kName, "the encoder failed");
        Output.Write(Out->data(), Out->size() - C.Stream.avail_out);
    }
    return 0;
}

} // namespace

const TZipMethod Bzip2Method{12, 46, kName, Decode, Encode};

// TAbUnzipHelper decodes one item stored with a legacy method (1 shrunk, 2-5
// reduced, 6 imploded) from the archive stream into an output stream and gives
// the CRC-32 of the bytes produced. It owns the buffering (see TAbUnzipInput
// and TAbUnzipOutput); the methods themselves live in Unshrink, Unreduce and
// Explode. Encrypted input is verified and decrypted through the caller's
// TAbZDecoder, one 4096-byte chunk at a time. Corrupt data never raises here: it decodes to wrong or short
// output, which the caller's CRC check reports.
#pragma once

#include "archive/ArchiveTypes.h"
#include "platform/Streams.h"
#include "zip/UnzipInput.h"

#include <cstdint>

class TAbZDecoder;

enum TAbZipDictionarySize : uint8_t { dsInvalid = 0, ds4K = 1, ds8K = 2 };

class TAbUnzipHelper {
public:
    // Decoder, when given, decrypts the item; it is not owned.
    TAbUnzipHelper(TStream& ArchiveStream, TStream& OutStream, TAbZDecoder* Decoder);

    void SetCompressedSize(int64_t Value) { FCompressedSize = Value; }
    void SetUnCompressedSize(int64_t Value) { FUnCompressedSize = Value; }
    void SetCompressionMethod(uint8_t Value) { FCompressionMethod = Value; }
    void SetDictionarySize(TAbZipDictionarySize Value) { FDictionarySize = Value; }
    void SetShannonFanoTreeCount(uint8_t Value) { FShannonFanoTreeCount = Value; }
    // Item progress, told after each flush of the output that changes the percentage.
    void SetOnProgress(TAbProgressEvent Value) { FOnProgress = std::move(Value); }
    // For an archive spread over several files: gives the stream of the next span.
    void SetOnNextSpan(TAbUnzipInput::TNextSpan Value) { FOnNextSpan = std::move(Value); }

    // Decodes the item; the result is the CRC-32 of the output.
    // Methods other than 1 to 6 raise EAbZipInvalidMethod; a password the
    // decoder cannot verify raises EAbZipInvalidPassword.
    uint32_t Execute();

private:
    TStream& FArchiveStream;
    TStream& FOutStream;
    TAbZDecoder* FDecoder;
    int64_t FCompressedSize;
    int64_t FUnCompressedSize = 0;
    uint8_t FCompressionMethod = 8;
    TAbZipDictionarySize FDictionarySize = dsInvalid;
    uint8_t FShannonFanoTreeCount = 0;
    TAbProgressEvent FOnProgress;
    TAbUnzipInput::TNextSpan FOnNextSpan;
};

// The input side of the legacy decoders: item data read from the archive in
// 4096-byte chunks, decrypted chunk by chunk when the item is encrypted, and
// handed out as codes of 1 to 13 bits, least significant bit first.
// Running out of item data is not an error here: the decoders test Exhausted()
// after a read, and the bits that were missing read as zeros.
#pragma once

#include "platform/Streams.h"

#include <array>
#include <cstdint>
#include <functional>

class TAbUnzipInput {
public:
    // Decrypts a chunk in place.
    using TDecryptChunk = std::function<void(uint8_t* Buffer, int32_t Count)>;
    // Called when the data goes on past the end of Source; gives the stream of the next span.
    using TNextSpan = std::function<TStream&()>;

    TAbUnzipInput(TStream& Source, int64_t DataSize);

    void SetDecryptChunk(TDecryptChunk Decrypt) { FDecrypt = std::move(Decrypt); }
    void SetNextSpan(TNextSpan NextSpan) { FNextSpan = std::move(NextSpan); }

    // The next Count (1..13) bits, the first one read in the lowest position.
    uint32_t ReadCodeBits(int Count) {
        while (FBitCount < Count) {
            if (FIndex == FCount && !RefillInput()) break;
            FBits |= static_cast<uint32_t>(FBuffer[FIndex++]) << FBitCount;
            FBitCount += 8;
        }
        const uint32_t Value = FBits & ((1u << Count) - 1);
        if (FBitCount < Count) {
            FBits = 0;
            FBitCount = 0;
        } else {
            FBits >>= Count;
            FBitCount -= Count;
        }
        return Value;
    }

    // A read wanted more bits than the item holds.
    bool Exhausted() const { return FExhausted; }

private:
    static constexpr int32_t kChunkSize = 4096;

    // Loads the next chunk; false (and Exhausted) when no item data is left.
    bool RefillInput();

    TStream* FSource;
    int64_t FInputLeft;
    TDecryptChunk FDecrypt;
    TNextSpan FNextSpan;
    std::array<uint8_t, kChunkSize> FBuffer{};
    int32_t FIndex = 0;
    int32_t FCount = 0;
    uint32_t FBits = 0;
    int FBitCount = 0;
    bool FExhausted = false;
};

// TAbDfOutputWindow: the decoder's output side. Bytes are gathered after the
// history that back-references reach (32 KiB, 64 KiB in the variant); once
// 256 KiB more are held, all but that history are checksummed, written to the
// target and slid out, so the history is moved once per 256 KiB written and
// the target sees large writes. A 65538-byte match of the variant fits in the
// room kept past the write point.
// In test-only mode nothing is written; the bytes are only counted.
#pragma once

#include "deflate/Checksums.h"
#include "deflate/DeflateExceptions.h"
#include "platform/Streams.h"

#include <cstdint>
#include <cstring>
#include <memory>

class TAbDfOutputWindow {
public:
    // A part limit above 0 stops the output (EAbPartSizedInflate) once that many
    // bytes are held; limits beyond the write point are lowered to it.
    TAbDfOutputWindow(TStream& Target, bool UseDeflate64, bool UseCRC32, int32_t PartSize, bool TestOnly);
    // Writes what is still buffered (errors are left to an explicit Checksum()).
    ~TAbDfOutputWindow();
    TAbDfOutputWindow(const TAbDfOutputWindow&) = delete;
    TAbDfOutputWindow& operator=(const TAbDfOutputWindow&) = delete;

    // The decoding loop keeps the write position in a local and hands it
    // back before anything else touches the window. Every distance up to the
    // bytes produced so far (Current() - Start()) stays inside the buffer.
    uint8_t* Current() const { return FCurrent; }
    void SetCurrent(uint8_t* Current) { FCurrent = Current; }
    const uint8_t* Start() const { return FStart; }
    // The write position that calls for PassLimit(): the part limit or the write point.
    const uint8_t* Limit() const { return FLimit; }
    // Raises EAbPartSizedInflate at the part limit; slides the history otherwise.
    void PassLimit();

    // Copies Length bytes from Distance bytes back, byte by byte in effect, so
    // that a short distance repeats its pattern. May write up to 15 bytes past
    // the end, which the buffer's slack absorbs.
    static void CopyMatch(uint8_t* Dest, int32_t Length, int32_t Distance) {
        const uint8_t* Source = Dest - Distance;
        uint8_t* const End = Dest + Length;
        if (Distance >= 16) {
            do {
                std::memcpy(Dest, Source, 16);
                Dest += 16;
                Source += 16;
            } while (Dest < End);
        } else if (Distance >= 8) {
            do {
                std::memcpy(Dest, Source, 8);
                Dest += 8;
                Source += 8;
            } while (Dest < End);
        } else if (Distance == 1) {
            std::memset(Dest, *Source, Length);
        } else {
            while (Dest < End) *Dest++ = *Source++;
        }
    }

    // Stored data; no part-limit test.
    void AddBuffer(const uint8_t* Buffer, int32_t Count);

    // Bytes produced so far.
    int32_t Position();
    // Flushes, then gives the checksum of everything produced.
    uint32_t Checksum();

private:
    // Room past the largest match for copies that run a few bytes over.
    static constexpr int32_t CopySlack = 16;

    void Slide();
    void Flush();
    void Emit(const uint8_t* Bytes, int32_t Count);

    std::unique_ptr<uint8_t[]> FBuffer;
    uint8_t* FStart;
    TAbDfChecksum FChecksum;
    uint8_t* FCurrent;
    // The earlier of the write point and the part limit.
    uint8_t* FLimit;
    uint8_t* FPartLimit;
    int32_t FHistory;
    TStream& FTarget;
    int64_t FBytesFlushed = 0;
    bool FTestOnly;
    uint8_t* FWritePoint;
};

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
    // that a short distance repeats its pattern. Works in 8-byte words and may
    // write up to CopySlack bytes past the end, which the buffer absorbs; most
    // matches take no loop at all.
    static void CopyMatch(uint8_t* Dest, int32_t Length, int32_t Distance) {
        uint8_t* const End = Dest + Length;
        if (Distance == 1) {
            uint64_t Word = 0x0101010101010101u * Dest[-1];
            StoreWords<4>(Dest, Word);
            Dest += 32;
            while (Dest < End) {
                StoreWords<1>(Dest, Word);
                Dest += 8;
            }
            return;
        }
        const uint8_t* Source = Dest - Distance;
        if (Distance < 8) {
            // Each word stored is right for its first Distance bytes. Once a
            // whole number of periods of at least 8 bytes lies behind, words
            // can be taken from that far back.
            const int32_t Period = (8 + Distance - 1) / Distance * Distance;
            uint8_t* const Whole = Dest + (Period - Distance);
            do {
                StoreWords<1>(Dest, LoadWord(Source));
                Dest += Distance;
                Source += Distance;
            } while (Dest < Whole);
            Source = Dest - Period;
            if (Dest >= End) return;
        }
        CopyWords<5>(Dest, Source);
        Dest += 40;
        Source += 40;
        while (Dest < End) {
            CopyWords<1>(Dest, Source);
            Dest += 8;
            Source += 8;
        }
    }

    // Stored data; no part-limit test.
    void AddBuffer(const uint8_t* Buffer, int32_t Count);

    // Bytes produced so far.
    int64_t Position();
    // Flushes, then gives the checksum of everything produced.
    uint32_t Checksum();

private:
    // Room past the largest match for copies that run over: a match shorter
    // than 40 bytes still writes 40.
    static constexpr int32_t CopySlack = 48;

    static uint64_t LoadWord(const uint8_t* Source) {
        uint64_t Word;
        std::memcpy(&Word, Source, 8);
        return Word;
    }
    template <int Words> static void StoreWords(uint8_t* Dest, uint64_t Word) {
        for (int I = 0; I < Words; ++I) std::memcpy(Dest + 8 * I, &Word, 8);
    }
    // Word by word, so that a distance of 8 or more sees the words it just wrote.
    template <int Words> static void CopyWords(uint8_t* Dest, const uint8_t* Source) {
        for (int I = 0; I < Words; ++I) StoreWords<1>(Dest + 8 * I, LoadWord(Source + 8 * I));
    }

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

// Shared pieces of the inflate tests: memory streams from byte vectors, one
// call of Inflate on bytes, raw zlib compression, and sample inputs.
#pragma once

#include "deflate/DeflateHelper.h"
#include "deflate/Inflate.h"
#include "platform/Streams.h"

#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace inflate_test {

using Bytes = std::vector<uint8_t>;

// Writing leaves the position at the end, so it is set back to 0 for the reader.
inline TMemoryStream StreamOf(const Bytes& Data) {
    TMemoryStream Stream;
    Stream.Write(Data.data(), static_cast<int32_t>(Data.size()));
    Stream.SetPosition(0);
    return Stream;
}

// Copies the whole stream from its first byte, wherever its position stands.
inline Bytes BytesOf(TMemoryStream& Stream) {
    return Bytes(Stream.Memory(), Stream.Memory() + Stream.Size());
}

struct Inflated {
    Bytes Output;
    uint32_t Checksum;
};

// Runs one Inflate from memory to memory. A caller passes its own Helper to set limits or
// callbacks and to read the counts afterwards; its options are overwritten by Options on each
// call. Exceptions pass through, and the partial output is then lost.
inline Inflated InflateBytes(const Bytes& Compressed, int32_t Options = 15,
                             TAbDeflateHelper* Helper = nullptr) {
    TAbDeflateHelper Local;
    TAbDeflateHelper& Used = Helper != nullptr ? *Helper : Local;
    Used.SetOptions(Options);
    TMemoryStream Source = StreamOf(Compressed);
    TMemoryStream Dest;
    const uint32_t Checksum = Inflate(Source, Dest, &Used);
    return {BytesOf(Dest), Checksum};
}

// Computed by zlib, so the expected checksum does not depend on the code under test. Empty data
// gives 0.
inline uint32_t Crc32Of(const Bytes& Data) {
    return static_cast<uint32_t>(crc32(0, Data.data(), static_cast<uInt>(Data.size())));
}

// A raw Deflate stream from zlib; with FullFlushAt, a full flush (an empty
// stored block) is made after that many bytes.
inline Bytes ZlibDeflate(const Bytes& Data, int Level, int Strategy = Z_DEFAULT_STRATEGY,
                         size_t FullFlushAt = SIZE_MAX) {
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream Z{};
    // Negative window bits ask for raw Deflate with a 32 KiB window, without zlib header or
    // trailer.
    if (deflateInit2(&Z, Level, Z_DEFLATED, -15, 8, Strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound covers a single finishing call; the 64 spare bytes leave room for the extra
    // flush.
    Bytes Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 64);
    Z.next_out = Out.data();
    Z.avail_out = static_cast<uInt>(Out.size());
    Z.next_in = const_cast<Bytef*>(Data.data());
    // The default SIZE_MAX makes First the whole input and skips the flush.
    const size_t First = std::min(FullFlushAt, Data.size());
    Z.avail_in = static_cast<uInt>(First);
    if (FullFlushAt < Data.size()) deflate(&Z, Z_FULL_FLUSH);
    // deflate has moved next_in past what it consumed, so only the count grows: with 100 bytes and
    // a flush at 40, 60 are added here.
    Z.avail_in += static_cast<uInt>(Data.size() - First);
    const int Status = deflate(&Z, Z_FINISH);
    deflateEnd(&Z);
    // Tested after deflateEnd so that the zlib state is released before the throw.
    if (Status != Z_STREAM_END) throw std::runtime_error("zlib deflate did not finish");
    Out.resize(Z.total_out);
    return Out;
}

// Sample inputs: text with a large vocabulary, structured binary records,
// random bytes, and long runs.
inline Bytes SampleText(size_t Size, uint32_t Seed = 1) {
    static const char* Words[] = {"eleve",  "classe", "DUPONT", "Marie", "INSERT", "INTO", "VALUES",  "the",
                                  "school", "backup", "merge",  "pupil", "note",   "2009", "octobre", "Lyon"};
    std::mt19937 Random(Seed);
    std::string Text;
    while (Text.size() < Size) {
        // The modulus must match the number of entries in Words.
        Text += Words[Random() % 16];
        Text += (Random() % 9 == 0) ? ".\r\n" : " ";
    }
    // The loop stops at or past Size; this cuts the last word to give the exact length.
    Text.resize(Size);
    return Bytes(Text.begin(), Text.end());
}

inline Bytes SampleBinary(size_t Size, uint32_t Seed = 2) {
    std::mt19937 Random(Seed);
    Bytes Data;
    for (uint32_t Record = 0; Data.size() < Size; ++Record) {
        // A braced list is evaluated left to right, so the random draws keep a fixed order. Each
        // record is 16 bytes, little-endian: a counter, a number below 100, a value with a
        // constant high half, and a field that is often zero.
        const uint32_t Fields[4] = {Record, static_cast<uint32_t>(Random() % 100),
                                    static_cast<uint32_t>(0x40000000u | (Random() & 0xFFFF)),
                                    Random() % 3 == 0 ? static_cast<uint32_t>(Random()) : 0u};
        for (uint32_t Field : Fields)
            for (int I = 0; I < 4; ++I) Data.push_back(static_cast<uint8_t>(Field >> (8 * I)));
    }
    Data.resize(Size);
    return Data;
}

inline Bytes SampleRandom(size_t Size, uint32_t Seed = 3) {
    std::mt19937 Random(Seed);
    Bytes Data(Size);
    for (uint8_t& Byte : Data) Byte = static_cast<uint8_t>(Random());
    return Data;
}

// Runs of 1 to 2000 equal bytes with values 0 to 3; neighbouring runs may share a value and so
// merge into a longer one.
inline Bytes SampleRuns(size_t Size, uint32_t Seed = 4) {
    std::mt19937 Random(Seed);
    Bytes Data;
    while (Data.size() < Size)
        Data.insert(Data.end(), 1 + Random() % 2000, static_cast<uint8_t>(Random() % 4));
    Data.resize(Size);
    return Data;
}

} // namespace inflate_test

// The member framing of a gzip file (RFC 1952): the header with its optional
// fields, and the trailer with the CRC-32 and the size modulo 2^32 of the
// member's data. The Deflate data between them is the Deflate engine's.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <string>

struct TGzipHeader {
    uint32_t MTime = 0;   // Unix seconds; 0 when unknown
    std::string FileName; // the original name, empty when absent
};

struct TGzipTrailer {
    uint32_t Crc32 = 0;
    uint32_t Size = 0;
};

// Whether the stream, at its position, begins a gzip member of method Deflate.
// The position is kept.
bool IsGzipMember(TStream& Source);

// Reads a member header at the stream's position and leaves the stream at the
// Deflate data. Anything else raises EAbGzipInvalid.
TGzipHeader ReadGzipHeader(TStream& Source);
void WriteGzipHeader(TStream& Dest, const TGzipHeader& Header);

// A trailer cut short raises EAbGzipInvalid.
TGzipTrailer ReadGzipTrailer(TStream& Source);
void WriteGzipTrailer(TStream& Dest, const TGzipTrailer& Trailer);

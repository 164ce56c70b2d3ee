// The Deflate encoder's entry: turns a source stream into a Deflate (or
// Deflate64) stream, optionally encrypted, and gives the checksum of the source.
// The whole run works on a private copy of the options, so the caller's object
// only receives the two counts.
#pragma once

#include <cstdint>

#include "deflate/DeflateHelper.h"
#include "platform/Streams.h"

// Compresses Source from its position to its end, appending to Dest at its
// position. Gives the CRC-32 (or, with dfoAdler32, the Adler-32) of the bytes
// read. Helper may be null (defaults); when given it receives the plain and
// compressed counts. With a password the output is encrypted behind its
// 12-byte header. Write failures raise EAbDeflateError.
uint32_t Deflate(TStream& Source, TStream& Dest, TAbDeflateHelper* Helper);

// The stored-only path: stored blocks of at most 65535 bytes; an empty source writes nothing.
uint32_t DeflateStoredOnly(TStream& Source, TStream& Dest, const TAbDeflateHelper& Helper);

// The LZ77 path: lazy matching, blocks cut by the token buffer's full rule;
// StaticOnly writes fixed-tree blocks, else dynamic ones (Choose: the smallest kind).
uint32_t DeflateStaticDynamic(bool StaticOnly, bool Choose, TStream& Source, TAbDeflateHelper& Helper,
                              TStream& Dest);

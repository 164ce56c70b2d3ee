// Inflate: decodes a raw Deflate stream (or its 64 KiB-window variant) from
// the source's position to the destination's position and gives the checksum
// of the produced bytes. Options, the part limit, test-only mode, progress and
// decryption come from the helper; afterwards the helper holds the counts of
// bytes consumed and produced, and the source stands just after the stream.
#pragma once

#include "deflate/DeflateHelper.h"
#include "platform/Streams.h"

#include <cstdint>

// Gives the CRC-32 of the output (Adler-32 with dfoAdler32), or 0 when the
// part limit or a progress abort stopped it early. Corrupt input raises
// EAbInflateError, a wrong password EAbInflatePasswordError before any output.
uint32_t Inflate(TStream& Source, TStream& Dest, TAbDeflateHelper* Helper);

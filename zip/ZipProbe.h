// Recognising zip files: the backward search for the end of central
// directory record, and the probes the archive-type detection runs on a
// candidate file. The probes leave the stream where they found it.
#pragma once

#include "platform/Streams.h"

#include <cstdint>

// The position of the end of central directory record, found by searching
// backwards from the end of Stream; -1 when there is none. On success Stream
// stands at the record (and a span stream stays in direct mode); otherwise
// its position and mode are restored.
int64_t FindEndRecord(TStream& Stream);

// 0 not a zip, 1 a zip, 2 a spanned set (its first bytes are a span marker).
int32_t ProbeZip(TStream& Stream);
// 3 for a zip behind an executable stub ("MZ"), else 0.
int32_t ProbeSelfExtracting(TStream& Stream);

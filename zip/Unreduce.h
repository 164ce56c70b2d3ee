// Methods 2 to 5 (reducing with compression factor 1 to 4): probabilistic
// follower sets in front of a run-length/back-reference scheme escaped by byte 144.
#pragma once

#include "zip/UnzipInput.h"
#include "zip/UnzipOutput.h"

// Decodes until the input is exhausted or the expected size is reached.
// Factor outside 1..4 raises EAbZipInvalidFactor. A follower set of more than
// 32 bytes is corrupt data and ends decoding before any output.
void Unreduce(TAbUnzipInput& Input, TAbUnzipOutput& Output, int Factor);

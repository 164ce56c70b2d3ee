// Method 6 (imploding): Shannon-Fano coded literals (or plain bytes), lengths
// and distances over a 4 KiB or 8 KiB window.
#pragma once

#include "zip/UnzipInput.h"
#include "zip/UnzipOutput.h"

// Decodes until the input is exhausted or the expected size is reached.
// LiteralTree: the data carries a third tree for literals (and matches are at
// least 3 bytes long, else 2). A tree description that lists more values than
// its table holds is corrupt data and ends decoding before any output.
void Explode(TAbUnzipInput& Input, TAbUnzipOutput& Output, bool BigDictionary, bool LiteralTree);

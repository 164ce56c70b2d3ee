// Method 1 (shrinking): LZW with codes of 9 to 13 bits and partial clearing.
#pragma once

#include "zip/UnzipInput.h"
#include "zip/UnzipOutput.h"

// Decodes until the input is exhausted; the expected size is not consulted.
// Corrupt data that would need a longer string than the table can hold ends
// decoding early, leaving the short output to the CRC check.
void Unshrink(TAbUnzipInput& Input, TAbUnzipOutput& Output);

// The values of -m (method) and -l (Deflate level) of cumulor-zip. They take
// the names and numbers other archivers use as well as the tool's first
// words, case ignored: -m stored|deflate|deflate64|bzip2|lzma|xz|zstd (or
// 0, 8, 9, 12, 14, 95, 93; "deflated" and "best" stay), -l 0-9 as zip counts levels (0 stored, 1 superfast,
// 2 fast, 3-8 normal, 9 maximum) or normal|maximum|fast|superfast|stored.
#pragma once

#include "zipkit/ZipKit.h"

#include <string>

TAbZipSupportedMethod MethodChoice(const std::string& Value);
TAbZipDeflationOption LevelChoice(const std::string& Value);
// The Deflate engine's level letter for a level ('0' for stored).
char LevelLetter(TAbZipDeflationOption Level);

// The kinds of archive the zip kit tells apart, and their detection from a
// file's name and content: the extension chooses which probe may look at the
// content, so a zip archive named "x.sav" is no known kind at all.
#pragma once

#include <cstdint>
#include <string>

enum TAbArchiveType : uint8_t {
    akUnknown = 0,
    akZip = 1,
    akSpannedZip = 2,
    akSelfExtractingZip = 3,
    akTar = 4,
    akGzip = 5,
    akGzippedTar = 6,
    akCabinet = 7,
};

// An existing non-empty file is probed by the probe of its extension; a
// missing or empty one is judged by the extension alone.
TAbArchiveType DetectArchiveKind(const std::string& FileName);

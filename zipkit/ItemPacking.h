// How an item's data is packed, whatever the archive's kind, for callers that
// name methods (listings, progress lines) without knowing the formats' item
// classes: a zip item reports its record's method and flags, looking inside
// WinZip AES for the data's own method; a gzip member is deflated; tar data
// is stored.
#pragma once

#include <cstdint>

class TAbArchiveItem;

struct TAbItemPacking {
    uint16_t Method = 0;     // as recorded: zip's method number (99 for WinZip AES)
    uint16_t Flags = 0;      // zip's general purpose bits (Deflate's level in bits 1 and 2)
    uint8_t AesStrength = 0; // 1, 2, 3 for 128, 192, 256-bit WinZip AES; 0 for none
    uint16_t DataMethod = 0; // the method of the data itself (inside AES when AesStrength is set)
};

TAbItemPacking ItemPacking(const TAbArchiveItem& Item);

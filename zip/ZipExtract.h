// Extraction and testing of one zip item, installed in the zip archive's hooks.
// The data is decoded by method: stored data is copied here, Deflate and
// Deflate64 go to the inflater, the legacy methods to TAbUnzipHelper; the
// result is checked against the item's CRC-32. Encrypted items ask the
// archive's password event for another password a bounded number of times.
#pragma once

#include "platform/Streams.h"
#include "zip/ZipArchive.h"

#include <string>

// Decodes the item into OutStream from its current position and tells whether
// its CRC-32 matched; every other failure raises. Decoded data is never let
// past the item's declared size, and an item whose data runs into another
// item's entry is refused.
bool DecodeItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream& OutStream);

// The version needed to extract is a hint: items are refused by what they
// hold, not by the writer's number, up to the highest version of the methods
// decoded here (6.3): EAbZipVersion past it.
void RequireReadableVersion(const TAbZipItem& Item);

// A stored name holding a NUL byte reads as text only up to it, so it cannot
// name the item's file: EAbException "Invalid stored name".
void RequireWholeName(const TAbZipItem& Item);

// The CRC mismatch of Item: told to the archive's item-failure event when one
// is set, otherwise raised as EAbZipBadCRC.
void ReportBadCrc(TAbZipArchive& Archive, TAbZipItem& Item);

// Decodes the item into OutStream from its current position. A CRC mismatch is
// reported to the archive's item-failure event when one is set (and this then
// returns normally), otherwise raised as EAbZipBadCRC.
void ExtractItemToStream(TAbZipArchive& Archive, TAbZipItem& Item, TStream& OutStream);

// Decodes the item into a new temporary file beside the confirmed output name
// and renames it into place, with the item's date, time and attributes, once
// its CRC-32 has matched. Declining the overwrite does nothing. Links and
// special files in the way are refused; a failure leaves neither a temporary
// file nor a changed target. A folder entry makes its folder.
void ExtractItemToFile(TAbZipArchive& Archive, TAbZipItem& Item, const std::string& OutputName);

// Checks the local header against the central record and decodes the item
// without keeping the output; returns normally when the item is sound.
void TestItemData(TAbZipArchive& Archive, TAbZipItem& Item);

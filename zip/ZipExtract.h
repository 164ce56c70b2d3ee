// Extraction and testing of one zip item, installed in the zip archive's hooks.
// The data is decoded by method: stored data is copied here, Deflate and
// Deflate64 go to the inflater, the legacy methods to TAbUnzipHelper; the
// result is checked against the item's CRC-32. Encrypted items ask the
// archive's password event for another password a bounded number of times.
#pragma once

#include "platform/Streams.h"
#include "zip/ZipArchive.h"

#include <string>

// Decodes the item into OutStream from its current position. A CRC mismatch is
// reported to the archive's item-failure event when one is set (and this then
// returns normally), otherwise raised as EAbZipBadCRC.
void ExtractItemToStream(TAbZipArchive& Archive, TAbZipItem& Item, TStream& OutStream);

// Decodes the item into a temporary file, copies it to the confirmed output
// name and gives it the item's date, time and attributes. Declining the
// overwrite does nothing. A failure leaves no temporary file and no partial
// output; a file that existed before is only removed once it was being replaced.
void ExtractItemToFile(TAbZipArchive& Archive, TAbZipItem& Item, const std::string& OutputName);

// Checks the local header against the central record and decodes the item
// without keeping the output; returns normally when the item is sound.
void TestItemData(TAbZipArchive& Archive, TAbZipItem& Item);

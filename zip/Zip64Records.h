// The Zip64 records that writers add when a size, offset or count outgrows
// the classic fields: the end record with its locator, and the
// extended-information extra field (0x0001) of the file headers. Sizes,
// offsets and counts are held at 64 bits; disk numbers stay 16-bit, so a
// larger one raises EAbZipTooLarge, never a value cut short.
#pragma once

#include "archive/Errors.h"
#include "platform/Streams.h"
#include "zip/ZipRecords.h"

#include <cstdint>
#include <string>

inline constexpr uint32_t AbZip64EndRecordSignature = 0x06064B50;
inline constexpr uint32_t AbZip64LocatorSignature = 0x07064B50;

// A Zip64 disk number past what this version of the engine holds.
class EAbZipTooLarge : public EAbZipException {
public:
    EAbZipTooLarge();
};

// Puts the values of the Zip64 end record in EndRecord and gives the
// position where the central directory ends (that record's); Tail, the
// classic record's position, when the archive has no usable Zip64 record.
// The record is the one the locator before the classic record points at, or,
// when bytes put in front of the archive moved it, the one right before the
// locator. Its values are taken whenever it is found and consistent (it ends
// before the locator and, on its own disk, the directory it names ends
// before it). A classic
// record holding a 0xFFFF or 0xFFFFFFFF marker beside a locator whose record
// cannot be used is EAbZipInvalid; without a locator the classic values
// stand, as they always did.
int64_t ApplyZip64EndRecord(TStream& Stream, TAbZipDirectoryFileFooter& EndRecord, int64_t Tail);

// Writes the Zip64 end record, holding EndRecord's values, at Stream's
// position, RecordOffset on its disk, and its locator after it.
void WriteZip64EndRecords(TStream& Stream, const TAbZipDirectoryFileFooter& EndRecord, uint64_t RecordOffset);
inline constexpr int32_t AbZip64EndRecordsSize = 56 + 20;

// Replaces the fields of a central record that hold the marker by their
// values from its Zip64 field (uncompressed size, compressed size, local
// header offset, starting disk: those marked, in that order), then drops the
// field: the record then says all it means in its classic fields, which is
// how a save writes it back. EAbZipInvalid when a marked value is missing.
// True when the record had the field.
bool ApplyZip64Field(TAbZipDirectoryFileHeader& Record);
// The same for a local header, whose Zip64 field holds only sizes; the field stays.
void ApplyZip64Field(TAbZipLocalFileHeader& Header);

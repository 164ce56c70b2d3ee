// The extra fields of a zip record that this engine reads: the modification
// time kept by NTFS hosts (0x000a) and by Unix hosts (0x5455), and the UTF-8
// name (0x7075) some writers add beside a name in another code page. The
// Zip64 field (0x0001) is read by zip/Zip64Records, which holds its rules.
// Every other field is carried as it is and never looked at. A field that is cut
// short or holds less than it should is taken as absent: extra fields only
// add detail and never make an item unreadable. The one field written is the
// Unix time field, with the modification time only, as Info-ZIP's zip writes
// it in the central record (so the same bytes serve the local header).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The data of the first field with this id, when the fields up to it are well formed.
std::optional<std::string> FindExtraField(const std::string& Extra, uint16_t Id);

// The modification time in seconds since 1970 (UTC), from the Unix field
// first, else the NTFS one.
std::optional<int64_t> ExtraModificationTime(const std::string& Extra);

// The UTF-8 name of the 0x7075 field, when it was made for exactly these name bytes.
std::optional<std::string> ExtraUnicodeName(const std::string& Extra, const std::string& StoredName);

// Extra with the time fields (0x5455, 0x000a) taken out and, when UnixTime
// fits the Unix field's signed 32 bits, a Unix field holding it added at the
// end. Bytes after a malformed field are dropped: no reader could reach past
// them to the field added.
std::string WithUnixTimeField(const std::string& Extra, int64_t UnixTime);
// Extra without the fields with this id; bytes from a malformed field on stay as they are.
std::string WithoutExtraField(const std::string& Extra, uint16_t Id);
// Extra without its Unix and NTFS time fields, which a new content outdates.
std::string WithoutTimeFields(const std::string& Extra);

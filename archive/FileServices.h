// File-system services of the archive engine: directories, temporary names,
// sizes, attributes, DOS date-times, flushing and short names. Failures are
// reported as the comments say: exceptions for ShortPathName,
// ForceDirectoryPath, TempFileName and FlushToDisk, result codes otherwise.
#pragma once

#include <cstdint>
#include <string>

class TFileStream;

// False for names holding "*" or "?" and for unreadable entries; else whether
// the entry is a directory.
bool IsExistingDirectory(const std::string& Name);
// Creates every missing level of an absolute directory path; a failed
// creation raises EInOutError with the system's code.
void ForceDirectoryPath(const std::string& Path);
// "VMS" + number + ".tmp" in Dir when it exists, else in the system's
// temporary folder. With Create, a new unique file is created empty (or
// EInOutError); without it, the number is 1 and nothing is created.
std::string TempFileName(const std::string& Dir, bool Create);
// Size of the first entry that the name finds with any attribute; -1 if none.
int64_t FileSizeOf(const std::string& Name);
// Attribute bits, -1 when they cannot be read.
int32_t ReadFileAttributes(const std::string& Name);
// 0 on success, else the system's error code.
int32_t WriteFileAttributes(const std::string& Name, int32_t Attributes);
// Last-write time of an open file, local time, packed.
uint32_t FileDosDateTime(const TFileStream& File);
// Opens the file for writing and sets its last-write time: 0 or an error code.
int32_t SetFileDosDateTime(const std::string& Name, uint32_t DosDateTime);
uint32_t NowAsDosDateTime();
// Writes the file's buffers out; raises EInOutError on failure.
void FlushToDisk(TFileStream& File);
// The name with every component in its short form (the long name where the
// file system has none). A missing directory raises EAbException "Path not
// found" (code 0); a missing file raises EAbFileNotFound.
std::string ShortPathName(const std::string& Name);

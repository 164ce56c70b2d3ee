// Rules on path texts in the Windows form: "\" separates components, "X:"
// names a drive, "\\server\share" a network share; stored names may use "/".
// Nothing here touches the file system. Positions in results count from 0
// unless a function says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TAbPathKind : uint8_t { pkBareName = 0, pkRelative = 1, pkRooted = 2 };

// Appends "\" unless Path is empty or ends with "\", ":" or a NUL character.
std::string AddTrailingBackslash(const std::string& Path);
// With at least N backslashes in S, the number of characters before the N-th
// one; otherwise the length of S. N of 0 or less gives 0.
int32_t PrefixBeforeNthBackslash(const std::string& S, int32_t N);
// Rooted: ":" or "\\" anywhere; relative: "\" or "/"; else a bare name.
TAbPathKind PathKindOf(const std::string& Path);
// Splits a file name ("/" taken as "\") into its drive ("C:" or
// "\\server\share"), its directory path (ending in "\" unless empty) and its name.
void SplitFileSpec(const std::string& FileName, std::string& Drive, std::string& Path, std::string& Name);
// The components of a directory path, one trailing "\" ignored; an empty
// component between two adjacent "\" is kept.
std::vector<std::string> SplitDirectories(const std::string& Path);
// The name without its drive or share (a leading "\" stays for the caller).
std::string RemoveDrive(const std::string& Name);
// Removes "..\" from the start as long as the name starts with it.
std::string RemoveLeadingDotDot(const std::string& Name);
std::string ToBackslashes(const std::string& Name);
std::string ToForwardSlashes(const std::string& Name);
// The name of spanned image N + 1: BACKUP.ZIP, 0 -> BACKUP.Z01; 99 -> BACKUP.Z00.
std::string NextVolumeName(const std::string& Name, uint16_t N);

// Drive letters, removable media, free space and volume labels of the paths
// the engine writes spanned archives to.
#pragma once

#include <cstdint>
#include <string>

// The first character of the full path when it holds ":", else 'A'.
char DriveLetterOf(const std::string& Path);
// Whether the drive of the full path (up to its first ":") is removable media.
bool IsRemovableDrive(const std::string& Path);
// Bytes free for the path's drive: -1 when unknown (not a rooted path, no such
// drive, a RAM disk), 0x7FFFFFFF for anything larger and for network shares
// the system cannot measure.
int32_t DriveFreeSpace(const std::string& Path);
// Sets the label of drive Letter to the first 11 characters of Label: 0 or an
// error code.
int32_t WriteVolumeName(const std::string& Label, char Letter);

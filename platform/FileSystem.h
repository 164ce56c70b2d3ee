// File services on internal (Windows-form) names: existence, rename, copy,
// delete, directories, current directory, full names, attributes, last-write
// dates and flushing. Attributes are emulated: read-only when the owner may
// not write, hidden when the name begins with a dot, directory for
// directories, archive on every other file; system only for entries that are
// neither regular files nor directories (pipes, devices, sockets), so that no
// ordinary search hands one to the engine. Names that map onto no host path
// (other drives, network shares) are simply not found.
#pragma once

#include <cstdint>
#include <string>

class TFileStream;

enum : int32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// A file (not a directory) of that name exists. Existence checks answer
// false only when nothing is there (no such entry, a path component that is
// no folder, or a name with no host form); any other failure to look raises
// EInOutError naming the entry, as a missing answer is no answer.
bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Name);

// The functions below that answer bool leave the failing call's errno on
// false, so that LastOSError / RaiseLastOSError tell why.

// Renames or moves; fails, changing nothing, when NewName exists.
bool RenameFile(const std::string& OldName, const std::string& NewName);
// Puts Source in Target's place in one step: Target is either the old file or
// the whole new one, never missing, whenever the process stops.
bool ReplaceFile(const std::string& Source, const std::string& Target);
// The same for a file that is open: the stream takes Target's name.
bool ReplaceFile(TFileStream& Source, const std::string& Target);
// Whether the replaces above need every handle of this process on Target
// closed first: Windows replaces no file that a handle holds open without
// delete sharing, as an archive's own deny-write stream does.
#ifdef _WIN32
inline constexpr bool kReplaceNeedsTargetClosed = true;
#else
inline constexpr bool kReplaceNeedsTargetClosed = false;
#endif
// The file a chain of symbolic links leads to; the name itself when it is no
// link or leads nowhere (a missing entry). Other failures raise EInOutError.
std::string ResolveLinks(const std::string& FileName);
// Gives the open file the permission bits (and, where allowed, the owner) of
// the file named From; nothing when From is absent. Raises EInOutError when
// From cannot be looked at or the bits cannot be set.
void CopyFileMode(const std::string& From, TFileStream& To);
// Takes the exclusive lock on an open file, as a deny-write open does, and
// checks that its name still leads to it: 0, or 32 (sharing violation) when
// another process holds a lock or the file was replaced since it was opened,
// or the code of any other failure.
int32_t LockForUpdate(TFileStream& File);
// Copies contents, last-write time and the read-only bit, replacing Dest; a
// copy onto the source itself fails and leaves it intact.
bool CopyFile(const std::string& Source, const std::string& Dest);
// Deletes a file; never a directory.
bool DeleteFile(const std::string& FileName);
bool CreateDir(const std::string& Dir);
bool RemoveDir(const std::string& Dir);

// The process's current directory, "Z:\..." (raises EInOutError when the host
// directory has no internal form).
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& Dir);
// The full name: relative names are taken from the current directory, "." and
// ".." components are resolved, "/" becomes "\". An empty name stays empty.
std::string ExpandFileName(const std::string& FileName);
// The running program's full name.
std::string ExecutableFileName();

// Attribute bits; -1 when nothing of that name is there (as for the
// existence checks); other failures raise EInOutError.
int32_t FileGetAttr(const std::string& FileName);
// Changes only the read-only bit (the write permission); 0 or an error code.
int32_t FileSetAttr(const std::string& FileName, int32_t Attr);
// Attributes of a host directory entry; Name is its last component.
int32_t AttributesOf(const std::string& Name, uint32_t Mode);

// Last-write time of an open file as DOS date-time.
uint32_t FileGetDate(const TFileStream& File);
// Opens the file for writing and sets its last-write time; 0 or an error code.
int32_t FileSetDate(const std::string& FileName, uint32_t DosDateTime);
// Writes the file's buffers out; raises EInOutError naming it on failure.
void FlushFile(TFileStream& File);

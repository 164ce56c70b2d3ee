// Writing extracted files under a trusted folder without following links.
// The base folder is the caller's choice and is opened as named; every
// component below it is opened with O_NOFOLLOW and O_DIRECTORY relative to its
// parent, so a link or a special file already in the target can never send a
// write elsewhere or block on a pipe. A file is written to a new temporary file
// beside its final name and renamed into place only when the caller commits
// it; dates and modes are set through the open descriptor.
#pragma once

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TNoFollowTempFile;

// An open folder reached from a base folder through plain folders only.
class TNoFollowFolder {
public:
    enum class TEntryKind { None, Regular, Directory, Other };

    // Opens Base (an internal path; empty means the current folder), then each
    // of Components below it. A missing component is created when Create is
    // set, else EInOutError 3 (path not found, also for a missing Base); a link
    // or anything other than a folder in the way is EInOutError 5 naming it.
    TNoFollowFolder(const std::string& Base, const std::vector<std::string>& Components, bool Create);
    ~TNoFollowFolder();
    TNoFollowFolder(const TNoFollowFolder&) = delete;
    TNoFollowFolder& operator=(const TNoFollowFolder&) = delete;

    // What Name is in this folder; a link is Other. None only when nothing is
    // there; a failure to look raises EInOutError naming the entry.
    TEntryKind KindOf(const std::string& Name) const;
    // Refuses (EInOutError 5) a link, folder or special file named Name here:
    // only a regular file may be replaced by a committed temporary file.
    void RequireReplaceable(const std::string& Name) const;
    // A new, empty, uniquely named temporary file in this folder.
    std::unique_ptr<TNoFollowTempFile> NewTempFile();

    const std::string& DisplayName() const { return FDisplayName; }

private:
    friend class TNoFollowTempFile;
    // A new "VMS<hex>.tmp" here: the file SourceHandle linked under it, or,
    // without one, a new empty file whose descriptor goes to Handle.
    std::string CreateNamed(int& Handle, int SourceHandle);

    int FHandle = -1;
    std::string FDisplayName;
};

// A temporary file inside a TNoFollowFolder: unnamed where the file system
// allows it (so a killed process leaves none), else named "VMS<hex>.tmp". It
// is removed when destroyed unless it was committed under its final name.
// Reads and writes raise EInOutError on any failure of the system (never a
// short count or an early end); Seek gives -1 only for a position before the start.
class TNoFollowTempFile : public TStream {
public:
    TNoFollowTempFile(TNoFollowFolder& Folder, int Handle, std::string Name);
    ~TNoFollowTempFile() override;
    TNoFollowTempFile(const TNoFollowTempFile&) = delete;
    TNoFollowTempFile& operator=(const TNoFollowTempFile&) = delete;

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    void SetSize(int64_t NewSize) override;

    // Last-write time from a packed DOS date-time (local time).
    void SetDosDateTime(uint32_t DosDateTime);
    // Read-only clears every write bit; otherwise the owner may write.
    void SetReadOnly(bool ReadOnly);
    // Last-write time to the second (Unix seconds, UTC); HostDetails.cpp.
    void SetModificationTime(int64_t UnixTime);
    // The permission bits of a Unix mode (Mode & 0777, never set-id or sticky
    // bits); a host without them makes the file read-only when the owner may
    // not write. HostDetails.cpp.
    void SetUnixPermissions(uint32_t Mode);
    // Renames the file to Name in its folder, replacing a regular file of that
    // name; anything else there (a folder, a link, a pipe) is EInOutError 5.
    // The file is closed first; a failed close raises and nothing is replaced.
    // The stream is not to be used afterwards.
    void Commit(const std::string& Name);

    // Empty while the file has no name.
    const std::string& TempName() const { return FName; }

private:
    // The name given in errors: the file's own, or its folder's while it has none.
    std::string Shown() const;
    void CloseHandle();
    // Removes the temporary name after a failed commit; when that fails too,
    // Failure's message names the file left behind.
    void RemoveNamed(Exception& Failure);

    TNoFollowFolder& FFolder;
    int FHandle;
    std::string FName;
    bool FCommitted = false;
};

// No-follow folder walk and temporary files committed by rename; see SafeCreate.h.
#include "platform/SafeCreate.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/HostPaths.h"
#include "platform/RandomBytes.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int32_t kPathNotFound = 3;
constexpr int32_t kAccessDenied = 5;

[[noreturn]] void RaiseFor(int32_t Code, const std::string& Name) {
    throw EInOutError(SystemErrorMessage(Code) + " : " + Name, Code, Name);
}

[[noreturn]] void RefuseEntry(const std::string& Name) {
    throw EInOutError("Lien ou fichier spécial refusé : " + Name, kAccessDenied, Name);
}

// What Name is in Folder; None only when nothing is there. Shown names it in errors.
TNoFollowFolder::TEntryKind KindAt(int Folder, const std::string& Name, const std::string& Shown) {
    struct stat Info;
    if (::fstatat(Folder, Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return TNoFollowFolder::TEntryKind::None;
        RaiseFor(LastOSError(), Shown);
    }
    if (S_ISREG(Info.st_mode)) return TNoFollowFolder::TEntryKind::Regular;
    if (S_ISDIR(Info.st_mode)) return TNoFollowFolder::TEntryKind::Directory;
    return TNoFollowFolder::TEntryKind::Other;
}

// The name shown for Name inside the folder shown as Folder.
std::string Inside(const std::string& Folder, const std::string& Name) {
    return Folder.empty() || Folder.back() == '\\' ? Folder + Name : Folder + '\\' + Name;
}

// A component must be a plain name: the walk never climbs or stays in place.
bool IsPlainComponent(const std::string& Name) {
    return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
           Name.find('\0') == std::string::npos;
}

} // namespace

TNoFollowFolder::TNoFollowFolder(const std::string& Base, const std::vector<std::string>& Components,
                                 bool Create)
    : FDisplayName(Base) {
    std::string Host = ".";
    if (!Base.empty()) {
        const auto Converted = HostPath(Base);
        if (!Converted || Converted->empty()) RaiseFor(kPathNotFound, Base);
        Host = *Converted;
    }
    FHandle = ::open(Host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FHandle < 0) RaiseFor(errno == ENOENT ? kPathNotFound : LastOSError(), Base);
    for (const std::string& Component : Components) {
        if (!FDisplayName.empty() && FDisplayName.back() != '\\') FDisplayName += '\\';
        FDisplayName += Component;
        if (!IsPlainComponent(Component)) RefuseEntry(FDisplayName);
        int Next = ::openat(FHandle, Component.c_str(), kFolderFlags);
        if (Next < 0 && errno == ENOENT && Create) {
            if (::mkdirat(FHandle, Component.c_str(), 0777) != 0 && errno != EEXIST)
                RaiseFor(LastOSError(), FDisplayName);
            Next = ::openat(FHandle, Component.c_str(), kFolderFlags);
        }
        if (Next < 0) {
            const int Error = errno;
            if (Error == ENOTDIR && KindAt(FHandle, Component, FDisplayName) == TEntryKind::Regular)
                throw EInOutError("Un fichier occupe la place du dossier : " + FDisplayName, kAccessDenied,
                                  FDisplayName);
            if (Error == ELOOP || Error == ENOTDIR) RefuseEntry(FDisplayName);
            RaiseFor(Error == ENOENT ? kPathNotFound : WindowsErrorCode(Error), FDisplayName);
        }
        ::close(FHandle); // a folder opened to read: nothing written can be lost
        FHandle = Next;
    }
}

TNoFollowFolder::~TNoFollowFolder() {
    if (FHandle >= 0) ::close(FHandle);
}

TNoFollowFolder::TEntryKind TNoFollowFolder::KindOf(const std::string& Name) const {
    return KindAt(FHandle, Name, Inside(FDisplayName, Name));
}

void TNoFollowFolder::RequireReplaceable(const std::string& Name) const {
    const std::string Shown = Inside(FDisplayName, Name);
    if (!IsPlainComponent(Name)) RefuseEntry(Shown);
    const TEntryKind Kind = KindOf(Name);
    if (Kind != TEntryKind::None && Kind != TEntryKind::Regular) RefuseEntry(Shown);
}

std::string TNoFollowFolder::CreateNamed(int& Handle, int SourceHandle) {
    for (;;) {
        uint32_t Number = 0;
        RandomBytes(&Number, sizeof Number);
        char Name[24];
        std::snprintf(Name, sizeof Name, "VMS%X.tmp", Number);
        if (SourceHandle >= 0) {
            const std::string Source = "/proc/self/fd/" + std::to_string(SourceHandle);
            if (::linkat(AT_FDCWD, Source.c_str(), FHandle, Name, AT_SYMLINK_FOLLOW) == 0) return Name;
        } else {
            Handle = ::openat(FHandle, Name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (Handle >= 0) return Name;
        }
        if (errno != EEXIST) RaiseFor(LastOSError(), FDisplayName);
    }
}

std::unique_ptr<TNoFollowTempFile> TNoFollowFolder::NewTempFile() {
    // An unnamed file, where the file system has them, leaves nothing behind
    // when the process is killed; it gets a name only when committed.
    static const bool CanLinkUnnamed = ::access("/proc/self/fd", X_OK) == 0;
    if (CanLinkUnnamed) {
        const int Unnamed = ::openat(FHandle, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (Unnamed >= 0) return std::make_unique<TNoFollowTempFile>(*this, Unnamed, std::string());
        // Only a file system without unnamed files falls back to a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) RaiseFor(LastOSError(), FDisplayName);
    }
    int Handle = -1;
    std::string Name = CreateNamed(Handle, -1);
    return std::make_unique<TNoFollowTempFile>(*this, Handle, std::move(Name));
}

TNoFollowTempFile::TNoFollowTempFile(TNoFollowFolder& Folder, int Handle, std::string Name)
    : FFolder(Folder), FHandle(Handle), FName(std::move(Name)) {}

TNoFollowTempFile::~TNoFollowTempFile() {
    if (FHandle >= 0) ::close(FHandle);
    if (!FCommitted && !FName.empty()) ::unlinkat(FFolder.FHandle, FName.c_str(), 0);
}

std::string TNoFollowTempFile::Shown() const {
    return FName.empty() ? FFolder.FDisplayName : Inside(FFolder.FDisplayName, FName);
}

int32_t TNoFollowTempFile::Read(void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    ssize_t Got;
    do Got = ::read(FHandle, Buffer, static_cast<size_t>(Count));
    while (Got < 0 && errno == EINTR);
    if (Got < 0) RaiseFor(ReadFaultCode(errno), Shown());
    return static_cast<int32_t>(Got);
}

int32_t TNoFollowTempFile::Write(const void* Buffer, int32_t Count) {
    int32_t Done = 0;
    while (Done < Count) {
        const ssize_t Put =
            ::write(FHandle, static_cast<const char*>(Buffer) + Done, static_cast<size_t>(Count - Done));
        if (Put < 0 && errno == EINTR) continue;
        if (Put <= 0) RaiseFor(Put < 0 ? WriteFaultCode(errno) : 112, Shown());
        Done += static_cast<int32_t>(Put);
    }
    return Done;
}

int64_t TNoFollowTempFile::Seek(int64_t Offset, int Origin) {
    const int Whence = Origin == soFromBeginning ? SEEK_SET : Origin == soFromCurrent ? SEEK_CUR : SEEK_END;
    const off_t At = ::lseek(FHandle, Offset, Whence);
    // A position before the start is refused with -1, as by the file stream.
    if (At < 0 && errno == EINVAL) return -1;
    if (At < 0) RaiseFor(LastOSError(), Shown());
    return At;
}

void TNoFollowTempFile::SetSize(int64_t NewSize) {
    if (::ftruncate(FHandle, NewSize) != 0) RaiseFor(WriteFaultCode(errno), Shown());
}

void TNoFollowTempFile::SetDosDateTime(uint32_t DosDateTime) {
    const struct timespec Times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(DosDateTimeToUnix(DosDateTime)), 0}};
    if (::futimens(FHandle, Times) != 0) RaiseFor(LastOSError(), Shown());
}

void TNoFollowTempFile::SetReadOnly(bool ReadOnly) {
    struct stat Info;
    if (::fstat(FHandle, &Info) != 0) RaiseFor(LastOSError(), Shown());
    const mode_t Old = Info.st_mode & 07777;
    const mode_t Mode = ReadOnly ? Old & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH} : Old | S_IWUSR;
    if (Mode != Old && ::fchmod(FHandle, Mode) != 0) RaiseFor(LastOSError(), Shown());
}

void TNoFollowTempFile::CloseHandle() {
    const int Handle = FHandle;
    FHandle = -1;
    if (::close(Handle) != 0 && errno != EINTR) RaiseFor(WriteFaultCode(errno), Shown());
}

void TNoFollowTempFile::Commit(const std::string& Name) {
    FFolder.RequireReplaceable(Name);
    const std::string Shown = Inside(FFolder.FDisplayName, Name);
    // A rename replaces the target in one step. An unnamed file is linked
    // straight under its name when that is free (a link never replaces), else
    // under a temporary name first.
    // The file is closed before it replaces anything, since a close may be
    // the first to report that written data was lost.
    if (FName.empty()) {
        const std::string Source = "/proc/self/fd/" + std::to_string(FHandle);
        if (::linkat(AT_FDCWD, Source.c_str(), FFolder.FHandle, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            try {
                CloseHandle();
            } catch (...) {
                ::unlinkat(FFolder.FHandle, Name.c_str(), 0);
                throw;
            }
            FCommitted = true;
            return;
        }
        if (errno != EEXIST) RaiseFor(LastOSError(), Shown);
        int Unused = -1;
        FName = FFolder.CreateNamed(Unused, FHandle);
    }
    try {
        CloseHandle();
        if (::renameat(FFolder.FHandle, FName.c_str(), FFolder.FHandle, Name.c_str()) != 0)
            RaiseFor(LastOSError(), Shown);
    } catch (Exception& E) {
        RemoveNamed(E);
        throw;
    }
    FCommitted = true;
}

void TNoFollowTempFile::RemoveNamed(Exception& Failure) {
    if (FName.empty()) return;
    // A disk that fails the commit may fail the clean-up too: the file left
    // behind is then named, so that the user can remove it.
    if (::unlinkat(FFolder.FHandle, FName.c_str(), 0) != 0 && !IsAbsentError(errno))
        Failure.AppendLeftBehind("\nFichier temporaire laissé : ", Inside(FFolder.FDisplayName, FName));
    FName.clear();
}

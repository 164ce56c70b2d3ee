// The file stream on a raw descriptor, so the platform layer can flush,
// date-stamp, lock and truncate the very file the engine has open.
// Sharing between processes rests on flock: an open that denies writing holds
// an exclusive lock for its lifetime; an open that writes only checks that no
// such lock is held, so that the same process can still open a file it writes
// to again with a lock. Every failing call raises EInOutError naming the file:
// a read error is never taken for the end of the file, nor a failed write for
// a short one.
#include "platform/Streams.h"

#include "platform/Exceptions.h"
#include "platform/HostPaths.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often an open that locks tries again when its name was given to another
// file (by a rename) between the open and the lock.
constexpr int kLockAttempts = 16;

bool DeniesWriting(uint16_t Mode) {
    const uint16_t Sharing = Mode & 0x00F0;
    return Mode != fmCreate && (Sharing == fmShareExclusive || Sharing == fmShareDenyWrite);
}

bool AsksToWrite(uint16_t Mode) {
    return Mode == fmCreate || (Mode & 0x0003) == fmOpenWrite || (Mode & 0x0003) == fmOpenReadWrite;
}

// Whether the name still leads to the open file: 1 yes, 0 no (renamed away
// or replaced), -1 when the question cannot be answered (errno set).
int StillNamed(int Handle, const std::string& Host) {
    struct stat Open, Named;
    if (::fstat(Handle, &Open) != 0) return -1;
    if (::stat(Host.c_str(), &Named) != 0) return IsAbsentError(errno) ? 0 : -1;
    return Open.st_dev == Named.st_dev && Open.st_ino == Named.st_ino ? 1 : 0;
}

int Fail(int Handle, int Error) {
    ::close(Handle);
    errno = Error;
    return -1;
}

// A lock refused because another holder has it is a sharing violation; any
// other failure keeps its own code.
int LockFailure() {
    return errno == EWOULDBLOCK ? EBUSY : errno;
}

// Opens the host file for Mode; the handle, or -1 with errno set. Only
// fmCreate creates; a create truncates only once it is known that no other
// process holds a lock.
int OpenHandle(const std::string& FileName, uint16_t Mode) {
    const auto Host = HostPath(FileName);
    if (!Host || Host->empty()) {
        errno = ENOENT;
        return -1;
    }
    int Flags = O_CLOEXEC | O_NONBLOCK;
    if (Mode == fmCreate) {
        Flags |= O_RDWR | O_CREAT;
    } else {
        switch (Mode & 0x0003) {
        case fmOpenWrite:
            Flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            Flags |= O_RDWR;
            break;
        default:
            Flags |= O_RDONLY;
            break;
        }
    }
    for (int Attempt = 0;; ++Attempt) {
        const int Handle = ::open(Host->c_str(), Flags, 0666);
        if (Handle < 0) return -1;
        struct stat Info;
        if (::fstat(Handle, &Info) != 0) return Fail(Handle, errno);
        if (!S_ISREG(Info.st_mode)) return Fail(Handle, EACCES);
        if (DeniesWriting(Mode)) {
            if (::flock(Handle, LOCK_EX | LOCK_NB) != 0) return Fail(Handle, LockFailure());
            const int Named = StillNamed(Handle, *Host);
            if (Named < 0) return Fail(Handle, errno);
            if (Named == 0) {
                // Replaced by a rename meanwhile: the lock must be on the file the name leads to now.
                ::close(Handle);
                if (Attempt + 1 < kLockAttempts) continue;
                errno = EBUSY;
                return -1;
            }
        } else if (AsksToWrite(Mode)) {
            if (::flock(Handle, LOCK_SH | LOCK_NB) != 0) return Fail(Handle, LockFailure());
            // A shared lock left behind would refuse other processes' deny-write opens.
            if (::flock(Handle, LOCK_UN) != 0) return Fail(Handle, errno);
        }
        if (Mode == fmCreate && ::ftruncate(Handle, 0) != 0) return Fail(Handle, errno);
        const int Status = ::fcntl(Handle, F_GETFL);
        if (Status < 0 || ::fcntl(Handle, F_SETFL, Status & ~O_NONBLOCK) != 0) return Fail(Handle, errno);
        return Handle;
    }
}

} // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode)
    : FFileName(FileName), FHandle(OpenHandle(FileName, Mode)) {
    if (FHandle < 0) RaiseOpenFailure(FileName, Mode, WindowsErrorCode(errno));
}

std::unique_ptr<TFileStream> TFileStream::TryOpen(const std::string& FileName, uint16_t Mode,
                                                  int32_t& ErrorCode) {
    const int Handle = OpenHandle(FileName, Mode);
    ErrorCode = Handle < 0 ? WindowsErrorCode(errno) : 0;
    if (Handle < 0) return nullptr;
    return std::make_unique<TFileStream>(TKey{}, FileName, Handle);
}

std::unique_ptr<TFileStream> TFileStream::Adopt(const std::string& FileName, int Handle) {
    return std::make_unique<TFileStream>(TKey{}, FileName, Handle);
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::Close() {
    if (FHandle < 0) return;
    const int Handle = FHandle;
    FHandle = -1;
    // The descriptor is gone whatever close says; a failure means written data may be lost.
    if (::close(Handle) != 0 && errno != EINTR) RaiseOSError(WriteFaultCode(errno), FFileName);
}

int32_t TFileStream::Read(void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    int32_t Done = 0;
    while (Done < Count) {
        const ssize_t N =
            ::read(FHandle, static_cast<uint8_t*>(Buffer) + Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseOSError(ReadFaultCode(errno), FFileName);
        if (N == 0) break;
        Done += static_cast<int32_t>(N);
    }
    return Done;
}

int32_t TFileStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    int32_t Done = 0;
    while (Done < Count) {
        const ssize_t N =
            ::write(FHandle, static_cast<const uint8_t*>(Buffer) + Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error has no room left.
        if (N <= 0) RaiseOSError(N < 0 ? WriteFaultCode(errno) : 112, FFileName);
        Done += static_cast<int32_t>(N);
    }
    return Done;
}

int64_t TFileStream::Seek(int64_t Offset, int Origin) {
    const int Whence = Origin == soFromCurrent ? SEEK_CUR : Origin == soFromEnd ? SEEK_END : SEEK_SET;
    const off_t Result = ::lseek(FHandle, Offset, Whence);
    // A position before the start is the caller's question, answered -1 as it always was.
    if (Result < 0 && errno == EINVAL) return -1;
    if (Result < 0) RaiseLastOSError(FFileName);
    return Result;
}

int64_t TFileStream::Size() {
    struct stat Info;
    if (::fstat(FHandle, &Info) != 0) RaiseLastOSError(FFileName);
    return Info.st_size;
}

void TFileStream::SetSize(int64_t NewSize) {
    const int64_t Pos = Position();
    if (::ftruncate(FHandle, std::max<int64_t>(NewSize, 0)) != 0)
        RaiseOSError(WriteFaultCode(errno), FFileName);
    if (Pos > NewSize) Seek(NewSize, soFromBeginning);
}

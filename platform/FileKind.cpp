// lstat for the entry kind; the copy checks the kind again on the open
// descriptor, so a file swapped for something else in between is refused too.
#include "platform/FileKind.h"

#include "platform/Exceptions.h"
#include "platform/HostPaths.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string HostOrThrow(const std::string& Name) {
    const auto Host = HostPath(Name);
    if (!Host || Host->empty()) RaiseOSError(3);
    return *Host;
}

// Closes a descriptor when it goes out of scope.
class THandle {
public:
    explicit THandle(int Handle) : Value(Handle) {}
    ~THandle() {
        if (Value >= 0) ::close(Value);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    int Release() {
        const int Handle = Value;
        Value = -1;
        return Handle;
    }
    int Value;
};

void WriteAll(int Handle, const char* Data, size_t Count) {
    while (Count > 0) {
        const ssize_t N = ::write(Handle, Data, Count);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) RaiseOSError(N < 0 ? LastOSError() : 112);
        Data += N;
        Count -= static_cast<size_t>(N);
    }
}

void CopyContents(int Source, int Dest) {
    std::vector<char> Buffer(1 << 16);
    for (;;) {
        const ssize_t N = ::read(Source, Buffer.data(), Buffer.size());
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) RaiseLastOSError();
        if (N == 0) return;
        WriteAll(Dest, Buffer.data(), static_cast<size_t>(N));
    }
}

} // namespace

bool IsRegularFile(const std::string& Name) {
    const auto Host = HostPath(Name);
    struct stat Info;
    return Host && !Host->empty() && ::lstat(Host->c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

bool EntryExists(const std::string& Name) {
    const auto Host = HostPath(Name);
    struct stat Info;
    return Host && !Host->empty() && ::lstat(Host->c_str(), &Info) == 0;
}

void CopyRegularFile(const std::string& Source, const std::string& Dest) {
    const std::string From = HostOrThrow(Source);
    const std::string To = HostOrThrow(Dest);
    const THandle In(::open(From.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (In.Value < 0) RaiseOSError(errno == ELOOP ? 5 : LastOSError());
    struct stat Info;
    if (::fstat(In.Value, &Info) != 0) RaiseLastOSError();
    if (!S_ISREG(Info.st_mode)) RaiseOSError(5);
    // A regular file never blocks; reading it in blocking mode is the plain case.
    ::fcntl(In.Value, F_SETFL, O_RDONLY);
    THandle Out(::open(To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (Out.Value < 0) RaiseLastOSError();
    try {
        CopyContents(In.Value, Out.Value);
    } catch (...) {
        ::unlink(To.c_str());
        throw;
    }
    if (::close(Out.Release()) != 0) {
        const int32_t Code = LastOSError();
        ::unlink(To.c_str());
        RaiseOSError(Code);
    }
}

// Standard streams over the C library's stdin and stdout. On Windows both
// are switched to binary first: in text mode the C library would turn LF into
// CR LF on output and stop reading at a byte 26.
#include "tools/StdStreams.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
constexpr std::size_t ChunkBytes = 65536;

void UseBinaryMode([[maybe_unused]] std::FILE* Stream) {
#ifdef _WIN32
    _setmode(_fileno(Stream), _O_BINARY);
#endif
}

[[noreturn]] void CannotSeek() {
    throw EStreamError("standard input cannot seek");
}
} // namespace

TStdInStream::TStdInStream(int32_t KeptBytes)
    : FBuffer(static_cast<std::size_t>(std::max(KeptBytes, 0)) + ChunkBytes), FKept(std::max(KeptBytes, 0)) {
    UseBinaryMode(stdin);
}

bool TStdInStream::Fill() {
    if (FEnded) return false;
    if (FEnd == FBuffer.size()) {
        const std::size_t Dropped = FEnd - static_cast<std::size_t>(FKept);
        std::memmove(FBuffer.data(), FBuffer.data() + Dropped, static_cast<std::size_t>(FKept));
        FBufferOrigin += static_cast<int64_t>(Dropped);
        FEnd -= Dropped;
        FNext -= Dropped;
    }
    const std::size_t Read = std::fread(FBuffer.data() + FEnd, 1, FBuffer.size() - FEnd, stdin);
    if (std::ferror(stdin)) throw EReadError("read error on standard input");
    if (Read == 0) FEnded = true;
    FEnd += Read;
    return Read > 0;
}

int32_t TStdInStream::Read(void* Buffer, int32_t Count) {
    auto* Out = static_cast<uint8_t*>(Buffer);
    int32_t Done = 0;
    while (Done < Count) {
        if (FNext == FEnd && !Fill()) break;
        const auto N =
            static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(Count - Done), FEnd - FNext));
        std::memcpy(Out + Done, FBuffer.data() + FNext, static_cast<std::size_t>(N));
        FNext += static_cast<std::size_t>(N);
        Done += N;
    }
    return Done;
}

int32_t TStdInStream::Write(const void*, int32_t) {
    throw EWriteError("standard input cannot be written");
}

int64_t TStdInStream::Seek(int64_t Offset, int Origin) {
    const int64_t Current = FBufferOrigin + static_cast<int64_t>(FNext);
    int64_t Target;
    if (Origin == soFromCurrent)
        Target = Current + Offset;
    else if (Origin == soFromBeginning)
        Target = Offset;
    else
        CannotSeek();
    if (Target < FBufferOrigin || Target > FBufferOrigin + static_cast<int64_t>(FEnd)) CannotSeek();
    FNext = static_cast<std::size_t>(Target - FBufferOrigin);
    return Target;
}

int32_t TStdOutStream::Read(void*, int32_t) {
    throw EReadError("standard output cannot be read");
}

int32_t TStdOutStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    if (FWritten == 0) UseBinaryMode(stdout);
    const auto Written =
        static_cast<int32_t>(std::fwrite(Buffer, 1, static_cast<std::size_t>(Count), stdout));
    FWritten += Written;
    return Written;
}

int64_t TStdOutStream::Seek(int64_t Offset, int Origin) {
    if (Offset != 0 || Origin == soFromBeginning) throw EStreamError("standard output cannot seek");
    return FWritten;
}

bool TStdOutStream::Finish() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

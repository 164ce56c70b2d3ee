// The file stream on a Win32 handle. The sharing bits map one to one onto
// CreateFileW's share modes (exclusive: none; deny write: read; deny read:
// write; deny none and compatibility: read, write and delete), so Windows
// itself refuses a conflicting open with the sharing violation (32). An open
// that denies writing also holds the lock byte (Win32Support.h), which a save
// takes to learn that no other process holds the archive. Exclusive opens
// that write ask for delete access too, so that a finished file can be
// renamed over its target through its own handle; where another holder does
// not share delete, the open goes on without it. Every failing call raises EInOutError naming
// the file: a read error is never taken for the end of the file.
#include "platform/Streams.h"

#include "platform/Exceptions.h"
#include "platform/HostPaths.h"
#include "platform/win32/Win32Support.h"

#include <algorithm>

namespace {

bool DeniesWriting(uint16_t Mode) {
    const uint16_t Sharing = Mode & 0x00F0;
    return Mode != fmCreate && (Sharing == fmShareExclusive || Sharing == fmShareDenyWrite);
}

DWORD ShareMode(uint16_t Mode) {
    if (Mode == fmCreate) return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    switch (Mode & 0x00F0) {
    case fmShareExclusive:
        return 0;
    case fmShareDenyWrite:
        return FILE_SHARE_READ;
    case fmShareDenyRead:
        return FILE_SHARE_WRITE;
    default:
        return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    }
}

DWORD Access(uint16_t Mode) {
    if (Mode == fmCreate) return GENERIC_READ | GENERIC_WRITE;
    switch (Mode & 0x0003) {
    case fmOpenWrite:
        return GENERIC_WRITE;
    case fmOpenReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return GENERIC_READ;
    }
}

// Opens the file for Mode: the handle as an int, or -1 with the last error set.
int OpenHandle(const std::string& FileName, uint16_t Mode) {
    const auto Host = HostPath(FileName);
    const auto Wide = Host ? WideName(*Host) : std::nullopt;
    if (!Wide || Wide->empty()) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    const DWORD Disposition = Mode == fmCreate ? CREATE_ALWAYS : OPEN_EXISTING;
    DWORD Wanted = Access(Mode);
    // Only an open that shares nothing asks for delete access too: a handle
    // with it keeps out every other opener that does not share delete, as
    // most programs' readers do not.
    if ((Wanted & GENERIC_WRITE) && Mode != fmCreate && (Mode & 0x00F0) == fmShareExclusive) Wanted |= DELETE;
    HANDLE Opened = ::CreateFileW(Wide->c_str(), Wanted, ShareMode(Mode), nullptr, Disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    bool Renames = true;
    if (Opened == INVALID_HANDLE_VALUE && (Wanted & DELETE) && ::GetLastError() == ERROR_SHARING_VIOLATION &&
        !(Renames = false))
        Opened = ::CreateFileW(Wide->c_str(), Wanted & ~DWORD{DELETE}, ShareMode(Mode), nullptr, Disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Opened == INVALID_HANDLE_VALUE) return -1;
    TOwnedHandle File(Opened);
    // Only regular files: a device or a pipe could block the engine for ever.
    if (::GetFileType(File.Get()) != FILE_TYPE_DISK) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    const int Handle = FromHandle(File.Get());
    if (DeniesWriting(Mode)) {
        if (const DWORD Code = TakeFileLock(Handle); Code != 0) {
            ForgetFileLock(Handle);
            ::SetLastError(Code);
            return -1;
        }
    }
    if (Opened != INVALID_HANDLE_VALUE && (Wanted & DELETE) && Renames) NoteRenamable(Handle);
    return FromHandle(File.Release());
}

int32_t LastCode() {
    return static_cast<int32_t>(::GetLastError());
}

} // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode)
    : FFileName(FileName), FHandle(OpenHandle(FileName, Mode)) {
    if (FHandle < 0) RaiseOpenFailure(FileName, Mode, LastCode());
}

std::unique_ptr<TFileStream> TFileStream::TryOpen(const std::string& FileName, uint16_t Mode,
                                                  int32_t& ErrorCode) {
    const int Handle = OpenHandle(FileName, Mode);
    ErrorCode = Handle < 0 ? LastCode() : 0;
    if (Handle < 0) return nullptr;
    return std::make_unique<TFileStream>(TKey{}, FileName, Handle);
}

std::unique_ptr<TFileStream> TFileStream::Adopt(const std::string& FileName, int Handle) {
    return std::make_unique<TFileStream>(TKey{}, FileName, Handle);
}

TFileStream::~TFileStream() {
    if (FHandle < 0) return;
    ForgetFileLock(FHandle);
    ::CloseHandle(ToHandle(FHandle));
}

void TFileStream::Close() {
    if (FHandle < 0) return;
    const int Handle = FHandle;
    FHandle = -1;
    ForgetFileLock(Handle);
    if (!::CloseHandle(ToHandle(Handle))) RaiseOSError(LastCode(), FFileName);
}

int32_t TFileStream::Read(void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    int32_t Done = 0;
    while (Done < Count) {
        DWORD Got = 0;
        if (!::ReadFile(ToHandle(FHandle), static_cast<uint8_t*>(Buffer) + Done,
                        static_cast<DWORD>(Count - Done), &Got, nullptr))
            RaiseOSError(LastCode(), FFileName);
        if (Got == 0) break;
        Done += static_cast<int32_t>(Got);
    }
    return Done;
}

int32_t TFileStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    int32_t Done = 0;
    while (Done < Count) {
        DWORD Put = 0;
        if (!::WriteFile(ToHandle(FHandle), static_cast<const uint8_t*>(Buffer) + Done,
                         static_cast<DWORD>(Count - Done), &Put, nullptr))
            RaiseOSError(LastCode(), FFileName);
        // A write that takes nothing without an error has no room left.
        if (Put == 0) RaiseOSError(112, FFileName);
        Done += static_cast<int32_t>(Put);
    }
    return Done;
}

int64_t TFileStream::Seek(int64_t Offset, int Origin) {
    const DWORD Method = Origin == soFromCurrent ? FILE_CURRENT : Origin == soFromEnd ? FILE_END : FILE_BEGIN;
    LARGE_INTEGER Distance, Result;
    Distance.QuadPart = Offset;
    if (!::SetFilePointerEx(ToHandle(FHandle), Distance, &Result, Method)) {
        // A position before the start is the caller's question, answered -1.
        if (::GetLastError() == ERROR_NEGATIVE_SEEK) return -1;
        RaiseOSError(LastCode(), FFileName);
    }
    return Result.QuadPart;
}

int64_t TFileStream::Size() {
    LARGE_INTEGER Size;
    if (!::GetFileSizeEx(ToHandle(FHandle), &Size)) RaiseOSError(LastCode(), FFileName);
    return Size.QuadPart;
}

void TFileStream::SetSize(int64_t NewSize) {
    const int64_t Pos = Position();
    NewSize = std::max<int64_t>(NewSize, 0);
    Seek(NewSize, soFromBeginning);
    if (!::SetEndOfFile(ToHandle(FHandle))) RaiseOSError(LastCode(), FFileName);
    if (Pos < NewSize) Seek(Pos, soFromBeginning);
}

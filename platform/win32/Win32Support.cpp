// Conversions for the Win32 backend; see Win32Support.h.
#include "platform/win32/Win32Support.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <mutex>
#include <set>

namespace {
// FILETIME counts 100 ns from 1601; Unix seconds start in 1970.
constexpr int64_t kUnixEpoch = 116444736000000000LL;
// One tick is 100 ns, so a time 15,000,000 ticks past kUnixEpoch is 1.5 seconds into 1970.
constexpr int64_t kTicksPerSecond = 10000000LL;
} // namespace

std::optional<std::wstring> WideName(const std::string& Name) {
    // The backend passes names on through c_str(), where an inner NUL would cut the name short and
    // reach a different file.
    if (Name.find('\0') != std::string::npos) {
        ::SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    // MultiByteToWideChar treats a length of 0 as an error, so the empty name gets its answer
    // here.
    if (Name.empty()) return std::wstring();
    // Without a buffer the call just measures. The length is passed in, so no terminator is
    // counted: the two bytes of "é" give 1.
    const int Length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Name.data(),
                                             static_cast<int>(Name.size()), nullptr, 0);
    // The code is set to one that IsAbsentCode accepts, so a name that cannot be converted counts
    // as absent, not as a failure.
    if (Length <= 0) {
        ::SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    std::wstring Wide(static_cast<size_t>(Length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Name.data(), static_cast<int>(Name.size()),
                          Wide.data(), Length);
    return Wide;
}

std::optional<std::string> Utf8Name(const wchar_t* Text, size_t Length) {
    // A length of 0 would make the call below fail and turn empty text into nullopt.
    if (Length == 0) return std::string();
    const int Bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, Text, static_cast<int>(Length),
                                            nullptr, 0, nullptr, nullptr);
    if (Bytes <= 0) return std::nullopt;
    std::string Narrow(static_cast<size_t>(Bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, Text, static_cast<int>(Length), Narrow.data(), Bytes,
                          nullptr, nullptr);
    return Narrow;
}

// Codes outside this list, such as access denied, give false, so a caller does not mistake an
// entry it cannot reach for a missing one.
bool IsAbsentCode(DWORD Code) {
    return Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND || Code == ERROR_INVALID_NAME ||
           Code == ERROR_BAD_PATHNAME || Code == ERROR_INVALID_DRIVE;
}

uint32_t FileTimeToDos(const FILETIME& Time) {
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const int64_t Ticks = static_cast<int64_t>((uint64_t{Time.dwHighDateTime} << 32) | Time.dwLowDateTime);
    // The division drops the part below a second: 15,000,000 ticks after the epoch become 1.
    return UnixToDosDateTime((Ticks - kUnixEpoch) / kTicksPerSecond);
}

FILETIME DosToFileTime(uint32_t DosDateTime) {
    // The steps of FileTimeToDos in reverse: Unix second 1 becomes 116444736010000000 ticks, split
    // into two halves below.
    const auto Ticks = static_cast<uint64_t>(DosDateTimeToUnix(DosDateTime) * kTicksPerSecond + kUnixEpoch);
    FILETIME Time;
    Time.dwLowDateTime = static_cast<DWORD>(Ticks);
    Time.dwHighDateTime = static_cast<DWORD>(Ticks >> 32);
    return Time;
}

// Call it straight after the failed call, since another system call in between can change the last
// error.
void RaiseLastError(const std::string& Name) {
    RaiseOSError(static_cast<int32_t>(::GetLastError()), Name);
}

bool AttributesNoFollow(const std::wstring& Name, DWORD& Attributes) {
    Attributes = ::GetFileAttributesW(Name.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES;
}

// Same is set when the result is true; on false it keeps the caller's value, so test both.
bool SameFile(HANDLE A, HANDLE B, bool& Same) {
    BY_HANDLE_FILE_INFORMATION First, Second;
    if (!::GetFileInformationByHandle(A, &First) || !::GetFileInformationByHandle(B, &Second)) return false;
    // A file index is unique within one volume, so the serial number has to match too.
    Same = First.dwVolumeSerialNumber == Second.dwVolumeSerialNumber &&
           First.nFileIndexHigh == Second.nFileIndexHigh && First.nFileIndexLow == Second.nFileIndexLow;
    return true;
}

namespace {
// Guards both sets below; each function that touches them takes it first.
std::mutex GLocksGuard;
std::set<int>& HeldLocks() {
    static std::set<int> Held;
    return Held;
}
std::set<int>& Renamable() {
    static std::set<int> Noted;
    return Noted;
}
} // namespace

DWORD TakeFileLock(int Handle) {
    const std::lock_guard<std::mutex> Guard(GLocksGuard);
    // The system would refuse a second exclusive lock on this byte even through the same handle,
    // so a repeated call is answered from the set.
    if (HeldLocks().count(Handle)) return 0;
    OVERLAPPED At{};
    // With the high half this is offset 0x7FFFFFFFFFFFFFFE. Processes collide only if they lock
    // the same byte, so changing it would break the exclusion between them.
    At.Offset = 0xFFFFFFFE;
    At.OffsetHigh = 0x7FFFFFFF;
    if (!::LockFileEx(ToHandle(Handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At)) {
        const DWORD Code = ::GetLastError();
        // Both codes mean that the byte is locked elsewhere; callers get a single code for that.
        return Code == ERROR_LOCK_VIOLATION || Code == ERROR_IO_PENDING ? ERROR_SHARING_VIOLATION : Code;
    }
    HeldLocks().insert(Handle);
    return 0;
}

// Windows reuses handle values, so a stale entry would make TakeFileLock report a lock that a new
// file does not have. Call it before closing: afterwards another thread may already own the same
// value. The lock itself ends with the close.
void ForgetFileLock(int Handle) {
    const std::lock_guard<std::mutex> Guard(GLocksGuard);
    HeldLocks().erase(Handle);
    Renamable().erase(Handle);
}

void NoteRenamable(int Handle) {
    const std::lock_guard<std::mutex> Guard(GLocksGuard);
    Renamable().insert(Handle);
}

int FindRenamable(HANDLE Probe) {
    const std::lock_guard<std::mutex> Guard(GLocksGuard);
    for (const int Handle : Renamable()) {
        bool Same = false;
        // A noted handle that cannot be queried is passed over, and the search goes on.
        if (SameFile(ToHandle(Handle), Probe, Same) && Same) return Handle;
    }
    return -1;
}

bool DeleteThrough(HANDLE File) {
    // FileDispositionInfoEx (21) with FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS.
    ULONG Flags = 0x1 | 0x2;
    if (::SetFileInformationByHandle(File, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &Flags, sizeof Flags))
        return true;
    // FILE_DISPOSITION_INFO, whose one member the DeleteFile macro renames.
    BOOLEAN Delete = TRUE;
    // If this older form is refused too, the last error is the one it set, not that of the first
    // try.
    return ::SetFileInformationByHandle(File, FileDispositionInfo, &Delete, sizeof Delete) != 0;
}

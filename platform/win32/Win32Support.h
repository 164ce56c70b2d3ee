// What the Win32 backend's files share: UTF-8 names to UTF-16 and back, the
// int handles of the shared headers, the "nothing is there" codes, file
// times as DOS date-times, and a handle that closes itself.
//
// The shared headers keep POSIX-sized int handles. Windows keeps kernel
// handles within 32 bits so that 32- and 64-bit processes can share them, so
// a HANDLE truncates to an int and sign-extends back; INVALID_HANDLE_VALUE
// becomes -1, which the shared code already reads as "no handle".
#pragma once

#include <windows.h>
// The platform layer's own functions of these names are meant, never the
// system's ANSI/Unicode macros; the backend calls the ...W functions by name.
#undef CopyFile
#undef DeleteFile
#undef ReplaceFile
#undef SetVolumeLabel

#include <cstdint>
#include <optional>
#include <string>

// The UTF-16 form of a UTF-8 name; empty when the bytes are no UTF-8 or hold
// a NUL (such a name exists nowhere), with the last error set to 123.
std::optional<std::wstring> WideName(const std::string& Name);
// UTF-8 of UTF-16 text; empty when it holds a lone surrogate (a name this
// program cannot hand back to the system).
std::optional<std::string> Utf8Name(const wchar_t* Text, size_t Length);
inline std::optional<std::string> Utf8Name(const std::wstring& Text) {
    return Utf8Name(Text.data(), Text.size());
}

inline HANDLE ToHandle(int Handle) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(Handle));
}
inline int FromHandle(HANDLE Handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(Handle));
}

// Codes that mean "nothing of that name is there": the only ones an
// existence check may answer "absent" for.
bool IsAbsentCode(DWORD Code);

// Last-write FILETIME as a DOS date-time in local time, and back.
uint32_t FileTimeToDos(const FILETIME& Time);
FILETIME DosToFileTime(uint32_t DosDateTime);

// Raises EInOutError for the last error, naming Name (an internal name).
[[noreturn]] void RaiseLastError(const std::string& Name);

// Attributes of an entry that may be a link, looked at without following it;
// false with the last error set when it cannot be looked at.
bool AttributesNoFollow(const std::wstring& Name, DWORD& Attributes);

// The same file: volume and file index of two open handles.
bool SameFile(HANDLE A, HANDLE B, bool& Same);

// Owns a handle; INVALID_HANDLE_VALUE and null both mean none.
class TOwnedHandle {
public:
    explicit TOwnedHandle(HANDLE Handle = INVALID_HANDLE_VALUE) : FHandle(Handle) {}
    ~TOwnedHandle() { Reset(); }
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
    HANDLE Get() const { return FHandle; }
    HANDLE Release() {
        const HANDLE Handle = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        return Handle;
    }
    // Closes the handle without changing the last error.
    void Reset() {
        if (!Valid()) return;
        const DWORD Saved = ::GetLastError();
        ::CloseHandle(FHandle);
        ::SetLastError(Saved);
        FHandle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE FHandle;
};

// The lock that deny-write opens hold and that a save takes: an exclusive
// byte-range lock on one byte far beyond any data, so that it never hinders
// reading or writing. Another process's lock refuses it at once: 0 taken (or
// already held through this handle), 32 held elsewhere, else the error code.
DWORD TakeFileLock(int Handle);
// The handle is about to close: its lock and its note below go with it.
void ForgetFileLock(int Handle);
// Notes a handle of this process opened with delete access, so that a rename
// by name that its own sharing refuses can go through it instead (as a
// rename of an open file does on other systems).
void NoteRenamable(int Handle);
// The noted handle open on the same file as Probe, or -1.
int FindRenamable(HANDLE Probe);
// Marks the open file for deletion through its handle (which needs delete
// access): where the system has POSIX deletes, its name goes at once, else
// when its last handle closes. False with the last error set when refused.
bool DeleteThrough(HANDLE File);

// Temporary files on Windows: the folder is the user's own (GetTempPathW),
// so its rights already keep others out. A unique name is claimed with
// CREATE_NEW. An unnamed file is a named one opened delete-on-close and
// shared with no one: the system removes it when it is closed, and also when
// the process is killed. Where the system has POSIX deletes (NTFS on recent
// Windows), its name goes at once, so that it never shows in its folder.
#include "platform/TempFiles.h"

#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/HostPaths.h"
#include "platform/RandomBytes.h"
#include "platform/Streams.h"
#include "platform/win32/Win32Support.h"

namespace {

// Creates a new file of a unique name in Dir with Flags: its handle, and its name in Name.
HANDLE CreateUnique(const std::string& Dir, const std::string& Prefix, DWORD Access, DWORD Flags,
                    std::string& Name) {
    uint32_t Number = 0;
    RandomBytes(&Number, sizeof Number);
    for (int Attempt = 0; Attempt < 1000; ++Attempt, ++Number) {
        if (Number == 0) continue;
        Name = TempFileNameNumbered(Dir, Prefix, Number);
        const auto Host = HostPath(Name);
        const auto Wide = Host ? WideName(*Host) : std::nullopt;
        if (!Wide) RaiseOSError(3, Dir);
        const HANDLE File = ::CreateFileW(Wide->c_str(), Access, 0, nullptr, CREATE_NEW, Flags, nullptr);
        if (File != INVALID_HANDLE_VALUE) return File;
        const DWORD Code = ::GetLastError();
        if (Code != ERROR_FILE_EXISTS && Code != ERROR_ALREADY_EXISTS)
            RaiseOSError(static_cast<int32_t>(Code), Dir);
    }
    RaiseOSError(80, Dir);
}

} // namespace

std::string TempDirectory() {
    wchar_t Buffer[MAX_PATH + 2];
    const DWORD Length = ::GetTempPathW(MAX_PATH + 2, Buffer);
    const auto Name = Length > 0 && Length <= MAX_PATH + 1 ? Utf8Name(Buffer, Length) : std::nullopt;
    return IncludeTrailingPathDelimiter(Name ? *Name : std::string("C:\\Windows\\Temp"));
}

std::string TempFileNameNumbered(const std::string& Dir, const std::string& Prefix, uint32_t Number) {
    return IncludeTrailingPathDelimiter(Dir) + Prefix.substr(0, 3) + Format("%x", {Number}) + ".tmp";
}

std::string CreateUniqueTempFile(const std::string& Dir, const std::string& Prefix) {
    std::string Name;
    const HANDLE File = CreateUnique(Dir, Prefix, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, Name);
    if (!::CloseHandle(File)) {
        const int32_t Code = LastOSError();
        if (const auto Wide = WideName(*HostPath(Name))) ::DeleteFileW(Wide->c_str());
        RaiseOSError(Code, Name);
    }
    return Name;
}

std::unique_ptr<TFileStream> OpenUnnamedTempFile(const std::string& Dir, const std::string& Prefix) {
    std::string Name;
    const HANDLE File = CreateUnique(Dir, Prefix, GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, Name);
    // FileDispositionInfoEx (21) with FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    // refused where the system has no POSIX deletes, and then delete-on-close does it.
    ULONG Flags = 0x1 | 0x2;
    ::SetFileInformationByHandle(File, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &Flags, sizeof Flags);
    return TFileStream::Adopt(Name, FromHandle(File));
}

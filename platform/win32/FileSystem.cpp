// File services on Windows names, through the UTF-16 entry points.
// Attributes are the file system's own (read-only, hidden, system, directory,
// archive). Existence checks answer "absent" only for the codes of
// IsAbsentCode; functions that answer bool leave the failing call's code for
// LastOSError. Renames never replace; a replace is one MoveFileExW (or, for
// an open file, one rename through its handle) written through to the disk.
// A file that this process holds open is renamed or deleted through its own
// handle, as on systems where open files can be.
#include "platform/FileSystem.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/HostPaths.h"
#include "platform/Streams.h"
#include "platform/win32/Win32Support.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kKnownAttributes = faReadOnly | faHidden | faSysFile | faDirectory | faArchive;

// The UTF-16 host name of Name; empty, with the last error set, when it has none.
std::optional<std::wstring> Host(const std::string& Name) {
    const auto Path = HostPath(Name);
    auto Wide = Path ? WideName(*Path) : std::nullopt;
    if (Wide && !Wide->empty()) return Wide;
    ::SetLastError(Wide ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return std::nullopt;
}

// The attributes of Name: true when something is there, false when nothing
// is (or the name has no host form); raises for any other failure.
bool AttributesOrAbsent(const std::string& Name, DWORD& Attributes) {
    const auto Wide = Host(Name);
    if (!Wide) return false;
    if (AttributesNoFollow(*Wide, Attributes)) return true;
    if (IsAbsentCode(::GetLastError())) return false;
    RaiseLastError(Name);
}

// A full name from the system, without the "\\?\" prefix it may carry.
std::string WithoutLongPrefix(std::string Name) {
    if (Name.rfind("\\\\?\\UNC\\", 0) == 0) return "\\" + Name.substr(7);
    if (Name.rfind("\\\\?\\", 0) == 0) return Name.substr(4);
    return Name;
}

// Renames the open file through its handle, replacing Target (a full name
// in the "\\?\" form). POSIX semantics, where the system has them, let the
// old target stay open elsewhere, as the archive being saved over is; that
// call takes the kernel's form of the name ("\??\"). Where it is not known,
// the plain rename takes the name as it is.
// One rename through the handle; Ex asks for the POSIX semantics (which replace).
bool RenameThrough(HANDLE File, const std::wstring& Name, bool Ex, bool Replace = true) {
    const size_t Bytes = sizeof(FILE_RENAME_INFO) + Name.size() * sizeof(wchar_t);
    std::vector<unsigned char> Buffer(Bytes, 0);
    auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
    // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS, for FileRenameInfoEx (22).
    if (Ex)
        Info->Flags = 0x1 | 0x2;
    else
        Info->ReplaceIfExists = Replace ? TRUE : FALSE;
    Info->FileNameLength = static_cast<DWORD>(Name.size() * sizeof(wchar_t));
    std::memcpy(Info->FileName, Name.c_str(), Name.size() * sizeof(wchar_t));
    const auto Class = Ex ? static_cast<FILE_INFO_BY_HANDLE_CLASS>(22) : FileRenameInfo;
    return ::SetFileInformationByHandle(File, Class, Info, static_cast<DWORD>(Bytes)) != 0;
}

bool RenameOpenFile(HANDLE File, const std::wstring& Target) {
    const auto Rename = [File](const std::wstring& Name, bool Ex) { return RenameThrough(File, Name, Ex); };
    std::wstring Kernel = Target;
    Kernel[1] = L'?';
    if (Rename(Kernel, true)) return true;
    const DWORD Code = ::GetLastError();
    if (Code != ERROR_INVALID_PARAMETER && Code != ERROR_NOT_SUPPORTED && Code != ERROR_INVALID_FUNCTION &&
        Code != ERROR_CALL_NOT_IMPLEMENTED && Code != ERROR_INVALID_NAME)
        return false;
    return Rename(Target, false);
}

// The full name of Name in the "\\?\" form: a rename through a handle takes no relative one.
bool LongFullName(const std::wstring& Name, std::wstring& Full) {
    const DWORD Length = ::GetFullPathNameW(Name.c_str(), 0, nullptr, nullptr);
    if (Length == 0) return false;
    Full.assign(Length, L'\0');
    const DWORD Written = ::GetFullPathNameW(Name.c_str(), Length, Full.data(), nullptr);
    if (Written == 0 || Written >= Length) return false;
    Full.resize(Written);
    if (Full.rfind(L"\\\\?\\", 0) != 0)
        Full.insert(0, Full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC" : L"\\\\?\\");
    if (Full.rfind(L"\\\\?\\UNC\\\\", 0) == 0) Full.erase(8, 1);
    return true;
}

} // namespace

bool FileExists(const std::string& FileName) {
    DWORD Attributes;
    return AttributesOrAbsent(FileName, Attributes) && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& Name) {
    DWORD Attributes;
    return AttributesOrAbsent(Name, Attributes) && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RenameFile(const std::string& OldName, const std::string& NewName) {
    const auto Old = Host(OldName);
    const auto New = Host(NewName);
    if (!Old || !New) return false;
    if (::MoveFileExW(Old->c_str(), New->c_str(), 0)) return true;
    if (::GetLastError() != ERROR_SHARING_VIOLATION) return false;
    // Refused by this process's own open without delete sharing: the rename
    // goes through that handle. An open for attributes only passes any sharing.
    const TOwnedHandle Probe(::CreateFileW(
        Old->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const int Own = Probe.Valid() ? FindRenamable(Probe.Get()) : -1;
    std::wstring Full;
    if (Own < 0 || !LongFullName(*New, Full)) {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return RenameThrough(ToHandle(Own), Full, false, false);
}

bool ReplaceFile(const std::string& Source, const std::string& Target) {
    const auto From = Host(Source);
    const auto To = Host(Target);
    return From && To &&
           ::MoveFileExW(From->c_str(), To->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool ReplaceFile(TFileStream& Source, const std::string& Target) {
    const auto To = Host(Target);
    if (!To) return false;
    std::wstring Full;
    if (!LongFullName(*To, Full)) return false;
    if (!RenameOpenFile(ToHandle(Source.Handle()), Full)) {
        if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
        // A system without POSIX renames (older Windows, FAT disks) refuses
        // to replace a file still open, as the archive being saved is. The
        // old file, open with delete sharing, can still be moved aside: it
        // goes to a free name beside it, the new one takes its name, and the
        // old one is deleted (it vanishes once its last handle closes). A
        // failed second step puts the old file back.
        const std::wstring Aside = *To + L".old-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(::GetTickCount64());
        if (!::MoveFileExW(To->c_str(), Aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
        if (!RenameOpenFile(ToHandle(Source.Handle()), Full)) {
            const DWORD Code = ::GetLastError();
            ::MoveFileExW(Aside.c_str(), To->c_str(), MOVEFILE_WRITE_THROUGH);
            ::SetLastError(Code);
            return false;
        }
        ::DeleteFileW(Aside.c_str());
    }
    Source.Renamed(Target);
    return true;
}

std::string ResolveLinks(const std::string& FileName) {
    DWORD Attributes;
    if (!AttributesOrAbsent(FileName, Attributes) || (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return FileName;
    const TOwnedHandle File(::CreateFileW(Host(FileName)->c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!File.Valid()) {
        if (IsAbsentCode(::GetLastError())) return FileName;
        RaiseLastError(FileName);
    }
    std::vector<wchar_t> Buffer(32768);
    const DWORD Length = ::GetFinalPathNameByHandleW(File.Get(), Buffer.data(),
                                                     static_cast<DWORD>(Buffer.size()), FILE_NAME_NORMALIZED);
    if (Length == 0 || Length >= Buffer.size()) RaiseLastError(FileName);
    const auto Name = Utf8Name(Buffer.data(), Length);
    return Name ? WithoutLongPrefix(*Name) : FileName;
}

void CopyFileMode(const std::string& From, TFileStream& To) {
    // Permissions come from the folder's inherited rights; of the attributes
    // only hidden and system carry over (a read-only copy could not replace).
    DWORD Attributes;
    if (!AttributesOrAbsent(From, Attributes)) return;
    FILE_BASIC_INFO Info;
    if (!::GetFileInformationByHandleEx(ToHandle(To.Handle()), FileBasicInfo, &Info, sizeof Info))
        RaiseLastError(To.FileName());
    const DWORD Carried = Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if ((Info.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == Carried) return;
    Info.FileAttributes =
        (Info.FileAttributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}) | Carried;
    std::memset(&Info.CreationTime, 0, sizeof Info.CreationTime * 4);
    if (!::SetFileInformationByHandle(ToHandle(To.Handle()), FileBasicInfo, &Info, sizeof Info))
        RaiseLastError(To.FileName());
}

int32_t LockForUpdate(TFileStream& File) {
    if (const DWORD Code = TakeFileLock(File.Handle()); Code != 0) return static_cast<int32_t>(Code);
    const auto Wide = Host(File.FileName());
    // A file deleted meanwhile has nothing left to lose; one replaced has.
    if (!Wide) return 0;
    const TOwnedHandle Named(::CreateFileW(Wide->c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!Named.Valid()) return IsAbsentCode(::GetLastError()) ? 0 : LastOSError();
    bool Same = false;
    if (!SameFile(ToHandle(File.Handle()), Named.Get(), Same)) return LastOSError();
    return Same ? 0 : 32;
}

bool CopyFile(const std::string& Source, const std::string& Dest) {
    const auto From = Host(Source);
    const auto To = Host(Dest);
    return From && To && ::CopyFileW(From->c_str(), To->c_str(), FALSE);
}

bool DeleteFile(const std::string& FileName) {
    const auto Wide = Host(FileName);
    if (!Wide) return false;
    if (::DeleteFileW(Wide->c_str())) return true;
    if (::GetLastError() != ERROR_SHARING_VIOLATION) return false;
    // Refused by this process's own open without delete sharing: the file is
    // deleted through that handle (as an open file is deleted on other systems).
    const TOwnedHandle Probe(::CreateFileW(
        Wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const int Own = Probe.Valid() ? FindRenamable(Probe.Get()) : -1;
    if (Own < 0) {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return DeleteThrough(ToHandle(Own));
}

bool CreateDir(const std::string& Dir) {
    const auto Wide = Host(Dir);
    return Wide && ::CreateDirectoryW(Wide->c_str(), nullptr);
}

bool RemoveDir(const std::string& Dir) {
    const auto Wide = Host(Dir);
    return Wide && ::RemoveDirectoryW(Wide->c_str());
}

std::string GetCurrentDir() {
    const DWORD Length = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring Buffer(Length, L'\0');
    const DWORD Written = Length ? ::GetCurrentDirectoryW(Length, Buffer.data()) : 0;
    if (Written == 0 || Written >= Length) RaiseLastOSError();
    Buffer.resize(Written);
    const auto Name = Utf8Name(Buffer);
    if (!Name) RaiseOSError(3);
    return WithoutLongPrefix(*Name);
}

bool SetCurrentDir(const std::string& Dir) {
    const auto Wide = Host(Dir);
    return Wide && ::SetCurrentDirectoryW(Wide->c_str());
}

std::string ExpandFileName(const std::string& FileName) {
    if (FileName.empty()) return FileName;
    const auto Wide = Host(FileName);
    if (!Wide) return FileName;
    const DWORD Length = ::GetFullPathNameW(Wide->c_str(), 0, nullptr, nullptr);
    if (Length == 0) RaiseLastOSError(FileName);
    std::wstring Full(Length, L'\0');
    const DWORD Written = ::GetFullPathNameW(Wide->c_str(), Length, Full.data(), nullptr);
    if (Written == 0 || Written >= Length) RaiseLastOSError(FileName);
    Full.resize(Written);
    const auto Name = Utf8Name(Full);
    if (!Name) RaiseOSError(123, FileName);
    return *Name;
}

std::string ExecutableFileName() {
    std::vector<wchar_t> Buffer(32768);
    const DWORD Length = ::GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (Length == 0 || Length >= Buffer.size()) RaiseLastOSError();
    const auto Name = Utf8Name(Buffer.data(), Length);
    if (!Name) RaiseOSError(3);
    return WithoutLongPrefix(*Name);
}

int32_t AttributesOf(const std::string&, uint32_t Mode) {
    return static_cast<int32_t>(Mode) & kKnownAttributes;
}

int32_t FileGetAttr(const std::string& FileName) {
    DWORD Attributes;
    if (!AttributesOrAbsent(FileName, Attributes)) return -1;
    return AttributesOf(FileName, Attributes);
}

int32_t FileSetAttr(const std::string& FileName, int32_t Attr) {
    const auto Wide = Host(FileName);
    if (!Wide) return 3;
    DWORD Attributes;
    if (!AttributesNoFollow(*Wide, Attributes)) return LastOSError();
    Attributes = (Attr & faReadOnly) ? Attributes | FILE_ATTRIBUTE_READONLY
                                     : Attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    // FILE_ATTRIBUTE_NORMAL stands alone; the directory bit cannot be set.
    Attributes &= ~DWORD{FILE_ATTRIBUTE_DIRECTORY};
    if (Attributes == 0) Attributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileAttributesW(Wide->c_str(), Attributes) ? 0 : LastOSError();
}

uint32_t FileGetDate(const TFileStream& File) {
    FILETIME Written;
    if (!::GetFileTime(ToHandle(File.Handle()), nullptr, nullptr, &Written)) RaiseLastError(File.FileName());
    return FileTimeToDos(Written);
}

int32_t FileSetDate(const std::string& FileName, uint32_t DosDateTime) {
    const auto Wide = Host(FileName);
    if (!Wide) return 3;
    const TOwnedHandle File(::CreateFileW(Wide->c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!File.Valid()) return LastOSError();
    const FILETIME Time = DosToFileTime(DosDateTime);
    return ::SetFileTime(File.Get(), nullptr, nullptr, &Time) ? 0 : LastOSError();
}

void FlushFile(TFileStream& File) {
    if (!::FlushFileBuffers(ToHandle(File.Handle()))) RaiseLastError(File.FileName());
}

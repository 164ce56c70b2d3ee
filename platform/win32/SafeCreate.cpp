// The no-follow folder walk on Windows. Each component is opened as itself
// (a reparse point, that is a link or a junction, is refused) and held open
// without delete sharing, which pins it and every folder above it: none can
// be renamed or replaced while the walk's result is in use. Files are then
// named from the held folder's final path. A temporary file is created named,
// marked delete-on-close at once (so a killed process leaves none), and
// committed by a rename through its own handle. Names holding ":" are refused:
// they would write into an alternate stream of another file.
#include "platform/SafeCreate.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/HostPaths.h"
#include "platform/RandomBytes.h"
#include "platform/win32/Win32Support.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kPathNotFound = 3;
constexpr int32_t kAccessDenied = 5;
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kPinning = FILE_SHARE_READ | FILE_SHARE_WRITE;

[[noreturn]] void RaiseFor(int32_t Code, const std::string& Name) {
    throw EInOutError(SystemErrorMessage(Code) + " : " + Name, Code, Name);
}

[[noreturn]] void RefuseEntry(const std::string& Name) {
    throw EInOutError("Lien ou fichier spécial refusé : " + Name, kAccessDenied, Name);
}

std::string Inside(const std::string& Folder, const std::string& Name) {
    return Folder.empty() || Folder.back() == '\\' ? Folder + Name : Folder + '\\' + Name;
}

bool IsPlainComponent(const std::string& Name) {
    return !Name.empty() && Name != "." && Name != ".." &&
           Name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

// The full name of the folder held open as Handle.
std::wstring FolderPath(int Handle, const std::string& Shown) {
    std::vector<wchar_t> Buffer(32768);
    const DWORD Length = ::GetFinalPathNameByHandleW(ToHandle(Handle), Buffer.data(),
                                                     static_cast<DWORD>(Buffer.size()), FILE_NAME_NORMALIZED);
    if (Length == 0 || Length >= Buffer.size()) RaiseLastError(Shown);
    std::wstring Path(Buffer.data(), Length);
    if (!Path.empty() && Path.back() == L'\\') Path.pop_back();
    return Path;
}

std::wstring Child(int Folder, const std::string& Name, const std::string& Shown) {
    const auto Wide = WideName(Name);
    if (!Wide) RefuseEntry(Shown);
    return FolderPath(Folder, Shown) + L"\\" + *Wide;
}

TNoFollowFolder::TEntryKind KindAt(int Folder, const std::string& Name, const std::string& Shown) {
    DWORD Attributes;
    if (!AttributesNoFollow(Child(Folder, Name, Shown), Attributes)) {
        if (IsAbsentCode(::GetLastError())) return TNoFollowFolder::TEntryKind::None;
        RaiseLastError(Shown);
    }
    if (Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return TNoFollowFolder::TEntryKind::Other;
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY) return TNoFollowFolder::TEntryKind::Directory;
    return TNoFollowFolder::TEntryKind::Regular;
}

// Marks the open file for deletion when closed, or takes the mark off.
bool SetDeleteOnClose(int Handle, bool Delete) {
    // Set by position: the system header's member name is itself a macro.
    FILE_DISPOSITION_INFO Info{static_cast<BOOLEAN>(Delete)};
    return ::SetFileInformationByHandle(ToHandle(Handle), FileDispositionInfo, &Info, sizeof Info) != 0;
}

bool RenameThroughHandle(int Handle, const std::wstring& Target) {
    const size_t Bytes = sizeof(FILE_RENAME_INFO) + Target.size() * sizeof(wchar_t);
    std::vector<unsigned char> Buffer(Bytes, 0);
    auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
    Info->ReplaceIfExists = TRUE;
    Info->FileNameLength = static_cast<DWORD>(Target.size() * sizeof(wchar_t));
    std::memcpy(Info->FileName, Target.c_str(), Target.size() * sizeof(wchar_t));
    return ::SetFileInformationByHandle(ToHandle(Handle), FileRenameInfo, Info, static_cast<DWORD>(Bytes)) !=
           0;
}

} // namespace

TNoFollowFolder::TNoFollowFolder(const std::string& Base, const std::vector<std::string>& Components,
                                 bool Create)
    : FDisplayName(Base) {
    std::wstring Path = L".";
    if (!Base.empty()) {
        const auto Host = HostPath(Base);
        const auto Wide = Host ? WideName(*Host) : std::nullopt;
        if (!Wide || Wide->empty()) RaiseFor(kPathNotFound, Base);
        Path = *Wide;
    }
    FHandle = FromHandle(::CreateFileW(Path.c_str(), kFolderAccess, kPinning | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (FHandle < 0) RaiseFor(IsAbsentCode(::GetLastError()) ? kPathNotFound : LastOSError(), Base);
    for (const std::string& Component : Components) {
        if (!FDisplayName.empty() && FDisplayName.back() != '\\') FDisplayName += '\\';
        FDisplayName += Component;
        if (!IsPlainComponent(Component)) RefuseEntry(FDisplayName);
        const std::wstring Next = Child(FHandle, Component, FDisplayName);
        TEntryKind Kind = KindAt(FHandle, Component, FDisplayName);
        if (Kind == TEntryKind::None && Create) {
            if (!::CreateDirectoryW(Next.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                RaiseFor(LastOSError(), FDisplayName);
            Kind = KindAt(FHandle, Component, FDisplayName);
        }
        if (Kind == TEntryKind::None) RaiseFor(kPathNotFound, FDisplayName);
        if (Kind == TEntryKind::Regular)
            throw EInOutError("Un fichier occupe la place du dossier : " + FDisplayName, kAccessDenied,
                              FDisplayName);
        if (Kind != TEntryKind::Directory) RefuseEntry(FDisplayName);
        const TOwnedHandle Opened(::CreateFileW(Next.c_str(), kFolderAccess, kPinning, nullptr, OPEN_EXISTING,
                                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                                nullptr));
        if (!Opened.Valid())
            RaiseFor(IsAbsentCode(::GetLastError()) ? kPathNotFound : LastOSError(), FDisplayName);
        BY_HANDLE_FILE_INFORMATION Info;
        if (!::GetFileInformationByHandle(Opened.Get(), &Info)) RaiseLastError(FDisplayName);
        // Swapped for a link between the look and the open: refused as the link it now is.
        if ((Info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            RefuseEntry(FDisplayName);
        ::CloseHandle(ToHandle(FHandle));
        FHandle = FromHandle(const_cast<TOwnedHandle&>(Opened).Release());
    }
}

TNoFollowFolder::~TNoFollowFolder() {
    if (FHandle >= 0) ::CloseHandle(ToHandle(FHandle));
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

std::string TNoFollowFolder::CreateNamed(int& Handle, int) {
    const std::wstring Folder = FolderPath(FHandle, FDisplayName);
    for (;;) {
        uint32_t Number = 0;
        RandomBytes(&Number, sizeof Number);
        char Name[24];
        std::snprintf(Name, sizeof Name, "VMS%X.tmp", Number);
        const std::wstring Path = Folder + L"\\" + *WideName(Name);
        Handle = FromHandle(::CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (Handle >= 0) return Name;
        if (::GetLastError() != ERROR_FILE_EXISTS) RaiseFor(LastOSError(), FDisplayName);
    }
}

std::unique_ptr<TNoFollowTempFile> TNoFollowFolder::NewTempFile() {
    int Handle = -1;
    std::string Name = CreateNamed(Handle, -1);
    auto File = std::make_unique<TNoFollowTempFile>(*this, Handle, std::move(Name));
    // Where the file system refuses the mark, the file is removed by name.
    SetDeleteOnClose(Handle, true);
    return File;
}

TNoFollowTempFile::TNoFollowTempFile(TNoFollowFolder& Folder, int Handle, std::string Name)
    : FFolder(Folder), FHandle(Handle), FName(std::move(Name)) {}

TNoFollowTempFile::~TNoFollowTempFile() {
    if (FHandle >= 0) ::CloseHandle(ToHandle(FHandle));
    if (!FCommitted && !FName.empty()) ::DeleteFileW(Child(FFolder.FHandle, FName, Shown()).c_str());
}

std::string TNoFollowTempFile::Shown() const {
    return FName.empty() ? FFolder.FDisplayName : Inside(FFolder.FDisplayName, FName);
}

int32_t TNoFollowTempFile::Read(void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    DWORD Got = 0;
    if (!::ReadFile(ToHandle(FHandle), Buffer, static_cast<DWORD>(Count), &Got, nullptr))
        RaiseLastError(Shown());
    return static_cast<int32_t>(Got);
}

int32_t TNoFollowTempFile::Write(const void* Buffer, int32_t Count) {
    int32_t Done = 0;
    while (Done < Count) {
        DWORD Put = 0;
        if (!::WriteFile(ToHandle(FHandle), static_cast<const char*>(Buffer) + Done,
                         static_cast<DWORD>(Count - Done), &Put, nullptr))
            RaiseLastError(Shown());
        if (Put == 0) RaiseFor(112, Shown());
        Done += static_cast<int32_t>(Put);
    }
    return Done;
}

int64_t TNoFollowTempFile::Seek(int64_t Offset, int Origin) {
    const DWORD Method = Origin == soFromBeginning ? FILE_BEGIN
                         : Origin == soFromCurrent ? FILE_CURRENT
                                                   : FILE_END;
    LARGE_INTEGER Distance, At;
    Distance.QuadPart = Offset;
    if (!::SetFilePointerEx(ToHandle(FHandle), Distance, &At, Method)) {
        if (::GetLastError() == ERROR_NEGATIVE_SEEK) return -1;
        RaiseLastError(Shown());
    }
    return At.QuadPart;
}

void TNoFollowTempFile::SetSize(int64_t NewSize) {
    LARGE_INTEGER Distance;
    Distance.QuadPart = NewSize;
    if (!::SetFilePointerEx(ToHandle(FHandle), Distance, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(ToHandle(FHandle)))
        RaiseLastError(Shown());
}

void TNoFollowTempFile::SetDosDateTime(uint32_t DosDateTime) {
    const FILETIME Time = DosToFileTime(DosDateTime);
    if (!::SetFileTime(ToHandle(FHandle), nullptr, nullptr, &Time)) RaiseLastError(Shown());
}

void TNoFollowTempFile::SetReadOnly(bool ReadOnly) {
    FILE_BASIC_INFO Info;
    if (!::GetFileInformationByHandleEx(ToHandle(FHandle), FileBasicInfo, &Info, sizeof Info))
        RaiseLastError(Shown());
    const DWORD Old = Info.FileAttributes;
    DWORD New = ReadOnly ? Old | FILE_ATTRIBUTE_READONLY : Old & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (New == Old) return;
    if (New == 0) New = FILE_ATTRIBUTE_NORMAL;
    std::memset(&Info, 0, sizeof Info);
    Info.FileAttributes = New;
    if (!::SetFileInformationByHandle(ToHandle(FHandle), FileBasicInfo, &Info, sizeof Info))
        RaiseLastError(Shown());
}

void TNoFollowTempFile::CloseHandle() {
    const int Handle = FHandle;
    FHandle = -1;
    if (!::CloseHandle(ToHandle(Handle))) RaiseLastError(Shown());
}

void TNoFollowTempFile::Commit(const std::string& Name) {
    FFolder.RequireReplaceable(Name);
    const std::string Shown = Inside(FFolder.FDisplayName, Name);
    try {
        // The mark comes off first: the rename must not carry a file due to vanish.
        if (!SetDeleteOnClose(FHandle, false)) RaiseLastError(Shown);
        std::wstring Target = Child(FFolder.FHandle, Name, Shown);
        // The rename takes the kernel's form of the name: \??\ for the final path's \\?\ prefix.
        if (Target.rfind(L"\\\\?\\", 0) == 0) Target[1] = L'?';
        if (!RenameThroughHandle(FHandle, Target)) {
            const DWORD Code = ::GetLastError();
            SetDeleteOnClose(FHandle, true);
            RaiseFor(static_cast<int32_t>(Code), Shown);
        }
        FCommitted = true;
        FName = Name;
        CloseHandle();
    } catch (Exception& E) {
        if (!FCommitted) RemoveNamed(E);
        throw;
    }
}

void TNoFollowTempFile::RemoveNamed(Exception& Failure) {
    if (FName.empty()) return;
    if (FHandle >= 0) {
        ::CloseHandle(ToHandle(FHandle));
        FHandle = -1;
    }
    const std::wstring Path = Child(FFolder.FHandle, FName, Shown());
    if (!::DeleteFileW(Path.c_str()) && !IsAbsentCode(::GetLastError()))
        Failure.AppendLeftBehind("\nFichier temporaire laissé : ", Inside(FFolder.FDisplayName, FName));
    FName.clear();
}

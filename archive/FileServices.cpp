#include "archive/FileServices.h"

#include "archive/Errors.h"
#include "archive/PathText.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"

namespace {

// The first entry that Name finds, if any.
bool FindFirst(const std::string& Name, int32_t Filter, TSearchRec& Found) {
    const auto Entries = FindFiles(Name, Filter);
    if (Entries.empty()) return false;
    Found = Entries.front();
    return true;
}

std::string ShortOrLong(const TSearchRec& Entry) {
    return Entry.ShortName.empty() ? Entry.Name : Entry.ShortName;
}

} // namespace

bool IsExistingDirectory(const std::string& Name) {
    if (Name.find_first_of("*?") != std::string::npos) return false;
    const int32_t Attributes = FileGetAttr(Name);
    return Attributes != -1 && (Attributes & faDirectory) != 0;
}

void ForceDirectoryPath(const std::string& Path) {
    if (IsExistingDirectory(Path)) return;
    const int32_t Length = static_cast<int32_t>(Path.size());
    for (int32_t Level = Path.find("\\\\") != std::string::npos ? 5 : 2;; ++Level) {
        const int32_t PrefixLength = PrefixBeforeNthBackslash(Path, Level);
        const std::string Prefix = Path.substr(0, static_cast<size_t>(PrefixLength));
        if (!IsExistingDirectory(Prefix) && !CreateDir(Prefix)) RaiseLastOSError();
        if (PrefixLength == Length) break;
    }
}

std::string TempFileName(const std::string& Dir, bool Create) {
    const std::string Folder = IsExistingDirectory(Dir) ? Dir : TempDirectory();
    return Create ? CreateUniqueTempFile(Folder, "VMS") : TempFileNameNumbered(Folder, "VMS", 1);
}

int64_t FileSizeOf(const std::string& Name) {
    const auto Found = FindFiles(Name, faAnyFile);
    return Found.empty() ? -1 : Found.front().Size;
}

int32_t ReadFileAttributes(const std::string& Name) {
    return FileGetAttr(Name);
}

int32_t WriteFileAttributes(const std::string& Name, int32_t Attributes) {
    return FileSetAttr(Name, Attributes);
}

uint32_t FileDosDateTime(const TFileStream& File) {
    return FileGetDate(File);
}

int32_t SetFileDosDateTime(const std::string& Name, uint32_t DosDateTime) {
    return FileSetDate(Name, DosDateTime);
}

uint32_t NowAsDosDateTime() {
    return NowAsDos();
}

void FlushToDisk(TFileStream& File) {
    FlushFile(File);
}

// The walk continues through the names as found, so that a component typed in
// another letter case still leads on where the host's names are case-sensitive.
std::string ShortPathName(const std::string& Name) {
    std::string Drive, Path, File;
    SplitFileSpec(Name, Drive, Path, File);
    std::string Result = Drive + "\\";
    std::string Walk = Drive;
    TSearchRec Found;
    for (const std::string& Component : SplitDirectories(Path)) {
        if (!FindFirst(Walk + "\\" + Component, faDirectory | faHidden | faSysFile, Found))
            throw EAbException("Path not found");
        Walk += "\\" + Found.Name;
        Result += ShortOrLong(Found) + "\\";
    }
    if (!FindFirst(Walk + "\\" + File, faReadOnly | faHidden | faSysFile | faArchive, Found))
        throw EAbFileNotFound();
    return Result + ShortOrLong(Found);
}

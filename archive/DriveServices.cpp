// Free space is measured on the file system that holds the path itself (its
// nearest existing folder), since on the host one drive spans several file
// systems and the space that matters is where the file will be written.
#include "archive/DriveServices.h"

#include "archive/PathText.h"
#include "platform/Drives.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"

namespace {

constexpr int64_t MaxFree = 0x7FFFFFFF;

// The path itself or its nearest existing parent folder.
std::string NearestExisting(const std::string& FullPath) {
    std::string Path = FullPath;
    while (!Path.empty() && !FileExists(Path) && !DirectoryExists(Path)) {
        const std::string Parent = ExtractFilePath(ExcludeTrailingPathDelimiter(Path));
        if (Parent == Path || Parent.empty()) break;
        Path = Parent;
    }
    return Path;
}

} // namespace

char DriveLetterOf(const std::string& Path) {
    const std::string Full = ExpandFileName(Path);
    return Full.find(':') != std::string::npos ? Full[0] : 'A';
}

bool IsRemovableDrive(const std::string& Path) {
    const std::string Full = ExpandFileName(Path);
    const size_t Colon = Full.find(':');
    return Colon != std::string::npos && DriveKind(Full.substr(0, Colon + 1) + "\\") == dkRemovable;
}

int32_t DriveFreeSpace(const std::string& Path) {
    if (PathKindOf(Path) != pkRooted) return -1;
    int64_t Free = -1;
    if (Path.rfind("\\\\", 0) == 0) {
        Free = DiskFreeBytes(Path);
        if (Free == -1) Free = MaxFree;
    } else {
        const std::string Full = ExpandFileName(Path);
        const size_t Colon = Full.find(':');
        const std::string Root = Colon == std::string::npos ? "" : Full.substr(0, Colon + 1) + "\\";
        switch (DriveKind(Root)) {
        case dkRemovable:
        case dkFixed:
        case dkCDRom:
        case dkRemote:
            Free = DiskFreeBytes(NearestExisting(Full));
            break;
        default:
            break;
        }
    }
    return Free > MaxFree || Free < -1 ? static_cast<int32_t>(MaxFree) : static_cast<int32_t>(Free);
}

int32_t WriteVolumeName(const std::string& Label, char Letter) {
    return SetVolumeLabel(std::string(1, Letter) + ":\\", Label.substr(0, 11));
}

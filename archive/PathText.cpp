/*
 * Takes path texts apart and rebuilds them purely as strings. SplitFileSpec does the central work:
 * it turns slashes into backslashes, cuts off the name, then peels the drive or share from the
 * directory part, counting backslashes to find where a share ends. RemoveDrive joins what is left.
 */
#include "archive/PathText.h"

#include "platform/FileNames.h"
#include "platform/Format.h"

#include <algorithm>

std::string AddTrailingBackslash(const std::string& Path) {
    // After a bare "C:" a backslash would turn a drive-relative path into the drive's root.
    if (Path.empty() || Path.back() == '\\' || Path.back() == ':' || Path.back() == '\0') return Path;
    return Path + "\\";
}

int32_t PrefixBeforeNthBackslash(const std::string& S, int32_t N) {
    if (N <= 0) return 0;
    // Here npos means that nothing was found yet, so the first search starts at 0. For
    // "\\srv\share\dir\" and N = 4 the hits are 0, 1, 5 and 11, which gives 11.
    size_t Pos = std::string::npos;
    for (int32_t Seen = 0; Seen < N; ++Seen) {
        Pos = S.find('\\', Pos == std::string::npos ? 0 : Pos + 1);
        if (Pos == std::string::npos) return static_cast<int32_t>(S.size());
    }
    return static_cast<int32_t>(Pos);
}

TAbPathKind PathKindOf(const std::string& Path) {
    if (Path.find(':') != std::string::npos || Path.find("\\\\") != std::string::npos) return pkRooted;
    if (Path.find_first_of("\\/") != std::string::npos) return pkRelative;
    return pkBareName;
}

void SplitFileSpec(const std::string& FileName, std::string& Drive, std::string& Path, std::string& Name) {
    const std::string Full = ToBackslashes(FileName);
    Path = ExtractFilePath(Full);
    Name = ExtractFileName(Full);
    Drive.clear();
    if (Path.find("\\\\") != std::string::npos) {
        const auto Length = static_cast<size_t>(PrefixBeforeNthBackslash(Path, 4));
        Drive = Path.substr(0, Length);
        Path.erase(0, Length + 1);
    } else if (const size_t Colon = Path.find(':'); Colon != std::string::npos) {
        Drive = Path.substr(0, Colon + 1);
        Path.erase(0, Colon + 1);
        // The root's backslash goes too: "C:\A\B.TXT" ends as "C:", "A\" and "B.TXT".
        if (!Path.empty() && Path[0] == '\\') Path.erase(0, 1);
    }
}

std::vector<std::string> SplitDirectories(const std::string& Path) {
    std::vector<std::string> Components;
    std::string Rest = Path;
    // A lone "\" becomes empty here and yields no components.
    if (!Rest.empty() && Rest.back() == '\\') Rest.pop_back();
    if (Rest.empty()) return Components;
    size_t Start = 0;
    for (;;) {
        const size_t Stop = Rest.find('\\', Start);
        // For the last component Stop is npos, and substr cuts the oversized count to the end of
        // the text.
        Components.push_back(Rest.substr(Start, Stop - Start));
        if (Stop == std::string::npos) break;
        Start = Stop + 1;
    }
    return Components;
}

std::string RemoveDrive(const std::string& Name) {
    std::string Drive, Path, File;
    SplitFileSpec(Name, Drive, Path, File);
    return Path + File;
}

std::string RemoveLeadingDotDot(const std::string& Name) {
    size_t Start = 0;
    while (Name.compare(Start, 3, "..\\") == 0) Start += 3;
    return Name.substr(Start);
}

std::string ToBackslashes(const std::string& Name) {
    std::string Result = Name;
    std::replace(Result.begin(), Result.end(), '/', '\\');
    return Result;
}

std::string ToForwardSlashes(const std::string& Name) {
    std::string Result = Name;
    std::replace(Result.begin(), Result.end(), '\\', '/');
    return Result;
}

std::string NextVolumeName(const std::string& Name, uint16_t N) {
    // N widens to int before the addition, so 65535 does not wrap to 0.
    const std::string Number = Format("%.2d", {(N + 1) % 100});
    const std::string Extension = ExtractFileExt(Name);
    // The dot and first letter survive; a name without an extension, "BACKUP" with N = 0, becomes
    // "BACKUP.01".
    const std::string NewExtension = Extension.size() < 2 ? "." + Number : Extension.substr(0, 2) + Number;
    return ChangeFileExt(Name, NewExtension);
}

// Target folders of extraction; see TargetFolder.h.
#include "archive/TargetFolder.h"

#include "archive/Errors.h"
#include "archive/FileServices.h"
#include "archive/PathText.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <cctype>

namespace {
// Maps stored archive names to places below a base directory. LeavesTargetFolder only reports a
// name that points elsewhere, while ContainedPath rewrites it; both use the drive and parent tests
// below. SplitTargetName and SplitRelativeName cut a name into base, folder and leaf, and
// OpenTargetFolder opens a relative folder below a base. No state is kept between calls.
constexpr int32_t PathNotFoundCode = 3;

bool HasDrive(const std::string& Name) {
    // The cast matters: std::isalpha is undefined for the negative values a plain char can hold.
    return Name.size() > 1 && Name[1] == ':' && std::isalpha(static_cast<unsigned char>(Name[0]));
}

bool IsParentPart(const std::string& Part) {
    return Part == "..";
}
} // namespace

bool LeavesTargetFolder(const std::string& Name) {
    if (HasDrive(Name) || (!Name.empty() && (Name[0] == '/' || Name[0] == '\\'))) return true;
    // Parts are compared whole, so "a..b" passes while "a/.." is caught at its second part,
    // characters 2 to 4.
    for (size_t Start = 0; Start <= Name.size();) {
        size_t End = Name.find_first_of("/\\", Start);
        if (End == std::string::npos) End = Name.size();
        if (IsParentPart(Name.substr(Start, End - Start))) return true;
        Start = End + 1;
    }
    return false;
}

std::string ContainedPath(const std::string& Name) {
    const std::string Rest = HasDrive(Name) ? Name.substr(2) : Name;
    std::string Result;
    for (const std::string& Part : SplitDirectories(Rest + '\\')) {
        // A ".." is dropped without cancelling the part before it: "C:\a\..\b\" becomes "a\b\".
        if (Part.empty() || Part == "." || IsParentPart(Part)) continue;
        if (!Result.empty()) Result += '\\';
        Result += Part;
    }
    // Without the test on Result, "..\" would come out as "\", a leading separator.
    if (!Result.empty() && !Name.empty() && Name.back() == '\\') Result += '\\';
    return Result;
}

std::unique_ptr<TNoFollowFolder> OpenTargetFolder(const std::string& BaseDirectory,
                                                  const std::string& RelativeFolder,
                                                  TAbExtractOptions Options) {
    const bool Create = (Options & eoCreateDirs) != 0;
    if (Create && !BaseDirectory.empty() && !IsExistingDirectory(BaseDirectory))
        ForceDirectoryPath(ExcludeTrailingPathDelimiter(BaseDirectory));
    try {
        return std::make_unique<TNoFollowFolder>(BaseDirectory, SplitDirectories(RelativeFolder), Create);
    } catch (const EInOutError& E) {
        // With Create set, even a path-not-found error goes on unchanged, as do all other codes.
        if (E.ErrorCode == PathNotFoundCode && !Create) throw EAbNoSuchDirectory();
        throw;
    }
}

void SplitRelativeName(const std::string& Relative, std::string& Folder, std::string& Leaf) {
    const size_t Slash = Relative.rfind('\\');
    Folder = Slash == std::string::npos ? std::string() : Relative.substr(0, Slash + 1);
    Leaf = Slash == std::string::npos ? Relative : Relative.substr(Slash + 1);
}

void SplitTargetName(const std::string& BaseDirectory, const std::string& Target, std::string& Base,
                     std::string& Relative) {
    // The added backslash keeps base "C:\out" from matching "C:\output\x". An empty base matches
    // every target, which then becomes Relative whole.
    const std::string Prefix = BaseDirectory.empty() ? std::string() : AddTrailingBackslash(BaseDirectory);
    if (Target.compare(0, Prefix.size(), Prefix) == 0) {
        Base = BaseDirectory;
        Relative = Target.substr(Prefix.size());
    } else {
        Base = ExtractFilePath(Target);
        Relative = ExtractFileName(Target);
    }
}

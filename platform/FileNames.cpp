#include "platform/FileNames.h"

namespace {
size_t NamePartStart(const std::string& FileName) {
    const size_t Last = FileName.find_last_of("\\:");
    return Last == std::string::npos ? 0 : Last + 1;
}
} // namespace

std::string ExtractFilePath(const std::string& FileName) {
    return FileName.substr(0, NamePartStart(FileName));
}

std::string ExtractFileName(const std::string& FileName) {
    return FileName.substr(NamePartStart(FileName));
}

std::string ExtractFileExt(const std::string& FileName) {
    const size_t Dot = FileName.rfind('.');
    if (Dot == std::string::npos || Dot < NamePartStart(FileName)) return "";
    return FileName.substr(Dot);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
    return FileName.substr(0, FileName.size() - ExtractFileExt(FileName).size()) + Extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& Path) {
    return Path.empty() || Path.back() == '\\' ? Path : Path + "\\";
}

std::string ExcludeTrailingPathDelimiter(const std::string& Path) {
    return !Path.empty() && Path.back() == '\\' ? Path.substr(0, Path.size() - 1) : Path;
}

// One pass over the host directory, then a sort. Entry types come from stat,
// so a link is listed as what it points to; a dangling link is not listed.
#include "platform/FileSearch.h"

#include "platform/CodePages.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/GlobMatch.h"
#include "platform/HostPaths.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

bool Admitted(int32_t Attr, int32_t Filter) {
    const int32_t Special = faHidden | faSysFile | faVolumeID | faDirectory;
    return (Attr & Special & ~Filter) == 0;
}

bool SearchOrder(const TSearchRec& A, const TSearchRec& B) {
    const int Folded = CompareText(A.Name, B.Name);
    return Folded != 0 ? Folded < 0 : A.Name < B.Name;
}

} // namespace

bool SearchMaskMatches(const std::string& Name, const std::string& Mask) {
    return Mask == "*.*" || GlobMatch(Name, Mask, true);
}

std::vector<TSearchRec> FindFiles(const std::string& Pattern, int32_t Filter) {
    std::vector<TSearchRec> Result;
    const std::string Mask = ExtractFileName(Pattern);
    const std::string Dir = ExtractFilePath(Pattern);
    const auto HostDir = Dir.empty() ? std::optional<std::string>(".") : HostPath(Dir);
    if (Mask.empty() || !HostDir) return Result;
    const std::string Host = HostDir->empty() ? "." : *HostDir;
    const std::unique_ptr<DIR, int (*)(DIR*)> Listing(::opendir(Host.c_str()), ::closedir);
    if (!Listing) return Result;
    const int DirHandle = ::dirfd(Listing.get());
    while (const dirent* Entry = ::readdir(Listing.get())) {
        const std::string Name = Entry->d_name;
        if (Name.find('\\') != std::string::npos || !SearchMaskMatches(Name, Mask)) continue;
        struct stat Info;
        if (::fstatat(DirHandle, Entry->d_name, &Info, 0) != 0) continue;
        TSearchRec Rec;
        Rec.Name = Name;
        Rec.Attr = AttributesOf(Name, Info.st_mode);
        if (!Admitted(Rec.Attr, Filter)) continue;
        Rec.Size = S_ISREG(Info.st_mode) ? static_cast<int64_t>(Info.st_size) : 0;
        Rec.Time = UnixToDosDateTime(static_cast<int64_t>(Info.st_mtim.tv_sec));
        Result.push_back(std::move(Rec));
    }
    std::sort(Result.begin(), Result.end(), SearchOrder);
    return Result;
}

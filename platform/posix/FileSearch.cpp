// One pass over the host directory, then a sort. Entry types come from stat,
// so a link is listed as what it points to; a dangling link is not listed.
// A folder that is not there lists nothing; any other failure to open or read
// it, or to stat an entry, raises EInOutError: a list is whole or not given. A
// folder listing sorts every name once so that a name without wildcards is
// found by binary search on the folded order.
#include "platform/FileSearch.h"

#include "platform/CodePages.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/SearchOrder.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// Attributes, size and time from the entry's stat.
void Describe(TSearchRec& Rec, const struct stat& Info) {
    Rec.Attr = AttributesOf(Rec.Name, Info.st_mode);
    Rec.Size = S_ISREG(Info.st_mode) ? static_cast<int64_t>(Info.st_size) : 0;
    Rec.Time = UnixToDosDateTime(static_cast<int64_t>(Info.st_mtim.tv_sec));
}

// The host folder of a pattern's folder part, if it can exist.
std::optional<std::string> HostFolder(const std::string& Dir) {
    const auto Host = Dir.empty() ? std::optional<std::string>(".") : HostPath(Dir);
    if (!Host) return Host;
    return Host->empty() ? "." : *Host;
}

using TListing = std::unique_ptr<DIR, int (*)(DIR*)>;

// The open folder; empty when it is not there. Dir names it in errors.
TListing OpenFolder(const std::string& Host, const std::string& Dir) {
    TListing Listing(::opendir(Host.c_str()), ::closedir);
    if (!Listing && !IsAbsentError(errno)) RaiseLastOSError(Dir.empty() ? "." : Dir);
    return Listing;
}

// The next entry; null at the end. A failed read raises rather than end the list early.
const dirent* NextEntry(DIR* Listing, const std::string& Dir) {
    errno = 0;
    const dirent* Entry = ::readdir(Listing);
    if (!Entry && errno != 0) RaiseOSError(ReadFaultCode(errno), Dir.empty() ? "." : Dir);
    return Entry;
}

} // namespace

std::vector<TSearchRec> FindFiles(const std::string& Pattern, int32_t Filter) {
    std::vector<TSearchRec> Result;
    const std::string Mask = ExtractFileName(Pattern);
    const auto Host = HostFolder(ExtractFilePath(Pattern));
    if (Mask.empty() || !Host) return Result;
    const std::string Dir = ExtractFilePath(Pattern);
    const TListing Listing = OpenFolder(*Host, Dir);
    if (!Listing) return Result;
    const int DirHandle = ::dirfd(Listing.get());
    while (const dirent* Entry = NextEntry(Listing.get(), Dir)) {
        const std::string Name = Entry->d_name;
        if (Name.find('\\') != std::string::npos || !SearchMaskMatches(Name, Mask)) continue;
        struct stat Info;
        if (::fstatat(DirHandle, Entry->d_name, &Info, 0) != 0) {
            // Gone since the listing, or a link that leads nowhere: not there.
            if (errno == ENOENT) continue;
            RaiseLastOSError(Dir + Name);
        }
        TSearchRec Rec;
        Rec.Name = Name;
        Describe(Rec, Info);
        if (Admitted(Rec.Attr, Filter)) Result.push_back(std::move(Rec));
    }
    std::sort(Result.begin(), Result.end(), SearchOrder);
    return Result;
}

TFolderListing::TFolderListing(const std::string& Dir) {
    const auto Host = HostFolder(Dir);
    if (!Host) return;
    const TListing Listing = OpenFolder(*Host, Dir);
    if (!Listing) return;
    FDir = Dir;
    FHostDir = *Host + "/";
    while (const dirent* Entry = NextEntry(Listing.get(), Dir)) {
        TEntry Listed;
        Listed.Rec.Name = Entry->d_name;
        if (Listed.Rec.Name.find('\\') == std::string::npos) FEntries.push_back(std::move(Listed));
    }
    std::sort(FEntries.begin(), FEntries.end(),
              [](const TEntry& A, const TEntry& B) { return SearchOrder(A.Rec, B.Rec); });
}

bool TFolderListing::ReadAttributes(TEntry& Entry) const {
    if (!Entry.Read) {
        struct stat Info;
        Entry.Read = true;
        Entry.Exists = ::stat((FHostDir + Entry.Rec.Name).c_str(), &Info) == 0;
        if (!Entry.Exists && errno != ENOENT) {
            Entry.Read = false;
            RaiseLastOSError(FDir + Entry.Rec.Name);
        }
        if (Entry.Exists) Describe(Entry.Rec, Info);
    }
    return Entry.Exists;
}

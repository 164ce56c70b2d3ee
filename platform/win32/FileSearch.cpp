// One FindFirstFileExW pass over the folder, then a sort. The system gives
// each entry's attributes, size and time with its name, so nothing is looked
// up twice; a link is listed as itself. The wildcard is matched here, not by
// the system, so that names match as on every backend (the system would also
// match short names). A folder that is not there lists nothing; any other
// failure to open or read it raises EInOutError: a list is whole or not
// given. A name that is no valid UTF-16 cannot be handed back, so it is left out.
#include "platform/FileSearch.h"

#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/SearchOrder.h"
#include "platform/win32/Win32Support.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Calls Take for every entry of Dir; false when the folder is not there.
bool ListFolder(const std::string& Dir, const std::function<void(TSearchRec&&)>& Take) {
    const auto Host = HostPath(Dir.empty() ? ".\\" : IncludeTrailingPathDelimiter(Dir));
    const auto Wide = Host ? WideName(*Host + "*") : std::nullopt;
    if (!Wide) return false;
    WIN32_FIND_DATAW Found;
    HANDLE Search = ::FindFirstFileExW(Wide->c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
    if (Search == INVALID_HANDLE_VALUE) {
        const DWORD Code = ::GetLastError();
        if (IsAbsentCode(Code) || Code == ERROR_DIRECTORY) return false;
        // An empty folder gives "no more files" at once (a drive's root has no "." entry).
        if (Code == ERROR_NO_MORE_FILES) return true;
        RaiseOSError(static_cast<int32_t>(Code), Dir.empty() ? "." : Dir);
    }
    const std::unique_ptr<void, BOOL (*)(HANDLE)> Closer(Search, ::FindClose);
    do {
        const auto Name = Utf8Name(Found.cFileName, wcslen(Found.cFileName));
        if (!Name) continue;
        TSearchRec Rec;
        Rec.Name = *Name;
        Rec.Attr = AttributesOf(Rec.Name, Found.dwFileAttributes);
        Rec.Size = (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                       ? 0
                       : static_cast<int64_t>((uint64_t{Found.nFileSizeHigh} << 32) | Found.nFileSizeLow);
        Rec.Time = FileTimeToDos(Found.ftLastWriteTime);
        Take(std::move(Rec));
    } while (::FindNextFileW(Search, &Found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) RaiseOSError(30, Dir.empty() ? "." : Dir);
    return true;
}

} // namespace

std::vector<TSearchRec> FindFiles(const std::string& Pattern, int32_t Filter) {
    std::vector<TSearchRec> Result;
    const std::string Mask = ExtractFileName(Pattern);
    if (Mask.empty()) return Result;
    ListFolder(ExtractFilePath(Pattern), [&](TSearchRec&& Rec) {
        if (SearchMaskMatches(Rec.Name, Mask) && Admitted(Rec.Attr, Filter)) Result.push_back(std::move(Rec));
    });
    std::sort(Result.begin(), Result.end(), SearchOrder);
    return Result;
}

TFolderListing::TFolderListing(const std::string& Dir) {
    FDir = Dir;
    ListFolder(Dir, [&](TSearchRec&& Rec) {
        TEntry Listed;
        Listed.Rec = std::move(Rec);
        Listed.Read = true;
        Listed.Exists = true;
        FEntries.push_back(std::move(Listed));
    });
    std::sort(FEntries.begin(), FEntries.end(),
              [](const TEntry& A, const TEntry& B) { return SearchOrder(A.Rec, B.Rec); });
}

bool TFolderListing::ReadAttributes(TEntry& Entry) const {
    return Entry.Exists;
}

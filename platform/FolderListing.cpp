// The lookup in a folder listing, the same on every host: a name without
// wildcards is found by binary search on the folded order, and an entry is
// examined (by the backend's ReadAttributes) only when a search needs it.
// The search mask's rule is the same on every host too.
#include "platform/FileSearch.h"
#include "platform/GlobMatch.h"
#include "platform/SearchOrder.h"

#include <algorithm>
#include <tuple>

bool SearchMaskMatches(const std::string& Name, const std::string& Mask) {
    return Mask == "*.*" || GlobMatch(Name, Mask, true);
}

std::vector<TSearchRec> TFolderListing::Find(const std::string& Mask, int32_t Filter) {
    std::vector<TSearchRec> Result;
    if (Mask.empty()) return Result;
    auto First = FEntries.begin(), Last = FEntries.end();
    if (Mask.find_first_of("*?") == std::string::npos)
        std::tie(First, Last) = std::equal_range(First, Last, Mask, TFoldedOrder{});
    for (auto Entry = First; Entry != Last; ++Entry)
        if (SearchMaskMatches(Entry->Rec.Name, Mask) && ReadAttributes(*Entry) &&
            Admitted(Entry->Rec.Attr, Filter))
            Result.push_back(Entry->Rec);
    return Result;
}

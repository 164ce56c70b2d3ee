// Local header starts of the items, sorted by span and offset; see ItemExtents.h.
#include "zip/ItemExtents.h"

#include "archive/ArchiveList.h"
#include "zip/ZipItem.h"

#include <algorithm>

namespace {
// OverlapsAnother answers from a sorted table of header starts, which it refills through Rebuild
// when the list's count has changed or Find misses the item. It then looks at the two neighbours
// of the item's entry. The entries hold bare item pointers, which Find compares but does not
// follow.
constexpr int64_t kLocalHeaderSize = 30;

int64_t OffsetOf(const TAbZipItem& Item) {
    return Item.RelativeOffset();
}

// The least the entry can span: its extra field may only make it longer.
int64_t LeastEndOf(const TAbZipItem& Item) {
    // An offset of 100, a name of 5 bytes and 20 bytes of data give 100 + 30 + 5 + 20 = 155; a
    // header at 155 is not inside the entry.
    return OffsetOf(Item) + kLocalHeaderSize + static_cast<int64_t>(Item.ItemInfo().FileName.size()) +
           Item.GetCompressedSize();
}
} // namespace

void TAbItemExtents::Rebuild(const TAbArchiveList& Items) {
    FStarts.clear();
    // Counts the skipped items too, so that it can later be compared with Items.Count().
    FListCount = Items.Count();
    for (int32_t I = 0; I < Items.Count(); ++I) {
        const auto& Item = static_cast<const TAbZipItem&>(*Items.Get(I));
        if (Item.Action() == iaAdd || Item.Action() == iaStreamAdd) continue;
        FStarts.push_back({Item.DiskNumberStart(), OffsetOf(Item), LeastEndOf(Item), &Item});
    }
    std::sort(FStarts.begin(), FStarts.end());
}

int64_t TAbItemExtents::Find(const TAbZipItem& Item) const {
    const TStart Key{Item.DiskNumberStart(), OffsetOf(Item), 0, &Item};
    auto It = std::lower_bound(FStarts.begin(), FStarts.end(), Key);
    // Several records may share one start, so the equal entries are walked until the pointer
    // matches.
    for (; It != FStarts.end() && !(Key < *It); ++It)
        if (It->Item == &Item) return It - FStarts.begin();
    return -1;
}

bool TAbItemExtents::OverlapsAnother(const TAbArchiveList& Items, const TAbZipItem& Item, int64_t DataEnd) {
    int64_t At = FListCount == Items.Count() ? Find(Item) : -1;
    if (At < 0) {
        Rebuild(Items);
        At = Find(Item);
        // Missing even from a fresh table: the item is waiting to be added or is not in the list.
        if (At < 0) return false;
    }
    const TStart& Own = FStarts[static_cast<size_t>(At)];
    const auto SameStart = [&](size_t I) {
        return FStarts[I].Span == Own.Span && FStarts[I].Offset == Own.Offset;
    };
    if (At > 0) {
        const TStart& Before = FStarts[static_cast<size_t>(At) - 1];
        if (SameStart(static_cast<size_t>(At) - 1) || (Before.Span == Own.Span && Before.End > Own.Offset))
            return true;
    }
    const auto Next = static_cast<size_t>(At) + 1;
    return Next < FStarts.size() && FStarts[Next].Span == Own.Span && FStarts[Next].Offset < DataEnd;
}

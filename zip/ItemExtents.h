// Where the items' local headers start, to tell whether an item's data runs
// into another item. Archives built to expand many times their size point
// several central records into one local entry; each record on its own looks
// sound. The table is built from the item list on first use and rebuilt
// whenever it no longer describes the list (items added, removed or moved by
// a save), so a lookup costs a binary search rather than a pass over the list.
#pragma once

#include <cstdint>
#include <vector>

class TAbArchiveList;
class TAbZipItem;

class TAbItemExtents {
public:
    // True when another item's local header starts at Item's own header or
    // inside [Item's header, DataEnd) on the same span, or when Item's header
    // lies inside the entry before it (its header, name and data, the local
    // extra field not counted). Items still waiting to be added have no data
    // in the file and do not count.
    bool OverlapsAnother(const TAbArchiveList& Items, const TAbZipItem& Item, int64_t DataEnd);

private:
    struct TStart {
        uint16_t Span;
        int64_t Offset;
        int64_t End;
        const TAbZipItem* Item;
        friend bool operator<(const TStart& A, const TStart& B) {
            return A.Span != B.Span ? A.Span < B.Span : A.Offset < B.Offset;
        }
    };
    void Rebuild(const TAbArchiveList& Items);
    // The position of Item's own entry, or -1 when the table is stale.
    int64_t Find(const TAbZipItem& Item) const;

    std::vector<TStart> FStarts;
    int32_t FListCount = -1;
};

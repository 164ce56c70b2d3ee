// The item list: items in archive order plus 1021 singly linked hash chains
// threaded through the items themselves. The chain of a name is found with
// the ELF hash of its locale-upper-cased bytes; names inside a chain compare
// ASCII case-insensitively, which never separates names that the upper-casing
// joined, so equal names always meet in one chain.
#include "archive/ArchiveList.h"

#include "platform/CodePages.h"
#include "platform/Exceptions.h"

#include <utility>

// Keeps three views of the same items in step: the owning vector gives archive order, the chains
// lead from a name to an item, and the position table leads from an address to an index. Add and
// Delete update all three, Clear empties them together, and Rename touches only the chains. A
// listed item's name must change through Rename, because Unlink recomputes the bucket from the
// current name.
TAbArchiveList::TAbArchiveList() = default;

TAbArchiveList::~TAbArchiveList() {
    while (!FItems.empty()) FItems.pop_back();
}

uint32_t TAbArchiveList::NameHash(const std::string& Name) {
    uint32_t H = 0;
    for (unsigned char C : AnsiUpperCase(Name)) {
        H = (H << 4) + C;
        const uint32_t G = H & 0xF0000000u;
        // Folds the top four bits into bits 4 to 7 before they are cleared, so the next shift
        // drops nothing.
        if (G != 0) H ^= G >> 24;
        H &= ~G;
    }
    // "AB" gives 65, then 65 * 16 + 66 = 1106, hence bucket 85.
    return H % BucketCount;
}

void TAbArchiveList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("Indice de liste hors limites (" + std::to_string(Index) + ")");
}

void TAbArchiveList::Link(TAbArchiveItem& Item) {
    TAbArchiveItem*& Head = FBuckets[NameHash(Item.GetStoredName())];
    Item.FBucketNext = Head;
    Head = &Item;
}

void TAbArchiveList::Unlink(TAbArchiveItem& Item) {
    // Follows the pointer that leads to the item, so a chain's head needs no special case.
    TAbArchiveItem** Link = &FBuckets[NameHash(Item.GetStoredName())];
    while (*Link && *Link != &Item) Link = &(*Link)->FBucketNext;
    if (*Link) *Link = Item.FBucketNext;
    Item.FBucketNext = nullptr;
}

TAbArchiveItem* TAbArchiveList::FindInChain(const std::string& Name, bool ActiveOnly) const {
    for (TAbArchiveItem* Item = FBuckets[NameHash(Name)]; Item; Item = Item->FBucketNext)
        if (SameText(Item->GetStoredName(), Name) && (!ActiveOnly || Item->Action() != iaDelete)) return Item;
    return nullptr;
}

int32_t TAbArchiveList::Add(std::unique_ptr<TAbArchiveItem> Item) {
    Link(*Item);
    // Count() is still the size before the append, which is the new item's index.
    FPositions[Item.get()] = Count();
    FItems.push_back(std::move(Item));
    return Count() - 1;
}

void TAbArchiveList::Delete(int32_t Index) {
    CheckIndex(Index);
    // The name and address are needed here, so this precedes the erase that frees the item.
    Unlink(*FItems[static_cast<size_t>(Index)]);
    FPositions.erase(FItems[static_cast<size_t>(Index)].get());
    FItems.erase(FItems.begin() + Index);
    for (size_t I = static_cast<size_t>(Index); I < FItems.size(); ++I)
        FPositions[FItems[I].get()] = static_cast<int32_t>(I);
}

std::vector<std::unique_ptr<TAbArchiveItem>> TAbArchiveList::Clear() {
    FBuckets.fill(nullptr);
    FPositions.clear();
    for (auto& Item : FItems) Item->FBucketNext = nullptr;
    return std::exchange(FItems, {});
}

int32_t TAbArchiveList::Find(const std::string& Name) const {
    // An unknown name yields null, which is never a key, hence -1.
    return IndexOf(FindInChain(Name, false));
}

bool TAbArchiveList::IsActiveName(const std::string& Name) const {
    return FindInChain(Name, true) != nullptr;
}

int32_t TAbArchiveList::IndexOf(const TAbArchiveItem* Item) const {
    const auto Found = FPositions.find(Item);
    return Found == FPositions.end() ? -1 : Found->second;
}

TAbArchiveItem* TAbArchiveList::Get(int32_t Index) const {
    CheckIndex(Index);
    return FItems[static_cast<size_t>(Index)].get();
}

void TAbArchiveList::Rename(TAbArchiveItem& Item, const std::string& NewName) {
    if (IndexOf(&Item) < 0) throw EListError("Élément absent de la liste");
    // Must run under the old name; relinking then puts the item first in its new chain, ahead of
    // equal names.
    Unlink(Item);
    Item.SetStoredName(NewName);
    Link(Item);
}

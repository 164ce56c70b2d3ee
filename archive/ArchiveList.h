// The items of one archive in archive order, found by stored name through a
// fixed table of 1021 hash chains (ELF hash of the locale-upper-cased name).
// Names compare ASCII case-insensitively; equal names always share a bucket,
// and among equal names the one added last is met first. The list owns its
// items: Delete frees one, Clear hands them all back to the caller. An item's
// position is kept in a table keyed by its address, so finding it needs no
// search and never reads an item that a save may already have freed.
#pragma once

#include "archive/ArchiveItem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TAbArchiveList {
public:
    static constexpr uint32_t BucketCount = 1021;

    TAbArchiveList();
    ~TAbArchiveList();
    TAbArchiveList(const TAbArchiveList&) = delete;
    TAbArchiveList& operator=(const TAbArchiveList&) = delete;

    // Appends the item and links it into its bucket; gives its index.
    int32_t Add(std::unique_ptr<TAbArchiveItem> Item);
    // Unlinks, frees and removes the item at Index; later items move down.
    void Delete(int32_t Index);
    // Empties the list and the buckets; the items go back to the caller.
    std::vector<std::unique_ptr<TAbArchiveItem>> Clear();
    // Index of the item with that stored name, or -1.
    int32_t Find(const std::string& Name) const;
    // Whether an item of that name exists that is not marked iaDelete.
    bool IsActiveName(const std::string& Name) const;
    // The item at Index; EListError outside 0 .. Count - 1.
    TAbArchiveItem* Get(int32_t Index) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Index of that very item, or -1 (the pointer is compared, never followed).
    int32_t IndexOf(const TAbArchiveItem* Item) const;
    // Gives an item of the list a new stored name, moving it to that name's chain.
    void Rename(TAbArchiveItem& Item, const std::string& NewName);

    // The bucket of a stored name, 0 .. 1020.
    static uint32_t NameHash(const std::string& Name);

private:
    void CheckIndex(int32_t Index) const;
    void Link(TAbArchiveItem& Item);
    void Unlink(TAbArchiveItem& Item);
    TAbArchiveItem* FindInChain(const std::string& Name, bool ActiveOnly) const;

    std::vector<std::unique_ptr<TAbArchiveItem>> FItems;
    std::array<TAbArchiveItem*, BucketCount> FBuckets{};
    std::unordered_map<const TAbArchiveItem*, int32_t> FPositions;
};

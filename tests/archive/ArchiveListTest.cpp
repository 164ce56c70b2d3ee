// Items and the hashed item list: lookups by name, duplicates, deletion,
// renaming inside the chains, and mask matching of stored names.
#include "archive/ArchiveList.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Checks the archive item and the list that owns such items, using Google Test. Each list test
// builds its own TAbArchiveList, fills it through MakeItem and compares positions, names and item
// addresses after each change. An item's index is its place in the order of adding, and a deletion
// moves later items down by one, so expected indexes depend on the calls before them. Lookups
// answer -1 for an absent name or item, while a bad index, or renaming an item the list does not
// hold, raises EListError.
std::unique_ptr<TAbArchiveItem> MakeItem(const std::string& Name, TAbItemAction Action = iaNone) {
    auto Item = std::make_unique<TAbArchiveItem>();
    Item->SetStoredName(Name);
    Item->SetAction(Action);
    return Item;
}

TEST(ArchiveItem, StartsEmpty) {
    const TAbArchiveItem Item;
    EXPECT_EQ(Item.CompressedSize(), 0);
    EXPECT_EQ(Item.UncompressedSize(), 0u);
    EXPECT_EQ(Item.StoredName(), "");
    EXPECT_EQ(Item.Action(), iaNone);
    EXPECT_EQ(Item.ModDate(), 0);
    EXPECT_EQ(Item.ModTime(), 0);
    EXPECT_FALSE(Item.Tagged());
}

TEST(ArchiveList, NameHashIsTheElfHashOfTheUpperCasedName) {
    // Reference values: ELF hash modulo 1021.
    EXPECT_EQ(TAbArchiveList::NameHash(""), 0u);
    EXPECT_EQ(TAbArchiveList::NameHash("A"), 65u);
    // Upper-casing gives 65 and 66, so the sum is 65 * 16 + 66 = 1106, which the modulus reduces
    // to 85.
    EXPECT_EQ(TAbArchiveList::NameHash("ab"), (65u * 16 + 66) % 1021);
    // Long names run through the high-nibble folding and stay in range.
    const std::string Long(300, 'z');
    EXPECT_LT(TAbArchiveList::NameHash(Long), 1021u);
    EXPECT_EQ(TAbArchiveList::NameHash("readme.txt"), TAbArchiveList::NameHash("README.TXT"));
    // These are é and É in UTF-8, differing only in their second byte (A9 against 89). The hash
    // folds them together, although Find treats them as different names.
    EXPECT_EQ(TAbArchiveList::NameHash("\xC3\xA9t\xC3\xA9"), TAbArchiveList::NameHash("\xC3\x89T\xC3\x89"));
}

TEST(ArchiveList, FindsByNameIgnoringTheCaseOfAsciiLettersOnly) {
    TAbArchiveList List;
    EXPECT_EQ(List.Add(MakeItem("dir/Readme.txt")), 0);
    EXPECT_EQ(List.Add(MakeItem("\xC3\xA9t\xC3\xA9.txt")), 1);
    EXPECT_EQ(List.Find("DIR/README.TXT"), 0);
    EXPECT_EQ(List.Find("\xC3\xA9T\xC3\xA9.TXT"), 1);
    // Same bucket through the locale upper-casing, different bytes: another name.
    EXPECT_EQ(List.Find("\xC3\x89t\xC3\x89.txt"), -1);
    // Find does not equate a backslash with a slash, unlike the mask matching tested at the end.
    EXPECT_EQ(List.Find("dir\\Readme.txt"), -1);
    EXPECT_EQ(List.Count(), 2);
}

TEST(ArchiveList, EqualNamesFindTheLastAddedAndDeleteExactlyTheOneAsked) {
    for (const int32_t Doomed : {0, 1}) {
        TAbArchiveList List;
        List.Add(MakeItem("same.txt"));
        List.Add(MakeItem("other.txt"));
        List.Add(MakeItem("SAME.TXT"));
        EXPECT_EQ(List.Find("same.txt"), 2);
        // The equal names sit at 0 and 2, so 2 - DoomedIndex is always the other one. Deleting
        // only the newest or only the oldest would leave one of the two chain positions untested.
        const int32_t DoomedIndex = Doomed == 0 ? 0 : 2;
        const TAbArchiveItem* Survivor = List.Get(2 - DoomedIndex);
        List.Delete(DoomedIndex);
        ASSERT_EQ(List.Count(), 2);
        // Compared by address, because the two names differ only in case and a name check could
        // not tell which item was left.
        EXPECT_EQ(List.Get(List.Find("same.txt")), Survivor);
        EXPECT_EQ(List.Find("other.txt"), Doomed == 0 ? 0 : 1);
    }
}

TEST(ArchiveList, IsActiveNameSkipsItemsMarkedForDeletion) {
    TAbArchiveList List;
    List.Add(MakeItem("gone.txt", iaDelete));
    EXPECT_FALSE(List.IsActiveName("gone.txt"));
    // The delete mark hides the item from IsActiveName only; it stays in the list and Find still
    // returns it.
    EXPECT_EQ(List.Find("gone.txt"), 0);
    List.Add(MakeItem("GONE.txt", iaAdd));
    EXPECT_TRUE(List.IsActiveName("gone.txt"));
    EXPECT_FALSE(List.IsActiveName("never.txt"));
}

TEST(ArchiveList, BadIndexRaisesTheListErrorAndChangesNothing) {
    TAbArchiveList List;
    List.Add(MakeItem("a"));
    // With one item stored, 1 is the first index past the end, so both edges of the valid range
    // are covered.
    for (const int32_t Index : {-1, 1, 1000}) {
        try {
            List.Get(Index);
            ADD_FAILURE() << Index;
        } catch (const EListError& E) {
            EXPECT_EQ(E.Message(), "Indice de liste hors limites (" + std::to_string(Index) + ")");
        }
        EXPECT_THROW(List.Delete(Index), EListError);
    }
    EXPECT_EQ(List.Find("a"), 0);
}

TEST(ArchiveList, ClearHandsTheItemsBackAndForgetsEveryName) {
    TAbArchiveList List;
    List.Add(MakeItem("a"));
    List.Add(MakeItem("b"));
    const auto Items = List.Clear();
    EXPECT_EQ(Items.size(), 2u);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.Find("a"), -1);
    EXPECT_EQ(List.Find("b"), -1);
    EXPECT_EQ(Items[1]->StoredName(), "b");
}

// Positions are kept, not searched for: after every kind of change each item
// must still be found at its place, by address and by name, and an item that
// has left the list (or never was in it) at none.
TEST(ArchiveList, PositionsStayRightThroughDeletesRenamesAndClear) {
    TAbArchiveList List;
    for (int I = 0; I < 300; ++I) {
        std::string Name = "f";
        Name += std::to_string(I);
        List.Add(MakeItem(Name));
    }
    // Looking each item up by its own name works only while no two names are equal, since Find
    // returns the last added of equals. A failed ASSERT leaves just this lambda, not the whole
    // test.
    const auto ExpectConsistent = [&List] {
        for (int32_t I = 0; I < List.Count(); ++I) {
            ASSERT_EQ(List.IndexOf(List.Get(I)), I);
            ASSERT_EQ(List.Find(List.Get(I)->StoredName()), I);
        }
    };
    const TAbArchiveItem* Last = List.Get(299);
    List.Delete(299);
    EXPECT_EQ(List.IndexOf(Last), -1);
    for (int32_t Index : {0, 150, 5, 200, 0}) {
        // Copied before the deletion, because the name is needed after the item has left the list.
        const std::string Name = List.Get(Index)->StoredName();
        List.Delete(Index);
        EXPECT_EQ(List.Find(Name), -1);
        ExpectConsistent();
    }
    List.Rename(*List.Get(10), "renamed");
    // The name is free again: the first deletion at index 0 removed f0, and the last one removed
    // f1. The new item therefore goes to the end without creating a duplicate.
    List.Add(MakeItem("f1"));
    EXPECT_EQ(List.Find("renamed"), 10);
    EXPECT_EQ(List.Find("F1"), List.Count() - 1);
    ExpectConsistent();
    TAbArchiveItem Stranger;
    EXPECT_EQ(List.IndexOf(&Stranger), -1);
    EXPECT_EQ(List.IndexOf(nullptr), -1);
    const auto Items = List.Clear();
    // Items still owns the objects here, so the address belongs to a live item that is no longer
    // listed.
    EXPECT_EQ(List.IndexOf(Items[0].get()), -1);
    List.Add(MakeItem("again"));
    EXPECT_EQ(List.IndexOf(List.Get(0)), 0);
}

TEST(ArchiveList, RenameMovesTheItemToItsNewChain) {
    TAbArchiveList List;
    List.Add(MakeItem("old.txt"));
    List.Add(MakeItem("keep.txt"));
    TAbArchiveItem& Item = *List.Get(0);
    List.Rename(Item, "new/name.txt");
    EXPECT_EQ(Item.StoredName(), "new/name.txt");
    EXPECT_EQ(List.Find("old.txt"), -1);
    EXPECT_EQ(List.Find("NEW/NAME.TXT"), 0);
    // Deleting after the rename shows that the item is unlinked from the chain of its new name,
    // and that keep.txt moves from 1 to 0.
    List.Delete(0);
    EXPECT_EQ(List.Find("new/name.txt"), -1);
    EXPECT_EQ(List.Find("keep.txt"), 0);
    TAbArchiveItem Stranger;
    EXPECT_THROW(List.Rename(Stranger, "x"), EListError);
}

TEST(ArchiveItem, MatchesMasks) {
    struct Case {
        const char* Stored;
        const char* Masks;
        bool Matches;
    };
    const Case Cases[] = {
        {"a.doc", "*.txt; *.doc", true},
        {"a.doc", " *.txt ;\t*.doc ", true},
        {"a.doc", "*.txt", false},
        {"a.doc", "", false},
        {"a.doc", "*.txt;", false},
        {"dir/readme.txt", "*.TXT", true},
        {"dir/readme.txt", "dir\\*.*", true},
        {"dir/readme.txt", "C:\\dir\\*.txt", true},
        {"dir/readme.txt", "\\\\srv\\share\\dir\\*.txt", true},
        {"dir/readme.txt", "other/*.txt", false},
        {"readme.txt", "*\\*.txt", false},
        {"vorn_bd.save", "*.*", true},
    };
    for (const Case& C : Cases) {
        const auto Item = MakeItem(C.Stored);
        EXPECT_EQ(Item->MatchesMaskList(C.Masks), C.Matches) << C.Stored << " / " << C.Masks;
    }
    EXPECT_TRUE(MakeItem("x/a.b")->MatchesMask("c:/x/*.b"));
}

} // namespace

// Saves that refuse rather than damage: more items than the end record can
// count, and an archive file that another writer replaced after it was
// loaded (whose items this save would drop).
#include "PeerTools.h"
#include "StoreHook.h"
#include "archive/Errors.h"
#include "tests/support/CraftedZip.h"
#include "zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <string>

using namespace PeerTools;
using CraftedZip::Put16;
using CraftedZip::Put32;

namespace {

// An archive of Count empty stored items named by number, with the low 16
// bits of the count in its end record, as a writer that wraps would leave it.
std::string ManyEmptyItems(uint32_t Count) {
    std::string Items, Directory;
    for (uint32_t I = 0; I < Count; ++I) {
        const std::string Name = std::to_string(100000 + I);
        std::string Common;
        Put16(Common, 10);
        Put16(Common, 0);
        Put16(Common, 0);
        Put32(Common, 0x5A210000);
        Put32(Common, 0);
        Put32(Common, 0);
        Put32(Common, 0);
        Put16(Common, static_cast<uint32_t>(Name.size()));
        Put16(Common, 0);
        std::string Central = "PK\x01\x02";
        Put16(Central, 20);
        Central += Common;
        Put32(Central, 0);
        Put16(Central, 0);
        Put32(Central, 0);
        Put32(Central, static_cast<uint32_t>(Items.size()));
        Directory += Central + Name;
        Items += "PK\x03\x04" + Common + Name;
    }
    std::string End = "PK\x05\x06";
    Put32(End, 0);
    Put16(End, Count & 0xFFFF);
    Put16(End, Count & 0xFFFF);
    Put32(End, static_cast<uint32_t>(Directory.size()));
    Put32(End, static_cast<uint32_t>(Items.size()));
    Put16(End, 0);
    return Items + Directory + End;
}

std::string Bytes(TMemoryStream& Stream) {
    return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

// Counts the classic end record cannot hold go to a Zip64 end record, and
// only then: 65,535 is the marker itself.
TEST(ZipSaveGuards, ItemCountsPastTheClassicFieldGoToAZip64EndRecord) {
    const std::pair<int32_t, bool> Cases[] = {{65534, false}, {65535, true}, {65536, true}};
    for (const auto& [Count, Zip64] : Cases) {
        SCOPED_TRACE(Count);
        TMemoryStream Stream;
        {
            const std::string Image = ManyEmptyItems(Count + 1);
            Stream.WriteBuffer(Image.data(), static_cast<int32_t>(Image.size()));
            TAbZipArchive Archive(&Stream, "Z:\\nowhere\\many.zip");
            Archive.Load();
            Archive.ItemList().Get(0)->SetAction(iaDelete);
            Archive.SetIsDirty(true);
            Archive.Save();
        }
        const std::string Saved = Bytes(Stream);
        EXPECT_EQ(Saved.find("PK\x06\x07") != std::string::npos, Zip64);
        EXPECT_EQ(Saved.substr(Saved.size() - 14, 2) == "\xFF\xFF", Zip64);
        TAbZipArchive Reread(&Stream, "Z:\\nowhere\\many.zip");
        Reread.Load();
        EXPECT_EQ(Reread.Count(), Count);
        EXPECT_EQ(Reread.ItemList().Get(Count - 1)->StoredName(), std::to_string(100000 + Count));
    }
}

TEST(ZipSaveGuards, AnArchiveReplacedSinceItWasLoadedIsNotSavedOver) {
    TTempFolder Folder;
    WriteFile(Folder.Host("base.txt"), "base");
    WriteFile(Folder.Host("mine.txt"), "mine");
    WriteFile(Folder.Host("theirs.txt"), "theirs");
    const auto Open = [&] {
        auto Archive =
            std::make_unique<TAbZipArchive>(Folder.Internal("shared.zip"), fmOpenRead | fmShareDenyNone);
        Archive->InsertHook = StoreFileItem;
        Archive->SetStoreOptions(Archive->StoreOptions() | soStripPath);
        Archive->Load();
        return Archive;
    };
    {
        auto Archive = std::make_unique<TAbZipArchive>(Folder.Internal("shared.zip"), fmCreate);
        Archive->InsertHook = StoreFileItem;
        Archive->SetStoreOptions(Archive->StoreOptions() | soStripPath);
        Archive->Add(Archive->NewItem(Folder.Internal("base.txt")));
        Archive->Save();
    }
    auto Mine = Open();
    auto Theirs = Open();
    Theirs->Add(Theirs->NewItem(Folder.Internal("theirs.txt")));
    Theirs->Save();
    const std::string Saved = ReadFile(Folder.Host("shared.zip"));

    Mine->Add(Mine->NewItem(Folder.Internal("mine.txt")));
    try {
        Mine->Save();
        ADD_FAILURE() << "saved over an archive replaced since it was loaded";
    } catch (const EAbBadStream& E) {
        EXPECT_NE(E.Message().find("Le fichier est utilisé par un autre processus"), std::string::npos)
            << E.Message();
    }
    EXPECT_EQ(ReadFile(Folder.Host("shared.zip")), Saved);
    EXPECT_TRUE(Mine->IsDirty());
    EXPECT_EQ(Mine->ItemList().Get(1)->Action(), iaAdd);
}

} // namespace

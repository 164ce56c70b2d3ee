// Saving zip archives, checked byte for byte and by peer tools (unzip -t,
// 7zz t): new archives, copies of existing items, items that fail, stubs,
// span sets, and saves that fail without touching the old archive.
#include "ItemHooks.h"
#include "PeerTools.h"
#include "StoreHook.h"
#include "zip/ZipArchive.h"
#include "zip/ZipCompress.h"

#include "archive/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace PeerTools;

namespace {

// Saves zip archives in fresh temporary folders, then checks the bytes on disk, the item list left
// in memory and, where they run, the verdicts of unzip and 7zz. Most tests get an archive that is
// already loaded, with StoreFileItem as its insert hook and paths stripped from stored names.
// Adding a file writes it to disk and queues an item, but its data is read only during Save. A
// test can therefore remove the source or swap the hook in between to make one item, or the whole
// save, fail. Later checks compare the file with a copy read before that save.
std::unique_ptr<TAbZipArchive> OpenArchive(const TTempFolder& Folder, const std::string& Name,
                                           uint16_t Mode) {
    auto Archive = std::make_unique<TAbZipArchive>(Folder.Internal(Name), Mode);
    Archive->InsertHook = StoreFileItem;
    Archive->SetStoreOptions(Archive->StoreOptions() | soStripPath);
    Archive->Load();
    return Archive;
}

std::unique_ptr<TAbZipArchive> NewArchive(const TTempFolder& Folder, const std::string& Name) {
    return OpenArchive(Folder, Name, fmCreate);
}

// The source is written through the host path and queued through the internal one, both naming the
// same file. It has to stay on disk until Save has run, because queuing does not take the data.
void AddFile(TAbZipArchive& Archive, const TTempFolder& Folder, const std::string& Name,
             const std::string& Data) {
    WriteFile(Folder.Host(Name), Data);
    Archive.Add(Archive.NewItem(Folder.Internal(Name)));
}

// Where the peer tools do not run this returns without checking anything, so the byte checks in
// each test have to hold up alone. Single quotes keep a name such as VORN+.zip whole in the shell;
// a name containing a quote would break the command.
void ExpectPeersAccept(const TTempFolder& Folder, const std::string& Name) {
    if (!kPeerToolsRun) return;
    const TRunResult Unzip = RunTool(Folder.Host(), "unzip -t '" + Name + "'");
    EXPECT_EQ(Unzip.ExitCode, 0) << Unzip.Output;
    const TRunResult SevenZip = RunTool(Folder.Host(), "7zz t -bd '" + Name + "'");
    EXPECT_EQ(SevenZip.ExitCode, 0) << SevenZip.Output;
}

// Reads four bytes as a little-endian number: 50 4B 05 06 gives 0x06054B50. Each byte passes
// through uint8_t so that one above 0x7F is not sign-extended, and the top byte is widened before
// the shift so that it cannot run into an int's sign bit. The caller must make sure that At + 3
// lies inside the string.
uint32_t LongAt(const std::string& Bytes, size_t At) {
    return static_cast<uint8_t>(Bytes[At]) | static_cast<uint8_t>(Bytes[At + 1]) << 8 |
           static_cast<uint8_t>(Bytes[At + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + 3])) << 24;
}

// Directory iteration has no fixed order, so the names are sorted to compare with a literal list.
// The sort goes by byte value, which puts VORN+.zip before vorn_bd.save. Subfolders are not
// entered.
std::vector<std::string> FilesIn(const TTempFolder& Folder) {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder.Host()))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

TEST(ZipSave, NewArchiveWithOneFile) {
    TTempFolder Folder;
    auto Archive = NewArchive(Folder, "VORN+.zip");
    std::vector<int> Progress, SaveProgress;
    Archive->OnArchiveProgress = [&](TObject*, uint8_t P, bool&) { Progress.push_back(P); };
    Archive->OnArchiveSaveProgress = [&](TObject*, uint8_t P, bool&) { SaveProgress.push_back(P); };
    const std::string Script = TextBytes(3000);
    AddFile(*Archive, Folder, "vorn_bd.save", Script);
    Archive->Save();
    EXPECT_EQ(Progress, (std::vector<int>{90, 100}));
    EXPECT_EQ(SaveProgress, (std::vector<int>{100}));
    EXPECT_FALSE(Archive->IsDirty());
    EXPECT_EQ(Archive->ItemList().Get(0)->Action(), iaNone);

    const std::string Bytes = ReadFile(Folder.Host("VORN+.zip"));
    EXPECT_EQ(Bytes.substr(0, 4), "PK\x03\x04");
    // The data starts at 42: 30 bytes of fixed local header plus the 12 letters of vorn_bd.save,
    // with no extra field between. It can be compared directly because the hook stores it
    // uncompressed.
    EXPECT_EQ(Bytes.substr(42, Script.size()), Script);
    // Without an archive comment the end record is exactly 22 bytes long, so it can be found by
    // counting back from the end of the file.
    const size_t End = Bytes.size() - 22;
    EXPECT_EQ(LongAt(Bytes, End), 0x06054B50u);
    // Two neighbouring 16-bit counts are read as one number; one entry in each gives 1 + (1 << 16)
    // = 0x00010001.
    EXPECT_EQ(LongAt(Bytes, End + 8), 0x00010001u); // entries on this disk, total
    // The central directory starts right behind the only item, at 42 + 3000 = 3042.
    EXPECT_EQ(LongAt(Bytes, End + 16), 42 + Script.size());
    ExpectPeersAccept(Folder, "VORN+.zip");
    // Nothing is left beside the archive but the source.
    EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"VORN+.zip", "vorn_bd.save"}));
}

TEST(ZipSave, EmptyArchiveIsAnEndRecord) {
    TTempFolder Folder;
    NewArchive(Folder, "empty.zip")->Save();
    // The whole file is one 22-byte end record: the 4-byte signature and 18 zero bytes for its
    // counts, sizes, offset and comment length.
    EXPECT_EQ(ReadFile(Folder.Host("empty.zip")), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(OpenArchive(Folder, "empty.zip", fmOpenRead)->Count(), 0);
}

TEST(ZipSave, ItemThatCannotBeCompressedIsLeftOut) {
    TTempFolder Folder;
    auto Archive = NewArchive(Folder, "three.zip");
    AddFile(*Archive, Folder, "one.txt", "first");
    AddFile(*Archive, Folder, "two.txt", "second");
    AddFile(*Archive, Folder, "three.txt", "third");
    // The item is already queued when its source disappears, so the error can only come up during
    // Save, between two items that succeed.
    std::filesystem::remove(Folder.Host("two.txt"));
    std::vector<std::string> Failures;
    Archive->OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType Process,
                                        TAbErrorClass Class, int32_t Code, std::exception_ptr Failure) {
        EXPECT_NE(Failure, nullptr);
        EXPECT_EQ(Process, prAdd);
        EXPECT_EQ(Class, errFileOpen);
        EXPECT_EQ(Code, 0);
        Failures.push_back(Item->GetStoredName());
    };
    Archive->Save();
    EXPECT_EQ(Failures, (std::vector<std::string>{"two.txt"}));
    // The failed item leaves the list as well as the file, so three.txt moves up from index 2 to
    // 1. The count is asserted because the next lines index into the list.
    ASSERT_EQ(Archive->Count(), 2);
    EXPECT_EQ(Archive->ItemList().Get(1)->GetStoredName(), "three.txt");
    EXPECT_EQ(Archive->ItemList().Get(1)->Action(), iaNone);
    ExpectPeersAccept(Folder, "three.zip");
}

// An item that already has data in the archive falls back to that data when its source cannot be
// read, unlike a new item, which has nothing to fall back on and is dropped. Replace and freshen
// have to behave alike here.
TEST(ZipSave, ItemWhoseNewDataCannotBeHadKeepsItsStoredData) {
    for (const TAbItemAction Action : {iaReplace, iaFreshen}) {
        TTempFolder Folder;
        auto Archive = NewArchive(Folder, "kept.zip");
        AddFile(*Archive, Folder, "one.txt", "first");
        AddFile(*Archive, Folder, "two.txt", "second");
        Archive->Save();
        const std::string Saved = ReadFile(Folder.Host("kept.zip"));
        std::filesystem::remove(Folder.Host("one.txt"));
        Archive->ItemList().Get(0)->SetAction(Action);
        std::vector<std::string> Failures;
        Archive->OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType, TAbErrorClass,
                                            int32_t, std::exception_ptr) {
            Failures.push_back(Item->GetStoredName());
        };
        // The action was set on the item itself, not through an archive call, so the test marks
        // the archive as changed to have Save do its work.
        Archive->SetIsDirty(true);
        Archive->Save();
        EXPECT_EQ(Failures, (std::vector<std::string>{"one.txt"}));
        ASSERT_EQ(Archive->Count(), 2);
        EXPECT_EQ(Archive->ItemList().Get(0)->Action(), iaNone);
        // Equality of the whole file shows that the old data of one.txt was copied back along with
        // its headers and directory entry, with no trace of the failed attempt.
        EXPECT_EQ(ReadFile(Folder.Host("kept.zip")), Saved);
    }
}

TEST(ZipSave, SecondSaveCopiesItemsUnchanged) {
    TTempFolder Folder;
    auto Archive = NewArchive(Folder, "twice.zip");
    AddFile(*Archive, Folder, "a.txt", TextBytes(1000));
    AddFile(*Archive, Folder, "b.bin", NoiseBytes(500, 7));
    Archive->Save();
    const std::string First = ReadFile(Folder.Host("twice.zip"));
    // The directory offset is the 32-bit field at byte 16 of the 22-byte end record, hence 22 - 16
    // = 6 bytes before the end of the file.
    const int32_t DirectoryOffset = static_cast<int32_t>(LongAt(First, First.size() - 6));

    AddFile(*Archive, Folder, "c.txt", "third item");
    Archive->Save();
    const std::string Second = ReadFile(Folder.Host("twice.zip"));
    // Everything before the old directory is local headers and item data. It must come through the
    // second save unchanged, with the new item written behind it where the directory used to
    // start.
    EXPECT_EQ(Second.substr(0, static_cast<size_t>(DirectoryOffset)),
              First.substr(0, static_cast<size_t>(DirectoryOffset)));
    ASSERT_EQ(Archive->Count(), 3);
    ExpectPeersAccept(Folder, "twice.zip");

    // The saved archive keeps its file locked against writers until it is closed.
    Archive.reset();
    auto Reloaded = OpenArchive(Folder, "twice.zip", fmOpenReadWrite);
    ASSERT_EQ(Reloaded->Count(), 3);
    // Nothing was edited; the flag alone forces a rewrite, which has to reproduce the file
    // exactly, directory and end record included.
    Reloaded->SetIsDirty(true);
    Reloaded->Save();
    EXPECT_EQ(ReadFile(Folder.Host("twice.zip")), Second);
}

TEST(ZipSave, FailedSaveLeavesArchiveAndItemsAsTheyWere) {
    TTempFolder Folder;
    auto Archive = NewArchive(Folder, "keep.zip");
    AddFile(*Archive, Folder, "a.txt", TextBytes(800));
    AddFile(*Archive, Folder, "b.txt", TextBytes(900));
    Archive->Save();
    const std::string Before = ReadFile(Folder.Host("keep.zip"));
    // This reference is used again after the failed save, so that save must neither free nor
    // replace the item object.
    auto& Second = static_cast<TAbZipItem&>(*Archive->ItemList().Get(1));
    const int64_t SecondOffset = Second.RelativeOffset();

    // The first item is deleted, so the second moves; the new item then aborts the save.
    Archive->ItemList().Get(0)->SetAction(iaDelete);
    AddFile(*Archive, Folder, "c.txt", "new");
    // The abort leaves Save as an exception and ends the whole save, whereas a source that cannot
    // be opened costs only its own item.
    Archive->InsertHook = [](TAbZipArchive&, TAbZipItem&, TStream&) { throw EAbUserAbort(); };
    EXPECT_THROW(Archive->Save(), EAbUserAbort);
    EXPECT_EQ(ReadFile(Folder.Host("keep.zip")), Before);
    // With the first item deleted, the second would have been written at offset 0. The old offset
    // must be back in memory, or later reads would look in the wrong place of the file that was
    // kept.
    EXPECT_EQ(Second.RelativeOffset(), SecondOffset);
    EXPECT_EQ(Archive->ItemList().Get(0)->Action(), iaDelete);
    // The list holds the sources and the archive only, so the partly written output has been
    // removed.
    EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "keep.zip"}));

    // The delete and the add are still pending after the failure, so a working hook is all the
    // retry needs. It leaves b.txt, now at offset 0, and c.txt.
    Archive->InsertHook = StoreFileItem;
    Archive->Save();
    ASSERT_EQ(Archive->Count(), 2);
    EXPECT_EQ(static_cast<TAbZipItem&>(*Archive->ItemList().Get(0)).RelativeOffset(), 0);
    ExpectPeersAccept(Folder, "keep.zip");
}

// The archive's own file is open and locked while it is saved over, save
// after save. Windows replaces no file held open without delete sharing: the
// archive lets go of it for the replace and reads the new one afterwards;
// when another program's handle makes the replace fail (which only Windows
// refuses), it reads the old one still, and a later save goes through.
TEST(ZipSave, TheArchiveItHoldsOpenIsReplacedSaveAfterSave) {
    TTempFolder Folder;
    {
        // The inner scope destroys this archive, and with it its hold on the file, before the file
        // is opened again with a share mode.
        auto Made = NewArchive(Folder, "held.zip");
        AddFile(*Made, Folder, "one.txt", "first");
        Made->Save();
    }
    auto Archive = OpenArchive(Folder, "held.zip", fmOpenRead | fmShareDenyWrite);
    AddFile(*Archive, Folder, "two.txt", "data of two.txt");
#ifdef _WIN32
    {
        std::ifstream Holder(Folder.Host("held.zip"), std::ios::binary);
        ASSERT_TRUE(Holder.is_open());
        EXPECT_THROW(Archive->Save(), Exception);
        EXPECT_EQ(ItemHooks::Extract(*Archive, 0), "first");
    }
#endif
    Archive->Save();
    // This item did not exist in the file first opened, so extracting it shows that the archive
    // now reads the replacement.
    EXPECT_EQ(ItemHooks::Extract(*Archive, 1), "data of two.txt");
    AddFile(*Archive, Folder, "three.txt", "data of three.txt");
    Archive->Save();
    EXPECT_EQ(ItemHooks::Extract(*Archive, 2), "data of three.txt");

    Archive.reset();
    auto Reloaded = OpenArchive(Folder, "held.zip", fmOpenRead | fmShareDenyWrite);
    std::vector<std::string> Contents;
    for (int32_t I = 0; I < Reloaded->Count(); ++I) Contents.push_back(ItemHooks::Extract(*Reloaded, I));
    EXPECT_EQ(Contents, (std::vector<std::string>{"first", "data of two.txt", "data of three.txt"}));
    EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"held.zip", "one.txt", "three.txt", "two.txt"}));
}

// A stream that holds fewer bytes than its size says, as a file that shrinks
// or whose read fails part way while it is added.
class TShortStream : public TStream {
public:
    TShortStream(std::string Data, int32_t Announced) : FData(std::move(Data)), FAnnounced(Announced) {}
    // Hands out what is really there and then 0. With 5000 bytes of data and requests of 4096, the
    // calls return 4096, 904 and 0. The clamp also turns a position beyond the data into a read of
    // 0 bytes, so memcpy never gets a negative length.
    int32_t Read(void* Buffer, int32_t Count) override {
        const int64_t Left = static_cast<int64_t>(FData.size()) - FPosition;
        const int32_t Got = static_cast<int32_t>(std::clamp<int64_t>(Left, 0, Count));
        if (Got > 0) std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(Got));
        FPosition += Got;
        return Got;
    }
    // The stream is a source only: it accepts no bytes and leaves the position alone.
    int32_t Write(const void*, int32_t) override { return 0; }
    // Seeking from the end counts from the announced size, not from the data held. A caller that
    // measures the stream this way gets 6000, while reading stops at 5000. The position is not
    // limited to either size.
    int64_t Seek(int64_t Offset, int Origin) override {
        FPosition = Offset + (Origin == soFromBeginning ? 0
                              : Origin == soFromCurrent ? FPosition
                                                        : FAnnounced);
        return FPosition;
    }

private:
    std::string FData;
    int32_t FAnnounced;
    int64_t FPosition = 0;
};

// Data that falls short of its size fails the item (never a short item);
// a failure handler that raises makes the whole save fail, the old archive
// byte for byte as it was and no new file left beside it.
TEST(ZipSave, DataShortOfItsSizeFailsTheItemAndARaisingHandlerTheSave) {
    // Stored and compressed data are both covered, since a compressor could otherwise take the
    // early end of its input for a normal end and produce a valid but short item.
    for (const TAbZipSupportedMethod Method : {smStored, smDeflated, smBestMethod}) {
        TTempFolder Folder;
        auto Archive = NewArchive(Folder, "short.zip");
        AddFile(*Archive, Folder, "a.txt", TextBytes(800));
        Archive->Save();
        const std::string Before = ReadFile(Folder.Host("short.zip"));

        TShortStream Source(TextBytes(5000), 6000);
        Archive->SetInStream(&Source);
        Archive->InsertFromStreamHook = CompressStreamItem;
        Archive->SetCompressionMethodToUse(Method);
        auto Item = std::make_unique<TAbZipItem>();
        Item->SetStoredName("s.txt");
        Item->SetAction(iaStreamAdd);
        // The item goes straight into the list because it has no file to be built from. That is
        // why its name, its action and the archive's dirty flag are all set by hand.
        Archive->ItemList().Add(std::move(Item));
        Archive->SetIsDirty(true);
        int Reported = 0;
        Archive->OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Failed, TAbProcessType, TAbErrorClass,
                                            int32_t, std::exception_ptr) {
            EXPECT_EQ(Failed->GetStoredName(), "s.txt");
            ++Reported;
            // The handler's own exception has to reach the caller of Save with its type intact,
            // and the count of 1 shows that the failure is not reported a second time on the way
            // out.
            throw std::runtime_error("stop");
        };
        EXPECT_THROW(Archive->Save(), std::runtime_error) << Method;
        EXPECT_EQ(Reported, 1) << Method;
        EXPECT_EQ(ReadFile(Folder.Host("short.zip")), Before) << Method;
        EXPECT_EQ(FilesIn(Folder), (std::vector<std::string>{"a.txt", "short.zip"})) << Method;
        // The item is still waiting to be added, so the failed save has not used up the request.
        EXPECT_EQ(Archive->ItemList().Get(1)->Action(), iaStreamAdd) << Method;
    }
}

TEST(ZipSave, DataDescriptorFollowsFlaggedItem) {
    TTempFolder Folder;
    auto Archive = NewArchive(Folder, "dd.zip");
    // The flag is set once the data has been stored, so the sizes and the CRC are known by the
    // time the descriptor is written.
    Archive->InsertHook = [](TAbZipArchive& Sender, TAbZipItem& Item, TStream& Out) {
        StoreFileItem(Sender, Item, Out);
        Item.SetGeneralPurposeBitFlag(AbZipFlagDataDescriptor);
    };
    AddFile(*Archive, Folder, "d.txt", "descriptor");
    Archive->Save();
    const std::string Bytes = ReadFile(Folder.Host("dd.zip"));
    // 30 bytes of fixed header, 5 for the name d.txt and 10 for the data put the descriptor at 45.
    const size_t DataEnd = 30 + 5 + 10;
    EXPECT_EQ(LongAt(Bytes, DataEnd), Archive->ItemList().Get(0)->GetCRC32());
    EXPECT_EQ(LongAt(Bytes, DataEnd + 4), 10u);
    EXPECT_EQ(LongAt(Bytes, DataEnd + 8), 10u);
    // The descriptor is 12 bytes without a signature of its own: CRC at 45, compressed size at 49,
    // uncompressed size at 53. The central directory's signature must follow directly at 57.
    EXPECT_EQ(LongAt(Bytes, DataEnd + 12), 0x02014B50u);
    ExpectPeersAccept(Folder, "dd.zip");
}

TEST(ZipSave, EncryptedItemsAreFollowedByOneDescriptor) {
    SKIP_WITHOUT_PEER_TOOLS();
    for (const TAbZipSupportedMethod Method : {smStored, smDeflated}) {
        TTempFolder Folder;
        auto Archive = NewArchive(Folder, "secret.zip");
        Archive->InsertHook = CompressFileItem;
        Archive->SetCompressionMethodToUse(Method);
        Archive->SetPassword("secret");
        AddFile(*Archive, Folder, "s.txt", TextBytes(4000));
        AddFile(*Archive, Folder, "t.txt", "second");
        Archive->Save();
        const std::string Bytes = ReadFile(Folder.Host("secret.zip"));
        const auto& First = static_cast<TAbZipItem&>(*Archive->ItemList().Get(0));
        // The compressed size comes from the saved item, as it depends on the method and the
        // encryption; only the 30-byte header and the 5-letter name are fixed.
        const size_t DataEnd = 30 + 5 + static_cast<size_t>(First.GetCompressedSize());
        EXPECT_EQ(LongAt(Bytes, DataEnd), First.GetCRC32()) << Method;
        EXPECT_EQ(LongAt(Bytes, DataEnd + 4), static_cast<uint32_t>(First.GetCompressedSize()));
        EXPECT_EQ(LongAt(Bytes, DataEnd + 8), 4000u);
        // The local header of t.txt has to start 12 bytes after the data ends. A second
        // descriptor, or one with a signature, would push it further back.
        EXPECT_EQ(LongAt(Bytes, DataEnd + 12), 0x04034B50u);
        const TRunResult Unzip = RunTool(Folder.Host(), "unzip -t -P secret secret.zip");
        EXPECT_EQ(Unzip.ExitCode, 0) << Unzip.Output;
    }
}

TEST(ZipSave, StubIsKeptByteForByte) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    const std::string Stub = "MZ" + NoiseBytes(700, 5);
    WriteFile(Folder.Host("stub.bin"), Stub);
    WriteFile(Folder.Host("a.txt"), TextBytes(1200));
    // zip -A adjusts the offsets in the directory to count the stub in front. The commands are
    // chained with &&, so a failure in one of them shows in the exit code.
    const TRunResult Made = RunTool(
        Folder.Host(), "zip -q plain.zip a.txt && cat stub.bin plain.zip > sfx.zip && zip -q -A sfx.zip");
    ASSERT_EQ(Made.ExitCode, 0) << Made.Output;
    auto Archive = OpenArchive(Folder, "sfx.zip", fmOpenReadWrite);
    AddFile(*Archive, Folder, "b.txt", "added behind a stub");
    Archive->Save();
    const std::string Bytes = ReadFile(Folder.Host("sfx.zip"));
    EXPECT_EQ(Bytes.substr(0, Stub.size()), Stub);
    EXPECT_EQ(Bytes.substr(Stub.size(), 4), "PK\x03\x04");
    // Offsets count from the start of the file, stub included, so the first item is at 2 + 700 =
    // 702 and not at 0.
    EXPECT_EQ(static_cast<TAbZipItem&>(*Archive->ItemList().Get(0)).RelativeOffset(),
              static_cast<int32_t>(Stub.size()));
    ExpectPeersAccept(Folder, "sfx.zip");
}

TEST(ZipSave, SpanSetReloadsAndRefusesToBeSaved) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    {
        auto Archive = NewArchive(Folder, "set.zip");
        // The items hold 165000 bytes, most of it noise, and two spans take at most 140000, so a
        // third file is needed. The first item alone is larger than a span and has to be split.
        Archive->SetSpanningThreshold(70000);
        AddFile(*Archive, Folder, "n1.bin", NoiseBytes(100000, 8));
        AddFile(*Archive, Folder, "t.txt", TextBytes(5000));
        AddFile(*Archive, Folder, "n2.bin", NoiseBytes(60000, 9));
        Archive->Save();
        EXPECT_TRUE(Archive->IsSpanned());
    }
    for (const char* Span : {"set.z01", "set.z02"})
        EXPECT_TRUE(std::filesystem::exists(Folder.Host(Span))) << Span;
    // A span set opens with this four-byte marker, ahead of the first local header.
    EXPECT_EQ(ReadFile(Folder.Host("set.z01")).substr(0, 4), "PK\x07\x08");
    for (const char* Span : {"set.z01", "set.z02", "set.zip"})
        EXPECT_LE(std::filesystem::file_size(Folder.Host(Span)), 70000u) << Span;
    const TRunResult SevenZip = RunTool(Folder.Host(), "7zz t -bd set.zip");
    EXPECT_EQ(SevenZip.ExitCode, 0) << SevenZip.Output;

    auto Reloaded = OpenArchive(Folder, "set.zip", fmOpenRead);
    ASSERT_EQ(Reloaded->Count(), 3);
    EXPECT_TRUE(Reloaded->IsSpanned());
    EXPECT_EQ(Reloaded->ItemList().Get(2)->GetUncompressedSize(), 60000u);
    Reloaded->ItemList().Get(1)->SetAction(iaDelete);
    Reloaded->SetIsDirty(true);
    EXPECT_THROW(Reloaded->Save(), EAbZipSpanOverwrite);
    // A refused save drops the pending delete and clears the dirty flag, unlike an aborted save of
    // an ordinary archive, which keeps its pending actions for another try.
    EXPECT_EQ(Reloaded->ItemList().Get(1)->Action(), iaNone);
    EXPECT_FALSE(Reloaded->IsDirty());
}

TEST(ZipSave, SpanSetThatFitsOneSpanIsOneMarkedFile) {
    TTempFolder Folder;
    auto Archive = NewArchive(Folder, "one.zip");
    Archive->SetSpanningThreshold(100000);
    AddFile(*Archive, Folder, "small.txt", TextBytes(3000));
    Archive->Save();
    EXPECT_FALSE(Archive->IsSpanned());
    // The set turned out to need one file only, so its marker is PK00 in place of the one a real
    // set starts with.
    EXPECT_EQ(ReadFile(Folder.Host("one.zip")).substr(0, 4), "PK00");
    // The marker takes bytes 0 to 3, which moves the first local header to 4.
    EXPECT_EQ(static_cast<TAbZipItem&>(*Archive->ItemList().Get(0)).RelativeOffset(), 4);
    EXPECT_FALSE(std::filesystem::exists(Folder.Host("one.z01")));
    ExpectPeersAccept(Folder, "one.zip");
}

TEST(ZipSave, MemoryStreamArchiveIsRewrittenInPlace) {
    TTempFolder Folder;
    WriteFile(Folder.Host("m.txt"), "in memory");
    TMemoryStream Stream;
    // The contents live in the stream passed in; the path gives the archive a name and need not
    // exist.
    TAbZipArchive Archive(&Stream, "Z:\\nowhere\\memory.zip");
    Archive.InsertHook = StoreFileItem;
    Archive.SetStoreOptions(soStripPath);
    Archive.SetArchiveComment("note");
    Archive.Add(Archive.NewItem(Folder.Internal("m.txt")));
    Archive.Save();
    const std::string Bytes(reinterpret_cast<const char*>(Stream.Memory()),
                            static_cast<size_t>(Stream.Size()));
    WriteFile(Folder.Host("m.zip"), Bytes);
    ExpectPeersAccept(Folder, "m.zip");
    // The archive comment is the last field of the end record, so its four letters close the file.
    // The record is 26 bytes here, not 22.
    EXPECT_EQ(Bytes.substr(Bytes.size() - 4), "note");
}

TEST(ZipSave, StoredNamesFollowTheStoreOptions) {
    TMemoryStream Stream;
    TAbZipArchive Archive(&Stream, "Z:\\nowhere\\names.zip");
    struct Case {
        TAbStoreOptions Options;
        const char* Name;
        const char* Stored;
    };
    // The cases fix the rules for names: the drive goes even with no option set, a network path
    // also loses its server and share, backslashes become slashes, and removing dots affects
    // leading ones only, so the inner .. in a/../b stays. A lone root remains a slash.
    const Case Cases[] = {
        {0, "C:\\x\\y.txt", "x/y.txt"},
        {soStripDrive, "C:\\Data\\sub\\a.txt", "Data/sub/a.txt"},
        {soStripDrive | soStripPath | soRemoveDots, "C:\\Data\\vorn_bd.save", "vorn_bd.save"},
        {soRemoveDots, "..\\..\\a\\..\\b", "a/../b"},
        {0, "\\\\server\\share\\d\\f.txt", "d/f.txt"},
        {0, "\\", "/"},
    };
    for (const Case& C : Cases) {
        Archive.SetStoreOptions(C.Options);
        EXPECT_EQ(Archive.MakeStoredName(C.Name), C.Stored) << C.Name;
        // Stripping the drive cannot be switched off: the option reads back as set even after
        // options of 0.
        EXPECT_TRUE(Archive.StoreOptions() & soStripDrive);
    }
}

} // namespace

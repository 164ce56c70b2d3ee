// Archives that other readers open although they bend the format: bytes put
// in front without moving the offsets, and the like. Each is read as the
// peers read it, and what is kept refused stays refused.
#include "ItemHooks.h"
#include "PeerTools.h"
#include "tests/support/CraftedZip.h"

#include "archive/Errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace PeerTools;
using namespace ItemHooks;

namespace {

void MustRun(const TTempFolder& Folder, const std::string& Command) {
    const TRunResult Result = RunTool(Folder.Host(), Command);
    ASSERT_EQ(Result.ExitCode, 0) << Command << "\n" << Result.Output;
}

TEST(OddArchives, BytesInFrontAreSkippedAndKeptBySave) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    const std::string A = TextBytes(3000), B = NoiseBytes(500, 7);
    WriteFile(Folder.Host("a.txt"), A);
    WriteFile(Folder.Host("b.bin"), B);
    MustRun(Folder, "zip -q base.zip a.txt b.bin && zip -q other.zip b.bin");
    const std::string Base = ReadFile(Folder.Host("base.zip"));
    struct TCase {
        const char* What;
        std::string Prefix;
    };
    const TCase Cases[] = {
        {"text", "#!/bin/sh\nexit 0\n"},
        {"a whole zip", ReadFile(Folder.Host("other.zip"))},
        {"one byte", "x"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        WriteFile(Folder.Host("glued.zip"), C.Prefix + Base);
        {
            auto Archive = Open(Folder.Internal("glued.zip"), fmOpenReadWrite | fmShareDenyNone);
            ASSERT_EQ(Archive->Count(), 2);
            EXPECT_EQ(Archive->LeadingBytes(), static_cast<int32_t>(C.Prefix.size()));
            EXPECT_EQ(Extract(*Archive, 0), A);
            EXPECT_EQ(Extract(*Archive, 1), B);
            EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, 1)));
            Archive->SetArchiveComment("saved");
            Archive->Save();
            EXPECT_EQ(Archive->LeadingBytes(), 0);
            EXPECT_EQ(Extract(*Archive, 1), B);
        }
        const std::string Saved = ReadFile(Folder.Host("glued.zip"));
        EXPECT_EQ(Saved.substr(0, C.Prefix.size()), C.Prefix);
        auto Reloaded = Open(Folder.Internal("glued.zip"));
        EXPECT_EQ(Reloaded->LeadingBytes(), 0);
        EXPECT_EQ(Extract(*Reloaded, 0), A);
        const TRunResult Peer = RunTool(Folder.Host(), "unzip -tq glued.zip");
        EXPECT_EQ(Peer.ExitCode, 0) << Peer.Output;
    }

    // No shift is guessed where the end record's offset holds a directory
    // record (here the first copy's, which ends at the wrong end record), nor
    // when a later end record says the one found is not the outer archive's.
    WriteFile(Folder.Host("twice.zip"), Base + Base);
    EXPECT_THROW(Open(Folder.Internal("twice.zip")), EAbZipInvalid);
    WriteFile(Folder.Host("inner.zip"), "#" + Base + std::string("PK\x05\x06", 4) + std::string(10, '\0'));
    EXPECT_THROW(Open(Folder.Internal("inner.zip")), EAbZipInvalid);

    // A directory offset past the real directory is damage, not a prefix.
    std::string Late = Base;
    const size_t End = Late.size() - 22;
    Late[End + 16] = static_cast<char>(Late[End + 16] + 1);
    WriteFile(Folder.Host("late.zip"), Late);
    EXPECT_THROW(Open(Folder.Internal("late.zip")), EAbZipInvalid);
}

std::string Field(uint16_t Id, const std::string& Data) {
    std::string Out;
    CraftedZip::Put16(Out, Id);
    CraftedZip::Put16(Out, static_cast<uint32_t>(Data.size()));
    return Out + Data;
}

std::string Long(uint32_t Value) {
    std::string Out;
    CraftedZip::Put32(Out, Value);
    return Out;
}

std::string UnicodeName(const std::string& ForName, const std::string& Utf8) {
    return Field(0x7075, "\x01" + Long(CraftedZip::Crc32(ForName)) + Utf8);
}

// NTFS times: reserved, then tag 1 with modification, access and creation times.
std::string NtfsTimes(uint64_t FileTime) {
    std::string Data = Long(0) + std::string("\x01\x00\x18\x00", 4);
    for (int I = 0; I < 3; ++I) Data += Long(static_cast<uint32_t>(FileTime)) + Long(FileTime >> 32);
    return Field(0x000A, Data);
}

std::unique_ptr<TAbZipArchive> OpenBytes(const TTempFolder& Folder, const std::string& Bytes) {
    WriteFile(Folder.Host("crafted.zip"), Bytes);
    return Open(Folder.Internal("crafted.zip"));
}

TEST(OddArchives, ExtraFieldsGiveNamesAndTimesAndNeverRefuseAnItem) {
    TTempFolder Folder;
    // 2021-01-01 00:00:00 UTC.
    constexpr int64_t Time = 1609459200;
    const uint64_t FileTime = (static_cast<uint64_t>(Time) + 11644473600u) * 10000000u;
    const std::string Cp850Name = "caf\x82.txt";
    struct TCase {
        const char* What;
        std::string Name, Extra, ListedName;
        std::optional<int64_t> Time;
    };
    const TCase Cases[] = {
        {"unix time", "a", Field(0x5455, "\x01" + Long(Time)), "a", Time},
        {"unix time without its flag", "a", Field(0x5455, "\x00" + Long(Time)), "a", {}},
        {"ntfs times", "a", NtfsTimes(FileTime), "a", Time},
        {"unix time before ntfs", "a", NtfsTimes(FileTime) + Field(0x5455, "\x01" + Long(5)), "a", 5},
        {"unicode name", Cp850Name, UnicodeName(Cp850Name, "caf\xC3\xA9!.txt"), "caf\xC3\xA9!.txt", {}},
        {"unicode name for other bytes", Cp850Name, UnicodeName("other", "x.txt"), "caf\xC3\xA9.txt", {}},
        {"unicode name holding a NUL", "a", UnicodeName("a", std::string("b\0c", 3)), "a", {}},
        {"unknown and cut-short fields",
         "a",
         Field(0xCAFE, "??") + std::string("\x55\x54\x09\x00\x01", 5),
         "a",
         {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        CraftedZip::TEntry Entry(C.Name, "data");
        Entry.Extra = C.Extra;
        auto Archive = OpenBytes(Folder, CraftedZip::Build({Entry}));
        TAbZipItem& Item = ItemAt(*Archive, 0);
        EXPECT_EQ(Item.GetStoredName(), C.ListedName);
        EXPECT_EQ(Item.ModificationTime(), C.Time);
        EXPECT_EQ(Extract(*Archive, 0), "data");
        EXPECT_NO_THROW(TestItemData(*Archive, Item));
    }
}

// The DOS time of the record is 1980-01-01 00:00; the extra field's is the file's.
TEST(OddArchives, ExtractedFileTakesTheExactTime) {
    TTempFolder Folder;
    constexpr int64_t Time = 1609459200;
    CraftedZip::TEntry Entry("a.txt", "data");
    Entry.Extra = Field(0x5455, "\x01" + Long(Time));
    auto Archive = OpenBytes(Folder, CraftedZip::Build({Entry}));
    std::filesystem::create_directory(Folder.Host("out"));
    Archive->SetBaseDirectory(Folder.Internal("out"));
    ExtractItemToFile(*Archive, ItemAt(*Archive, 0), "a.txt");
    struct stat Info {};
    ASSERT_EQ(::stat(Folder.Host("out/a.txt").c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mtime, Time);
}

TEST(OddArchives, VersionNeededIsAHintUpToTheMethodsKnown) {
    TTempFolder Folder;
    std::string Zip64(20, '\0');
    struct TCase {
        const char* What;
        uint16_t Version;
        std::string Extra;
        bool Reads;
    };
    const TCase Cases[] = {
        {"2.0", 20, "", true},
        {"zip64-capable writer, sizes in the record", 45, Field(0x0001, Zip64), true},
        {"lzma's 6.3", 63, "", true},
        {"6.4", 64, "", false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        CraftedZip::TEntry Entry("a", "data");
        Entry.VersionNeeded = C.Version;
        Entry.Extra = C.Extra;
        auto Archive = OpenBytes(Folder, CraftedZip::Build({Entry}));
        if (C.Reads) {
            EXPECT_EQ(Extract(*Archive, 0), "data");
        } else {
            EXPECT_THROW(Extract(*Archive, 0), EAbZipVersion);
            EXPECT_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)), EAbZipVersion);
        }
    }
}

// An end record naming a later disk over a file that holds the whole archive
// reads as one file; a true last span does not.
TEST(OddArchives, WrongDiskNumberOverAWholeArchive) {
    TTempFolder Folder;
    std::string Bytes =
        CraftedZip::Build({CraftedZip::TEntry("a", "first"), CraftedZip::TEntry("b", "second")});
    const size_t End = Bytes.size() - 22;
    Bytes[End + 4] = 1;
    for (const char StartDisk : {'\0', '\1'}) {
        SCOPED_TRACE(static_cast<int>(StartDisk));
        Bytes[End + 6] = StartDisk;
        auto Archive = OpenBytes(Folder, Bytes);
        EXPECT_FALSE(Archive->IsSpanned());
        ASSERT_EQ(Archive->Count(), 2);
        EXPECT_EQ(Extract(*Archive, 1), "second");
    }
    // With the first span beside it, the file is the last of a set.
    WriteFile(Folder.Host("crafted.z01"), "");
    auto Archive =
        std::make_unique<TAbZipArchive>(Folder.Internal("crafted.zip"), fmOpenRead | fmShareDenyNone);
    try {
        Archive->Load();
    } catch (const EAbException&) {
    }
    EXPECT_TRUE(Archive->IsSpanned());
}

// Names that are legal file names on POSIX systems though Windows refuses
// them (a colon inside, the characters a DOS name may not hold) are extracted
// there; on Windows each is refused, and nothing is written (a colon would
// name a data stream of another file).
TEST(OddArchives, NamesWithColonsAndPunctuationAreExtracted) {
    TTempFolder Folder;
    const std::string Names[] = {"123456789:;<=>?@", "sub/a:b", "!\"#$%&'()*+,-.0"};
    std::vector<CraftedZip::TEntry> Entries;
    for (const std::string& Name : Names) Entries.emplace_back(Name, "data of " + Name);
    auto Archive = OpenBytes(Folder, CraftedZip::Build(Entries));
    std::filesystem::create_directory(Folder.Host("out"));
    Archive->SetBaseDirectory(Folder.Internal("out"));
    Archive->SetExtractOptions(eoCreateDirs | eoRestorePath);
    int Failures = 0;
    Archive->OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int32_t,
                                        std::exception_ptr) { ++Failures; };
    Archive->ExtractFiles("*.*");
#ifdef _WIN32
    EXPECT_EQ(Failures, 3);
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder.Host("out")))
        EXPECT_FALSE(Entry.is_regular_file()) << Entry.path();
#else
    EXPECT_EQ(Failures, 0);
    for (const std::string& Name : Names)
        EXPECT_EQ(ReadFile(Folder.Host("out/" + Name)), "data of " + Name) << Name;
#endif
}

} // namespace

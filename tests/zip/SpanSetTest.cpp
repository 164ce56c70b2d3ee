// Spanned sets on both sides. Written here: no record (local header, central
// record, end record) straddles two spans, and the set passes 7zz. Read here:
// a set cut at exact span sizes, as other writers leave them, with a local
// header and a central record split across two spans, loads, tests and
// extracts. A span-set save that cannot be completed leaves the old archive.
#include "PeerTools.h"
#include "StoreHook.h"
#include "archive/Crc32.h"
#include "archive/Errors.h"
#include "tests/support/CraftedZip.h"
#include "zip/ZipArchive.h"
#include "zip/ZipExtract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace PeerTools;
using CraftedZip::Put16;
using CraftedZip::Put32;

namespace {

uint32_t Word(const std::string& Bytes, size_t At) {
    return static_cast<uint8_t>(Bytes[At]) | static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + 1])) << 8;
}

uint32_t Long(const std::string& Bytes, size_t At) {
    return Word(Bytes, At) | Word(Bytes, At + 2) << 16;
}

// The file of span K (from 0) of a set of Spans spans.
std::string SpanName(const std::string& Stem, size_t K, size_t Spans) {
    if (K + 1 == Spans) return Stem + ".zip";
    return Stem + (K + 1 < 10 ? ".z0" : ".z") + std::to_string(K + 1);
}

std::vector<std::string> ReadSet(const TTempFolder& Folder, const std::string& Stem, size_t Spans) {
    std::vector<std::string> Files;
    for (size_t K = 0; K < Spans; ++K) Files.push_back(ReadFile(Folder.Host(SpanName(Stem, K, Spans))));
    return Files;
}

std::vector<std::string> Contents(int Count) {
    std::vector<std::string> Data;
    for (int I = 0; I < Count; ++I) Data.push_back(TextBytes(static_cast<size_t>(40 + I * 37 % 300)));
    return Data;
}

std::unique_ptr<TAbZipArchive> OpenForReading(const TTempFolder& Folder, const std::string& Name) {
    auto Archive = std::make_unique<TAbZipArchive>(Folder.Internal(Name), fmOpenRead | fmShareDenyNone);
    Archive->ExtractToStreamHook = ExtractItemToStream;
    Archive->TestHook = TestItemData;
    Archive->Load();
    return Archive;
}

void ExpectItems(TAbZipArchive& Archive, const std::vector<std::string>& Data) {
    ASSERT_EQ(Archive.Count(), static_cast<int32_t>(Data.size()));
    for (int32_t I = 0; I < Archive.Count(); ++I) {
        EXPECT_NO_THROW(Archive.VerifyItemAt(I)) << I;
        TMemoryStream Out;
        Archive.ExtractItemAtToStream(I, Out);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size())),
                  Data[static_cast<size_t>(I)])
            << I;
    }
}

TEST(SpanSet, NoRecordStraddlesTwoSpans) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    const auto Data = Contents(300);
    size_t Spans = 0;
    {
        auto Archive = std::make_unique<TAbZipArchive>(Folder.Internal("set.zip"), fmCreate);
        Archive->InsertHook = StoreFileItem;
        Archive->SetStoreOptions(Archive->StoreOptions() | soStripPath);
        Archive->SetSpanningThreshold(4096);
        for (size_t I = 0; I < Data.size(); ++I) {
            const std::string Name = "item" + std::to_string(1000 + I) + ".txt";
            WriteFile(Folder.Host(Name), Data[I]);
            Archive->Add(Archive->NewItem(Folder.Internal(Name)));
        }
        Archive->Save();
        ASSERT_TRUE(Archive->IsSpanned());
        Spans = Archive->EndRecord().DiskNumber + 1u;
        ASSERT_GT(Spans, 10u);
        // Every local header lies whole within the span its central record names.
        const auto Set = ReadSet(Folder, "set", Spans);
        for (int32_t I = 0; I < Archive->Count(); ++I) {
            const auto& Item = static_cast<TAbZipItem&>(*Archive->ItemList().Get(I));
            const std::string& Span = Set.at(Item.DiskNumberStart());
            const size_t At = static_cast<size_t>(Item.RelativeOffset());
            ASSERT_LE(At + 30, Span.size()) << I;
            EXPECT_EQ(Long(Span, At), 0x04034B50u) << I;
            EXPECT_LE(At + 30 + Word(Span, At + 26) + Word(Span, At + 28), Span.size()) << I;
        }
    }
    // The central records, walked span by span from where the end record
    // says they start, each lie whole within one span.
    const auto Set = ReadSet(Folder, "set", Spans);
    for (const std::string& Span : Set) EXPECT_LE(Span.size(), 4096u);
    const std::string& Last = Set.back();
    const size_t End = Last.size() - 22;
    ASSERT_EQ(Long(Last, End), 0x06054B50u);
    size_t Disk = Word(Last, End + 6), At = Long(Last, End + 16);
    const uint32_t Total = Word(Last, End + 10);
    EXPECT_EQ(Total, Data.size());
    uint32_t OnLastDisk = 0;
    for (uint32_t I = 0; I < Total; ++I) {
        if (At == Set.at(Disk).size()) ++Disk, At = 0;
        const std::string& Span = Set.at(Disk);
        ASSERT_LE(At + 46, Span.size()) << I;
        ASSERT_EQ(Long(Span, At), 0x02014B50u) << I;
        const size_t Size = 46 + Word(Span, At + 28) + Word(Span, At + 30) + Word(Span, At + 32);
        ASSERT_LE(At + Size, Span.size()) << I;
        OnLastDisk += Disk + 1 == Set.size();
        At += Size;
    }
    EXPECT_EQ(Word(Last, End + 8), OnLastDisk);
    EXPECT_EQ(Disk + 1, Set.size());

    auto Reloaded = OpenForReading(Folder, "set.zip");
    ExpectItems(*Reloaded, Data);
    const TRunResult SevenZip = RunTool(Folder.Host(), "7zz t set.zip");
    EXPECT_EQ(SevenZip.ExitCode, 0) << SevenZip.Output;
    EXPECT_EQ(SevenZip.Output.find("Error"), std::string::npos) << SevenZip.Output;
}

// A set whose image was cut at every SpanSize bytes, whatever lay there.
struct TCutSet {
    std::vector<std::string> Spans;
    bool SplitsLocalHeader = false;
    bool SplitsCentralRecord = false;
};

TCutSet CutSet(const std::vector<std::string>& Data, size_t SpanSize) {
    std::string Image = "PK\x07\x08";
    std::string Directory;
    std::vector<size_t> Records;
    TCutSet Set;
    const auto Splits = [&](size_t At, size_t Size) { return At / SpanSize != (At + Size - 1) / SpanSize; };
    for (size_t I = 0; I < Data.size(); ++I) {
        const std::string Name = "cut" + std::to_string(100 + I) + ".txt";
        uint32_t Crc = 0xFFFFFFFF;
        Crc32Update(Crc, reinterpret_cast<const uint8_t*>(Data[I].data()),
                    static_cast<int32_t>(Data[I].size()));
        Crc = ~Crc;
        const size_t Local = Image.size();
        Set.SplitsLocalHeader = Set.SplitsLocalHeader || Splits(Local, 30 + Name.size());
        std::string Common;
        Put16(Common, 10);
        Put16(Common, 0);
        Put16(Common, 0);
        Put32(Common, 0x5A210000);
        Put32(Common, Crc);
        Put32(Common, static_cast<uint32_t>(Data[I].size()));
        Put32(Common, static_cast<uint32_t>(Data[I].size()));
        Put16(Common, static_cast<uint32_t>(Name.size()));
        Put16(Common, 0);
        Image += "PK\x03\x04" + Common + Name + Data[I];
        std::string Central = "PK\x01\x02";
        Put16(Central, 20);
        Central += Common;
        Put16(Central, 0);
        Put16(Central, static_cast<uint32_t>(Local / SpanSize));
        Put16(Central, 0);
        Put32(Central, 0);
        Put32(Central, static_cast<uint32_t>(Local % SpanSize));
        Directory += Central + Name;
        Records.push_back(Central.size() + Name.size());
    }
    const size_t Start = Image.size();
    for (size_t At = Start, I = 0; I < Records.size(); At += Records[I++])
        Set.SplitsCentralRecord = Set.SplitsCentralRecord || Splits(At, Records[I]);
    Image += Directory;
    const size_t End = Image.size();
    std::string EndRecord = "PK\x05\x06";
    Put16(EndRecord, static_cast<uint32_t>(End / SpanSize));
    Put16(EndRecord, static_cast<uint32_t>(Start / SpanSize));
    Put16(EndRecord, static_cast<uint32_t>(Data.size()));
    Put16(EndRecord, static_cast<uint32_t>(Data.size()));
    Put32(EndRecord, static_cast<uint32_t>(Directory.size()));
    Put32(EndRecord, static_cast<uint32_t>(Start % SpanSize));
    Put16(EndRecord, 0);
    if (Splits(End, EndRecord.size()) || Start / SpanSize == End / SpanSize) return {};
    Image += EndRecord;
    for (size_t At = 0; At < Image.size(); At += SpanSize) Set.Spans.push_back(Image.substr(At, SpanSize));
    return Set;
}

TEST(SpanSet, HeadersSplitAcrossSpansAreReadWhole) {
    const auto Data = Contents(12);
    TCutSet Set;
    for (size_t SpanSize = 300; SpanSize < 2000; ++SpanSize) {
        Set = CutSet(Data, SpanSize);
        if (Set.SplitsLocalHeader && Set.SplitsCentralRecord) break;
    }
    ASSERT_TRUE(Set.SplitsLocalHeader && Set.SplitsCentralRecord) << "no span size cuts both kinds of header";
    TTempFolder Folder;
    for (size_t K = 0; K < Set.Spans.size(); ++K)
        WriteFile(Folder.Host(SpanName("cut", K, Set.Spans.size())), Set.Spans[K]);
    auto Archive = OpenForReading(Folder, "cut.zip");
    EXPECT_TRUE(Archive->IsSpanned());
    ExpectItems(*Archive, Data);
}

TEST(SpanSet, ASetThatCannotBeCompletedLeavesTheOldArchive) {
    TTempFolder Folder;
    WriteFile(Folder.Host("first.txt"), TextBytes(500));
    {
        auto Archive = std::make_unique<TAbZipArchive>(Folder.Internal("old.zip"), fmCreate);
        Archive->InsertHook = StoreFileItem;
        Archive->SetStoreOptions(Archive->StoreOptions() | soStripPath);
        Archive->Add(Archive->NewItem(Folder.Internal("first.txt")));
        Archive->Save();
    }
    const std::string Old = ReadFile(Folder.Host("old.zip"));
    // The second image's name is taken by a folder: its rename fails after
    // the first image was already in place.
    std::filesystem::create_directory(Folder.Host("old.z02"));
    auto Archive = std::make_unique<TAbZipArchive>(Folder.Internal("old.zip"), fmOpenRead | fmShareDenyNone);
    Archive->InsertHook = StoreFileItem;
    Archive->SetStoreOptions(Archive->StoreOptions() | soStripPath);
    Archive->Load();
    Archive->SetSpanningThreshold(65536);
    WriteFile(Folder.Host("big.bin"), NoiseBytes(200000, 3));
    Archive->Add(Archive->NewItem(Folder.Internal("big.bin")));
    EXPECT_THROW(Archive->Save(), EAbBadStream);
    EXPECT_EQ(ReadFile(Folder.Host("old.zip")), Old);
    EXPECT_FALSE(std::filesystem::exists(Folder.Host("old.z01")));
    for (const auto& Entry : std::filesystem::directory_iterator(Folder.Host()))
        EXPECT_NE(Entry.path().filename().string().substr(0, 3), "VMS") << Entry.path();
    EXPECT_FALSE(Archive->IsSpanned());
    EXPECT_EQ(static_cast<TAbZipItem&>(*Archive->ItemList().Get(0)).RelativeOffset(), 0);
}

} // namespace

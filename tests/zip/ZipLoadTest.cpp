// Loading zip archives: archives made by peer tools compared field by field
// with Python's zipfile listing of the same file, self-extracting archives,
// split sets made by Info-ZIP, and the end-record search on odd tails.
#include "PeerTools.h"
#include "zip/ZipArchive.h"
#include "zip/ZipProbe.h"

#include "archive/Errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PeerTools;

namespace {

struct TListedItem {
    std::string Name;
    uint32_t Size, CompressedSize, Crc;
    int32_t Offset;
};

struct TListing {
    std::vector<TListedItem> Items;
    std::string Comment;
};

// Python's view of an archive: one line per item, then the comment in hex.
TListing PythonListing(const TTempFolder& Folder, const std::string& Archive) {
    const std::string Script = "import sys,zipfile\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "for i in z.infolist():\n"
                               " print(i.filename, i.file_size, i.compress_size, i.CRC, i.header_offset)\n"
                               "print('comment', z.comment.hex() or '-')\n";
    WriteFile(Folder.Host("list.py"), Script);
    const TRunResult Result = RunTool(Folder.Host(), "python3 list.py '" + Archive + "'");
    EXPECT_EQ(Result.ExitCode, 0) << Result.Output;
    TListing Listing;
    std::istringstream Lines(Result.Output);
    std::string Name;
    while (Lines >> Name) {
        if (Name == "comment") {
            std::string Hex;
            Lines >> Hex;
            for (size_t I = 0; Hex != "-" && I < Hex.size(); I += 2)
                Listing.Comment += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
            break;
        }
        TListedItem Item{Name, 0, 0, 0, 0};
        Lines >> Item.Size >> Item.CompressedSize >> Item.Crc >> Item.Offset;
        Listing.Items.push_back(Item);
    }
    return Listing;
}

std::unique_ptr<TAbZipArchive> LoadFile(const std::string& InternalName) {
    auto Archive = std::make_unique<TAbZipArchive>(InternalName, fmOpenRead | fmShareDenyNone);
    Archive->Load();
    return Archive;
}

void ExpectSameAsListing(TAbZipArchive& Archive, const TListing& Listing, bool CompareOffsets = true) {
    ASSERT_EQ(Archive.Count(), static_cast<int32_t>(Listing.Items.size()));
    for (int32_t I = 0; I < Archive.Count(); ++I) {
        auto& Item = static_cast<TAbZipItem&>(*Archive.ItemList().Get(I));
        const TListedItem& Expected = Listing.Items[static_cast<size_t>(I)];
        EXPECT_EQ(Item.GetStoredName(), Expected.Name);
        EXPECT_EQ(Item.GetUncompressedSize(), Expected.Size) << Expected.Name;
        EXPECT_EQ(static_cast<uint32_t>(Item.GetCompressedSize()), Expected.CompressedSize) << Expected.Name;
        EXPECT_EQ(Item.GetCRC32(), Expected.Crc) << Expected.Name;
        if (CompareOffsets) {
            EXPECT_EQ(Item.RelativeOffset(), Expected.Offset) << Expected.Name;
        }
        EXPECT_EQ(Item.Action(), iaNone);
    }
    EXPECT_EQ(Archive.ArchiveComment(), Listing.Comment);
}

void MakeSources(const TTempFolder& Folder) {
    std::filesystem::create_directory(Folder.Host("sub"));
    WriteFile(Folder.Host("a.txt"), TextBytes(5000));
    WriteFile(Folder.Host("b.bin"), NoiseBytes(3000, 1));
    WriteFile(Folder.Host("empty.txt"), "");
    WriteFile(Folder.Host("sub/c.txt"), TextBytes(700));
}

// A comment holding a false end record whose comment length runs past the end.
std::string FalseRecordComment() {
    return std::string("before PK\x05\x06", 11) + std::string(16, '\x01') + "\xFF\xFF" + " after";
}

TEST(ZipLoad, ArchivesOfPeerToolsLoadAsTheyListThemselves) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    MakeSources(Folder);
    WriteFile(Folder.Host("comment.txt"), "made by zip -z");
    WriteFile(Folder.Host("false.txt"), FalseRecordComment());
    const std::string Files = "a.txt b.bin empty.txt sub/c.txt";
    // Python cannot read the archive whose comment holds a false end record;
    // its listing comes from the same archive before the comment was set.
    struct Case {
        const char* Name;
        std::string Command;
        const char* ListedFrom;
        std::string Comment;
    };
    const Case Cases[] = {
        {"zip-stored.zip", "zip -q -X -0 zip-stored.zip " + Files, nullptr, ""},
        {"zip-best.zip", "zip -q -X -9 zip-best.zip " + Files, nullptr, ""},
        {"zip-comment.zip",
         "zip -q -1 zip-comment.zip " + Files + " && zip -q -z zip-comment.zip < comment.txt", nullptr,
         "made by zip -z"},
        {"zip-false-record.zip",
         "zip -q plain.zip " + Files +
             " && cp plain.zip zip-false-record.zip && zip -q -z zip-false-record.zip < false.txt",
         "plain.zip", FalseRecordComment()},
        {"zip-stdin.zip", "cat a.txt | zip -q zip-stdin.zip -", nullptr, ""},
        {"7zz.zip", "7zz a -bd -tzip -mx=5 7zz.zip " + Files + " > /dev/null", nullptr, ""},
        {"bsdtar.zip", "bsdtar --format zip -cf bsdtar.zip " + Files, nullptr, ""},
        {"python.zip",
         "python3 -c \"import zipfile as z; f=z.ZipFile('python.zip','w',z.ZIP_DEFLATED); "
         "[f.write(n) for n in '" +
             Files + "'.split()]; f.comment=b'python comment'; f.close()\"",
         nullptr, "python comment"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TRunResult Made = RunTool(Folder.Host(), C.Command);
        ASSERT_EQ(Made.ExitCode, 0) << Made.Output;
        TListing Listing = PythonListing(Folder, C.ListedFrom ? C.ListedFrom : C.Name);
        EXPECT_EQ(Listing.Comment, C.ListedFrom ? "" : C.Comment);
        Listing.Comment = C.Comment;
        const auto Archive = LoadFile(Folder.Internal(C.Name));
        ExpectSameAsListing(*Archive, Listing);
        EXPECT_FALSE(Archive->IsSpanned());
        EXPECT_FALSE(Archive->IsDirty());
    }
}

TEST(ZipLoad, SelfExtractingArchiveKnowsItsStub) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    MakeSources(Folder);
    const std::string Stub = "MZ" + NoiseBytes(1000, 2);
    WriteFile(Folder.Host("stub.bin"), Stub);
    const TRunResult Made =
        RunTool(Folder.Host(),
                "zip -q plain.zip a.txt b.bin && cat stub.bin plain.zip > sfx.zip && zip -q -A sfx.zip");
    ASSERT_EQ(Made.ExitCode, 0) << Made.Output;
    const auto Archive = LoadFile(Folder.Internal("sfx.zip"));
    ExpectSameAsListing(*Archive, PythonListing(Folder, "sfx.zip"));
    EXPECT_TRUE(Archive->HasStub());
    EXPECT_EQ(Archive->StubSize(), static_cast<int32_t>(Stub.size()));

    TFileStream File(Folder.Internal("sfx.zip"), fmOpenRead);
    EXPECT_EQ(ProbeSelfExtracting(File), 3);
    EXPECT_EQ(ProbeZip(File), 1);
    EXPECT_EQ(File.Position(), 0);
}

TEST(ZipLoad, SplitSetLoadsFromItsLastFile) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    WriteFile(Folder.Host("big1.bin"), NoiseBytes(150000, 3));
    WriteFile(Folder.Host("small.txt"), TextBytes(2000));
    WriteFile(Folder.Host("big2.bin"), NoiseBytes(90000, 4));
    const TRunResult Made = RunTool(Folder.Host(), "zip -q -s 64k split.zip big1.bin small.txt big2.bin && "
                                                   "zip -q -s 0 split.zip --out joined.zip");
    ASSERT_EQ(Made.ExitCode, 0) << Made.Output;
    ASSERT_TRUE(std::filesystem::exists(Folder.Host("split.z03")));

    const auto Archive = LoadFile(Folder.Internal("split.zip"));
    ExpectSameAsListing(*Archive, PythonListing(Folder, "joined.zip"), false);
    EXPECT_TRUE(Archive->IsSpanned());
    EXPECT_TRUE(Archive->AutoSpanNames());
    EXPECT_EQ(Archive->CurrentSpan(), Archive->EndRecord().DiskNumber);
    const auto& Last = static_cast<TAbZipItem&>(*Archive->ItemList().Get(2));
    EXPECT_GT(Last.DiskNumberStart(), 0);

    TFileStream First(Folder.Internal("split.z01"), fmOpenRead);
    EXPECT_EQ(ProbeZip(First), 2);

    // The first item's data, read from its span onwards, runs on through the
    // following image files to the archive file itself.
    const auto& Item = static_cast<TAbZipItem&>(*Archive->ItemList().Get(0));
    TStream* Stream = Archive->Stream();
    bool Abort = false;
    Archive->OpenSpan(Item.DiskNumberStart(), Stream, Abort);
    Stream->Seek(Item.RelativeOffset(), soFromBeginning);
    TAbZipLocalFileHeader Local;
    Local.ReadRecord(*Stream);
    std::string Data(static_cast<size_t>(Item.GetCompressedSize()), '\0');
    for (size_t Got = 0; Got < Data.size();) {
        const int32_t Step = Stream->Read(Data.data() + Got, static_cast<int32_t>(Data.size() - Got));
        ASSERT_GT(Step, 0);
        Got += static_cast<size_t>(Step);
    }
    const std::string Whole = ReadFile(Folder.Host("split.z01")) + ReadFile(Folder.Host("split.z02")) +
                              ReadFile(Folder.Host("split.z03")) + ReadFile(Folder.Host("split.zip"));
    const size_t DataStart =
        static_cast<size_t>(Item.RelativeOffset()) + 30 + Local.FileName.size() + Local.ExtraField.size();
    EXPECT_EQ(Data, Whole.substr(DataStart, Data.size()));

    Archive->OnRequestImage = [](TObject*, int32_t, std::string&, bool& Cancel) { Cancel = true; };
    EXPECT_THROW(Archive->OpenSpan(1, Stream, Abort), EAbUserAbort);
}

// Archives built byte by byte around the end record's search.
std::string EndRecord(uint16_t Entries, uint32_t DirectorySize, uint32_t DirectoryOffset,
                      const std::string& Comment) {
    TAbZipDirectoryFileFooter Footer;
    Footer.EntriesOnDisk = Footer.TotalEntries = Entries;
    Footer.DirectorySize = DirectorySize;
    Footer.DirectoryOffset = DirectoryOffset;
    Footer.ZipfileComment = Comment;
    TMemoryStream Stream;
    Footer.WriteRecord(Stream);
    return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

// One stored item "x.txt" holding "hello", then its directory and Tail.
std::string OneItemArchive(const std::string& Comment) {
    TAbZipItem Item;
    Item.SetStoredName("x.txt");
    Item.SetVersionMadeBy(0x0314);
    Item.SetCompressionMethod(0);
    Item.SetCompressedSize(5);
    Item.SetUncompressedSize(5);
    Item.SetCRC32(0x3610A686);
    TMemoryStream Stream;
    Item.WriteLocalHeader(Stream);
    Stream.WriteBuffer("hello", 5);
    const auto Directory = static_cast<int32_t>(Stream.Position());
    Item.WriteCentralRecord(Stream);
    const auto DirectorySize = static_cast<int32_t>(Stream.Position() - Directory);
    std::string Bytes(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
    return Bytes +
           EndRecord(1, static_cast<uint32_t>(DirectorySize), static_cast<uint32_t>(Directory), Comment);
}

struct TMemoryArchive {
    TMemoryStream Stream;
    std::unique_ptr<TAbZipArchive> Archive;
    explicit TMemoryArchive(const std::string& Bytes) {
        Stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
        Stream.SetPosition(0);
        Archive = std::make_unique<TAbZipArchive>(&Stream, "Z:\\nowhere\\memory.zip");
    }
};

TEST(ZipLoad, EndRecordIsFoundBehindOddTails) {
    const std::string Long498(498, 'c');
    struct Case {
        const char* What;
        std::string Bytes;
        int32_t Items;
        std::string Comment;
    };
    const Case Cases[] = {
        {"empty file", "", 0, ""},
        {"bare end record", EndRecord(0, 0, 0, ""), 0, ""},
        {"one item", OneItemArchive(""), 1, ""},
        {"498-byte comment", OneItemArchive(Long498), 1, Long498},
        {"false record in comment", OneItemArchive(FalseRecordComment()), 1, FalseRecordComment()},
        {"comment over 64 KiB from the end", OneItemArchive(std::string(65535, 'z')), 1,
         std::string(65535, 'z')},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TMemoryArchive Memory(C.Bytes);
        Memory.Archive->Load();
        ASSERT_EQ(Memory.Archive->Count(), C.Items);
        EXPECT_EQ(Memory.Archive->ArchiveComment(), C.Comment);
        if (C.Items > 0) {
            EXPECT_EQ(Memory.Archive->ItemList().Get(0)->GetStoredName(), "x.txt");
        }
        EXPECT_EQ(ProbeZip(Memory.Stream), C.Bytes.empty() ? 0 : 1);
    }
}

TEST(ZipLoad, DamagedArchivesAreInvalid) {
    const std::string Good = OneItemArchive("");
    const size_t Directory = Good.size() - 22 - (46 + 5);
    std::string WrongSignature = Good;
    WrongSignature[Directory + 2] = 3;
    struct Case {
        const char* What;
        std::string Bytes;
    };
    const Case Cases[] = {
        {"100-byte text", TextBytes(100)},
        {"shorter than an end record", "PK\x05\x06"},
        {"central record with a wrong signature", WrongSignature},
        {"central record cut short",
         Good.substr(0, Directory + 20) + EndRecord(1, 46, static_cast<uint32_t>(Directory), "")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TMemoryArchive Memory(C.Bytes);
        try {
            Memory.Archive->Load();
            ADD_FAILURE() << "loaded";
        } catch (const EAbZipInvalid& E) {
            EXPECT_EQ(E.Message(), "Invalid file - not a PKZip file");
            EXPECT_EQ(E.ErrorCode, 28);
        }
    }
}

} // namespace

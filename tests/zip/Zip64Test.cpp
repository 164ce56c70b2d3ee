// Archives with Zip64 records: made by the peers, taken from the peer corpus,
// and crafted byte by byte with the damage or the large value each case is
// about. A save writes them back as classic archives where their values fit.
#include "ItemHooks.h"
#include "PeerTools.h"
#include "SharedFixtures.h"
#include "tests/support/CraftedZip.h"

#include "archive/Errors.h"
#include "zip/Zip64Records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace PeerTools;
using namespace ItemHooks;

namespace {

using CraftedZip::Put16;
using CraftedZip::Put32;

// Most tests here build a small archive in memory, write it to a temporary folder and open it,
// expecting it to read, to be refused at opening, or to fail once its item is tested. TParts
// starts out as a sound archive; a test changes one part and Build works out the lengths and
// offsets to match. Other tests use archives from peer tools or a corpus and compare contents, and
// the last one passes single header records through memory streams. Quad supplies the 8-byte
// values, low half first.
std::string Quad(uint64_t Value) {
    std::string Out;
    Put32(Out, static_cast<uint32_t>(Value));
    Put32(Out, static_cast<uint32_t>(Value >> 32));
    return Out;
}

// Wraps the data as an extra field with the Zip64 ID 1 and its length. Two quads give 01 00 10 00
// and 16 bytes of data, 20 in all.
std::string Field(const std::string& Data) {
    std::string Out;
    Put16(Out, 0x0001);
    Put16(Out, static_cast<uint32_t>(Data.size()));
    return Out + Data;
}

// What a crafted archive of one stored item "a" holding "data" puts in its
// Zip64 places; every size and offset of its file headers is marked.
struct TParts {
    // Uncompressed size, then compressed size. The format fixes this order, so a field holding one
    // quad supplies only the first marked value.
    std::string LocalField = Quad(4) + Quad(4);
    // The third quad is the local header's offset, 0 because the only item starts the archive.
    std::string CentralField = Quad(4) + Quad(4) + Quad(0);
    uint64_t Entries = 1;
    // Bytes after the Zip64 end record's fixed fields.
    std::string Extensible;
    // The locator is the small record before the classic end record that points to the Zip64 end
    // record.
    bool Locator = true;
    // The classic end record holds markers rather than its values.
    bool MarkedEnd = true;
};

// Appends the records in file order: local header and data, central directory, Zip64 end record,
// locator, classic end record. Offsets are taken from the length of Out as it grows, so each must
// be noted just before its record is appended.
std::string Build(const TParts& P) {
    const std::string Data = "data";
    std::string Out = "PK\x03\x04";
    // The run of fields from version needed to extra length is the same in both kinds of header.
    // The central record puts its version made by in front and its further fields behind.
    const auto Common = [&](std::string& To, const std::string& Extra) {
        Put16(To, 45);
        Put16(To, 0);
        Put16(To, 0);
        Put16(To, 0);
        // The DOS date for 1 January 1980: day 1, month 1 shifted left by 5, year 0. A plain 0
        // would name no valid day or month.
        Put16(To, 0x21);
        Put32(To, CraftedZip::Crc32(Data));
        // Both sizes hold the marker that sends a reader to the Zip64 field; the true 4 bytes
        // appear only there.
        Put32(To, 0xFFFFFFFFu);
        Put32(To, 0xFFFFFFFFu);
        Put16(To, 1);
        Put16(To, static_cast<uint32_t>(Extra.size()));
    };
    const std::string LocalExtra = Field(P.LocalField), CentralExtra = Field(P.CentralField);
    Common(Out, LocalExtra);
    Out += "a" + LocalExtra + Data;
    const auto Directory = static_cast<uint32_t>(Out.size());
    Out += "PK\x01\x02";
    Put16(Out, 45);
    Common(Out, CentralExtra);
    Put16(Out, 0);
    Put16(Out, 0);
    Put16(Out, 0);
    Put32(Out, 0);
    // The offset is marked too, which is why the central field needs a third quad and the local
    // one doesn't.
    Put32(Out, 0xFFFFFFFFu);
    Out += "a" + CentralExtra;
    const auto Record = static_cast<uint32_t>(Out.size());
    // The stored size leaves out the signature and the size field itself, 12 bytes together: 56 -
    // 12 = 44, and 48 with "more" added.
    Out += "PK\x06\x06" + Quad(44 + P.Extensible.size());
    Put16(Out, 45);
    Put16(Out, 45);
    Put32(Out, 0);
    Put32(Out, 0);
    // The entry count appears twice, for this disk and in total, followed by the directory's size
    // and offset.
    Out += Quad(P.Entries) + Quad(P.Entries) + Quad(Record - Directory) + Quad(Directory) + P.Extensible;
    if (P.Locator) {
        Out += "PK\x06\x07";
        // The disk holding the record comes first, then the record's offset, then the number of
        // disks, 1.
        Put32(Out, 0);
        Out += Quad(Record);
        Put32(Out, 1);
    }
    Out += "PK\x05\x06";
    Put32(Out, 0);
    // One 32-bit write covers two 16-bit entry counts: 0x00010001 is 1 and 1, and all ones gives
    // the marker 0xFFFF twice.
    Put32(Out, P.MarkedEnd ? 0xFFFFFFFFu : 0x00010001u);
    Put32(Out, P.MarkedEnd ? 0xFFFFFFFFu : Record - Directory);
    Put32(Out, P.MarkedEnd ? 0xFFFFFFFFu : Directory);
    Put16(Out, 0);
    return Out;
}

// Changes the first occurrence in a copy, so the caller's bytes stay as they were. From must
// occur: otherwise find returns npos and replace throws std::out_of_range.
std::string Replaced(std::string Bytes, const std::string& From, const std::string& To) {
    Bytes.replace(Bytes.find(From), From.size(), To);
    return Bytes;
}

// Every call writes over the same crafted.zip, so callers let go of one archive before asking for
// the next. A refusal at opening comes out of this function.
std::unique_ptr<TAbZipArchive> OpenBytes(const TTempFolder& Folder, const std::string& Bytes) {
    WriteFile(Folder.Host("crafted.zip"), Bytes);
    return Open(Folder.Internal("crafted.zip"));
}

// Reads: opens and gives its contents. Invalid: opening throws. Damaged: opening succeeds and the
// failure comes only when the item is tested.
enum TOutcome { Reads, Invalid, Damaged };

TEST(Zip64, CraftedRecordsReadWhereTheyFitAndFailClearlyElsewhere) {
    TTempFolder Folder;
    const std::string Sound = Build({});
    // Starts from fresh defaults each time and changes them before building, so lengths and
    // offsets agree with the change and the case differs from the sound one only in what it names.
    const auto With = [](const std::function<void(TParts&)>& Change) {
        TParts Parts;
        Change(Parts);
        return Build(Parts);
    };
    const std::string Extensible = With([](TParts& P) { P.Extensible = "more"; });
    std::string FarLocator = Extensible;
    // The offset follows the locator's signature and disk number, 8 bytes in. The extensible data
    // puts the record 60 bytes before the locator instead of the usual 56, so looking at the usual
    // distance finds no record either.
    FarLocator.replace(FarLocator.find("PK\x06\x07") + 8, 8, Quad(uint64_t{1} << 40));
    struct TCase {
        const char* What;
        std::string Bytes;
        TOutcome Outcome;
    };
    // With bytes in front every stored offset is 7 too small. Values of 4 GiB and more still open
    // and fail in the test, whereas an offset of 2^63 can't be held as a signed number and is
    // refused at once. The count of 70000 must give way to the single record present.
    const TCase Cases[] = {
        {"sound", Sound, Reads},
        {"bytes in front", "#!stub\n" + Sound, Reads},
        {"record with extensible data", Extensible, Reads},
        {"record without locator beside real values",
         With([](TParts& P) { P.Locator = P.MarkedEnd = false; }), Reads},
        {"record signature broken", Replaced(Sound, "PK\x06\x06", "PK\x06\x09"), Invalid},
        {"locator outside the file, no record right before it", FarLocator, Invalid},
        {"marked end record without locator", With([](TParts& P) { P.Locator = false; }), Invalid},
        {"central field lacks the compressed size", With([](TParts& P) { P.CentralField = Quad(4); }),
         Invalid},
        {"compressed size of 5 GiB",
         With([](TParts& P) { P.CentralField = Quad(4) + Quad(uint64_t{5} << 30) + Quad(0); }), Damaged},
        {"uncompressed size of 4 GiB",
         With([](TParts& P) { P.CentralField = Quad(uint64_t{1} << 32) + Quad(4) + Quad(0); }), Damaged},
        {"offset of 4 GiB",
         With([](TParts& P) { P.CentralField = Quad(4) + Quad(4) + Quad(uint64_t{1} << 32); }), Damaged},
        {"offset past the largest signed value",
         With([](TParts& P) { P.CentralField = Quad(4) + Quad(4) + Quad(uint64_t{1} << 63); }), Invalid},
        {"70000 entries counted, one there", With([](TParts& P) { P.Entries = 70000; }), Reads},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.Outcome == Invalid) {
            EXPECT_THROW(OpenBytes(Folder, C.Bytes), EAbZipInvalid);
        } else if (C.Outcome == Damaged) {
            // Opening stands outside the expected throw, so an archive refused too early fails the
            // case.
            auto Archive = OpenBytes(Folder, C.Bytes);
            EXPECT_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)), EAbException);
        } else {
            auto Archive = OpenBytes(Folder, C.Bytes);
            ASSERT_EQ(Archive->Count(), 1);
            // The header itself holds only the marker, so a size of 4 shows that the Zip64 field
            // was applied.
            EXPECT_EQ(ItemAt(*Archive, 0).GetUncompressedSize(), 4u);
            EXPECT_EQ(Extract(*Archive, 0), "data");
            EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)));
        }
    }
}

// The local header's field gives the sizes the test compares with the central record's.
TEST(Zip64, LocalFieldIsCheckedByTheTest) {
    TTempFolder Folder;
    // The central record says 4 and 4. The second case differs in the compressed size, and the
    // third leaves it out although the header marks it.
    const std::pair<std::string, bool> Cases[] = {
        {Quad(4) + Quad(4), true}, {Quad(4) + Quad(5), false}, {Quad(4), false}};
    for (const auto& [LocalField, Agrees] : Cases) {
        TParts Parts;
        Parts.LocalField = LocalField;
        // All three archives must open, since a disagreeing local header is to be noticed only by
        // the test of the item.
        auto Archive = OpenBytes(Folder, Build(Parts));
        if (Agrees)
            EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)));
        else
            EXPECT_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)), EAbZipException);
    }
}

// Peers' Zip64 archives: Info-ZIP's forced Zip64 (end record and central
// fields), the same streamed (data descriptors with 8-byte sizes), and
// Python's forced Zip64 entries (local fields only). Each reads, tests, and
// saves back as a classic archive the peers accept.
TEST(Zip64, PeerArchivesReadAndSaveBackAsClassic) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    const std::string A = TextBytes(5000), B = NoiseBytes(300, 3);
    WriteFile(Folder.Host("a.txt"), A);
    WriteFile(Folder.Host("b.bin"), B);
    // Both files joined in archive order, to compare with what bsdtar prints for the whole
    // archive.
    WriteFile(Folder.Host("ab"), A + B);
    // No central record keeps a Zip64 field once its values are in the classic fields.
    WriteFile(Folder.Host("check.py"), "import zipfile\n"
                                       "for i in zipfile.ZipFile('a.zip').infolist():\n"
                                       "    e = i.extra\n"
                                       "    while len(e) >= 4:\n"
                                       "        assert e[:2] != b'\\x01\\x00', i.filename\n"
                                       "        e = e[4 + int.from_bytes(e[2:4], 'little'):]\n"
                                       "assert zipfile.ZipFile('a.zip').testzip() is None\n");
    // Each command stores a.txt before b.bin, the order the checks below count on. The last one
    // writes through a pipe, where Python can't seek back to fill in sizes and has to write data
    // descriptors.
    const char* const Makers[] = {
        "zip -q -fz a.zip a.txt b.bin",
        "python3 -c \"import zipfile\n"
        "with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "  for n in ('a.txt', 'b.bin'):\n"
        "    with z.open(n, 'w', force_zip64=True) as f: f.write(open(n, 'rb').read())\"",
        "python3 -c \"import sys, zipfile\n"
        "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "  for n in ('a.txt', 'b.bin'):\n"
        "    with z.open(n, 'w', force_zip64=True) as f: f.write(open(n, 'rb').read())\" | cat > a.zip",
    };
    for (const char* Maker : Makers) {
        SCOPED_TRACE(Maker);
        // The zip command would add to an archive already there instead of starting a new one.
        std::filesystem::remove(Folder.Host("a.zip"));
        const TRunResult Made = RunTool(Folder.Host(), Maker);
        ASSERT_EQ(Made.ExitCode, 0) << Made.Output;
        {
            // Opened for writing because the save goes back to the same file. The enclosing block
            // ends the archive's life before the file is read again and given to the peers.
            auto Archive = Open(Folder.Internal("a.zip"), fmOpenReadWrite | fmShareDenyNone);
            ASSERT_EQ(Archive->Count(), 2);
            EXPECT_EQ(Extract(*Archive, 0), A);
            EXPECT_EQ(Extract(*Archive, 1), B);
            for (int32_t I = 0; I < 2; ++I) EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, I)));
            Archive->SetArchiveComment("saved");
            Archive->Save();
        }
        // The locator's signature must be gone, so the saved file ends with the classic end record
        // alone.
        EXPECT_EQ(ReadFile(Folder.Host("a.zip")).find("PK\x06\x07"), std::string::npos);
        // bsdtar reading a pipe goes by the local headers and descriptors alone.
        const TRunResult Peer = RunTool(
            Folder.Host(), "unzip -tq a.zip && python3 check.py && cat a.zip | bsdtar -xOf - | cmp - ab");
        // The commands are joined by &&, so the first failure decides the result. In the closing
        // pipe it is the status of cmp that counts, so differing bytes fail the check.
        EXPECT_EQ(Peer.ExitCode, 0) << Peer.Output;
        auto Saved = Open(Folder.Internal("a.zip"));
        EXPECT_EQ(Extract(*Saved, 1), B);
    }
}

// Archives of other projects' test suites, compared with what Python reads.
TEST(Zip64, PeerCorpusArchives) {
    SKIP_WITHOUT_PEER_TOOLS();
    if (!SharedFixtures::HavePeerCorpus()) GTEST_SKIP() << SharedFixtures::MissingPeerCorpus();
    TTempFolder Folder;
    const std::pair<const char*, TOutcome> Cases[] = {
        {"go__zip64.zip", Reads},
        {"jszip__zip64_prepended_bytes.zip", Reads},
        {"libarchive__test_read_format_zip_with_invalid_traditional_eocd.zip", Reads},
        {"yauzl__success_zip64.zip", Reads},
        {"zip2__zip64_demo.zip", Reads},
        {"yauzl__failure_invalid_zip64_end_of_central_directory_record_signature.zip", Invalid},
        {"yauzl__failure_zip64_extended_information_extra_field_does_not_include_compre.zip", Invalid},
        {"libarchive__test_read_format_zip_uncompressed_size_off_by_4gib.zip", Damaged},
    };
    for (const auto& [Name, Outcome] : Cases) {
        SCOPED_TRACE(Name);
        // Each case is copied over the same a.zip, the fixed name the Python command opens.
        std::filesystem::copy_file(SharedFixtures::kPeerCorpus + Name, Folder.Host("a.zip"),
                                   std::filesystem::copy_options::overwrite_existing);
        if (Outcome == Invalid) {
            EXPECT_THROW(Open(Folder.Internal("a.zip")), EAbZipInvalid);
            continue;
        }
        if (Outcome == Damaged) {
            auto Archive = Open(Folder.Internal("a.zip"));
            EXPECT_THROW(TestItemData(*Archive, ItemAt(*Archive, 0)), EAbException);
            continue;
        }
        auto Archive = Open(Folder.Internal("a.zip"));
        // An archive that opened with no items would otherwise pass without a single comparison.
        ASSERT_GT(Archive->Count(), 0);
        for (int32_t I = 0; I < Archive->Count(); ++I) {
            const TRunResult Peer =
                RunTool(Folder.Host(), "python3 -c \"import sys, zipfile; a = zipfile.ZipFile('a.zip'); "
                                       "sys.stdout.buffer.write(a.read(a.infolist()[" +
                                           std::to_string(I) + "]))\"");
            // Python picks the entry by its position rather than its name, so both sides must list
            // the directory in the same order, and repeated names do no harm.
            EXPECT_EQ(Extract(*Archive, I), Peer.Output) << I;
            EXPECT_NO_THROW(TestItemData(*Archive, ItemAt(*Archive, I))) << I;
        }
    }
}

// A record writes the markers and a Zip64 field just for the values that
// outgrow their fields (both sizes in a local header), raises the version
// needed with it, and reads back to the same values.
TEST(Zip64, RecordsWriteZip64ValuesOnlyWhereNeeded) {
    // Big has 5 in its low 32 bits, so a value cut to 32 bits would come back as 5 and be noticed.
    constexpr uint64_t Big = (uint64_t{1} << 32) + 5, Marker = 0xFFFFFFFFu;
    struct TCase {
        uint64_t Uncompressed, Compressed;
        int64_t Offset;
        size_t CentralField; // bytes of data in the central Zip64 field; 0 for none
    };
    // Marker - 1 is the largest value a classic field can hold. Marker itself already needs the
    // Zip64 field, because a reader would take it for the sign that the value is elsewhere.
    const TCase Cases[] = {
        {4, 4, 100, 0},  {Marker - 1, 10, 0, 0},    {Marker, 10, 0, 8},          {Big, 10, 0, 8},
        {10, Big, 0, 8}, {10, 10, int64_t{Big}, 8}, {Big, Big, int64_t{Big}, 24}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Uncompressed) + " " + std::to_string(C.Compressed) + " " +
                     std::to_string(C.Offset));
        TAbZipDirectoryFileHeader Central;
        Central.VersionNeededToExtract = 20;
        Central.UncompressedSize = C.Uncompressed;
        Central.CompressedSize = C.Compressed;
        Central.RelativeOffset = C.Offset;
        Central.FileName = "a";
        // An unrelated field, there to show that adding and removing the Zip64 field leaves its
        // neighbours alone.
        Central.ExtraField = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9);
        TMemoryStream Stream;
        Central.WriteRecord(Stream);
        // 46 fixed bytes, the name and the 9-byte field, then 4 bytes of header and the values if
        // Zip64 is needed. With all three values large that is 56 + 28 = 84.
        EXPECT_EQ(Stream.Size(), 46 + 1 + 9 + (C.CentralField ? 4 + C.CentralField : 0));
        // Writing left the position at the end, so the stream is rewound before it is read.
        Stream.SetPosition(0);
        TAbZipDirectoryFileHeader Read;
        Read.ReadRecord(Stream);
        EXPECT_EQ(Read.VersionNeededToExtract, C.CentralField ? 45 : 20);
        // ReadRecord alone leaves the markers in place; this call puts in the true values and
        // returns whether there was a field to apply.
        EXPECT_EQ(ApplyZip64Field(Read), C.CentralField != 0);
        EXPECT_EQ(Read.UncompressedSize, C.Uncompressed);
        EXPECT_EQ(Read.CompressedSize, C.Compressed);
        EXPECT_EQ(Read.RelativeOffset, C.Offset);
        // Once applied, the Zip64 field is gone from the extra data and only the unrelated one is
        // left.
        EXPECT_EQ(Read.ExtraField, Central.ExtraField);

        TAbZipLocalFileHeader Local;
        Local.UncompressedSize = C.Uncompressed;
        Local.CompressedSize = C.Compressed;
        Local.FileName = "a";
        TMemoryStream LocalStream;
        Local.WriteRecord(LocalStream);
        // One large size is enough to put both into the local field: 4 + 8 + 8 = 20 bytes. A local
        // header has no offset, so the case with only a large offset stays at 31 bytes.
        const bool LocalZip64 = C.Uncompressed >= Marker || C.Compressed >= Marker;
        EXPECT_EQ(LocalStream.Size(), 30 + 1 + (LocalZip64 ? 20 : 0));
        LocalStream.SetPosition(0);
        TAbZipLocalFileHeader LocalRead;
        LocalRead.ReadRecord(LocalStream);
        ApplyZip64Field(LocalRead);
        EXPECT_EQ(LocalRead.UncompressedSize, C.Uncompressed);
        EXPECT_EQ(LocalRead.CompressedSize, C.Compressed);
    }
}

} // namespace

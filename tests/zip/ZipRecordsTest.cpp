// The zip records byte for byte: layouts written, round trips, a wrong
// signature and records cut short by the end of the stream.
#include "zip/ZipRecords.h"

#include "archive/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string Bytes(TMemoryStream& Stream) {
    return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

TMemoryStream StreamOf(const std::string& Data) {
    TMemoryStream Stream;
    Stream.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
    Stream.SetPosition(0);
    return Stream;
}

TEST(ZipRecords, LocalHeaderLayout) {
    TAbZipLocalFileHeader Header;
    Header.VersionNeededToExtract = 20;
    Header.CompressionMethod = 8;
    Header.LastModFileTime = 0x6B2A;
    Header.LastModFileDate = 0x5A8F;
    Header.CRC32 = 0x12345678;
    Header.CompressedSize = 100;
    Header.UncompressedSize = 300;
    Header.FileName = "vorn_bd.save";
    TMemoryStream Out;
    Header.WriteRecord(Out);
    const std::string Expected =
        std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\x2A\x6B\x8F\x5A"
                    "\x78\x56\x34\x12\x64\x00\x00\x00\x2C\x01\x00\x00\x0C\x00\x00\x00",
                    30) +
        "vorn_bd.save";
    EXPECT_EQ(Bytes(Out), Expected);
}

TEST(ZipRecords, CentralRecordRoundTripKeepsEveryField) {
    TAbZipDirectoryFileHeader Header;
    Header.VersionMadeBy = 0x0314;
    Header.VersionNeededToExtract = 20;
    Header.GeneralPurposeBitFlag = 0x0809;
    Header.CompressionMethod = 8;
    Header.LastModFileTime = 1;
    Header.LastModFileDate = 2;
    Header.CRC32 = 0xDEADBEEF;
    Header.CompressedSize = 7;
    Header.UncompressedSize = 9;
    Header.DiskNumberStart = 3;
    Header.InternalFileAttributes = 1;
    Header.ExternalFileAttributes = 0x81A40000;
    Header.RelativeOffset = 0x01020304;
    Header.FileName = "dir/a.txt";
    Header.ExtraField = std::string("UT\x05\x00\x03\x00\x00\x00\x00", 9);
    Header.FileComment = "note";
    TMemoryStream Out;
    Header.WriteRecord(Out);
    EXPECT_EQ(Out.Size(), 46 + 9 + 9 + 4);

    Out.SetPosition(0);
    TAbZipDirectoryFileHeader Back;
    Back.ReadRecord(Out);
    EXPECT_EQ(Out.Position(), Out.Size());
    TMemoryStream Again;
    Back.WriteRecord(Again);
    EXPECT_EQ(Bytes(Again), Bytes(Out));
    EXPECT_EQ(Back.ExtraField.size(), 9u);
    EXPECT_EQ(Back.RelativeOffset, 0x01020304);
    EXPECT_TRUE(Back.IsEncrypted());
}

TEST(ZipRecords, EmptyRecordsHaveTheirFixedSizes) {
    TMemoryStream Central, End, Descriptor;
    TAbZipDirectoryFileHeader().WriteRecord(Central);
    TAbZipDirectoryFileFooter().WriteRecord(End);
    TAbZipDataDescriptor{0x11223344, 5, 6}.WriteRecord(Descriptor);
    EXPECT_EQ(Central.Size(), 46);
    EXPECT_EQ(Bytes(End), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(Bytes(Descriptor), std::string("\x44\x33\x22\x11\x05\0\0\0\x06\0\0\0", 12));

    Central.SetPosition(0);
    TAbZipDirectoryFileHeader Back;
    Back.ReadRecord(Central);
    EXPECT_TRUE(Back.FileName.empty());
    EXPECT_TRUE(Back.ExtraField.empty());
    EXPECT_TRUE(Back.FileComment.empty());
}

TEST(ZipRecords, WrongSignatureIsReadWholeThenRejected) {
    TAbZipLocalFileHeader Local;
    Local.FileName = "abc";
    Local.ExtraField = "xy";
    TMemoryStream Out;
    Local.WriteRecord(Out);
    // A local header read as a central record: 46 fixed bytes, then the parts
    // its (misplaced) length fields announce.
    const std::string Padded = Bytes(Out) + std::string(60, '\0');
    TMemoryStream In = StreamOf(Padded);
    TAbZipDirectoryFileHeader Central;
    EXPECT_THROW(Central.ReadRecord(In), EAbZipInvalid);
    EXPECT_EQ(Central.Signature, AbZipLocalFileHeaderSignature);
    EXPECT_GE(In.Position(), 46);
}

TEST(ZipRecords, RecordCutShortIsInvalidButTheArchiveCommentKeepsWhatIsThere) {
    TAbZipLocalFileHeader Local;
    Local.FileName = "name.txt";
    TAbZipDirectoryFileHeader Central;
    Central.FileName = "name.txt";
    Central.FileComment = "c";
    TAbZipDirectoryFileFooter Footer;
    Footer.ZipfileComment = "comment";
    struct Case {
        const char* What;
        std::function<void(TMemoryStream&)> Write;
        std::function<void(TMemoryStream&)> Read;
    };
    const Case Cases[] = {
        {"local", [&](TMemoryStream& S) { Local.WriteRecord(S); },
         [](TMemoryStream& S) { TAbZipLocalFileHeader().ReadRecord(S); }},
        {"central", [&](TMemoryStream& S) { Central.WriteRecord(S); },
         [](TMemoryStream& S) { TAbZipDirectoryFileHeader().ReadRecord(S); }},
        {"end", [&](TMemoryStream& S) { Footer.WriteRecord(S); },
         [](TMemoryStream& S) { TAbZipDirectoryFileFooter().ReadRecord(S); }},
    };
    for (const Case& C : Cases) {
        TMemoryStream Whole;
        C.Write(Whole);
        const std::string Full = Bytes(Whole);
        for (size_t Cut : {size_t{0}, size_t{3}, size_t{21}, Full.size() - 1}) {
            TMemoryStream Short = StreamOf(Full.substr(0, Cut));
            if (std::string(C.What) != "end" || Cut < AbZipEndCentralDirectorySize) {
                EXPECT_THROW(C.Read(Short), EAbZipInvalid) << C.What << " cut at " << Cut;
                continue;
            }
            // The archive comment ends the file: what is there of it is kept.
            TAbZipDirectoryFileFooter CutShort;
            EXPECT_NO_THROW(CutShort.ReadRecord(Short));
            EXPECT_EQ(CutShort.ZipfileComment,
                      Footer.ZipfileComment.substr(0, Cut - AbZipEndCentralDirectorySize));
        }
        TMemoryStream Complete = StreamOf(Full);
        EXPECT_NO_THROW(C.Read(Complete)) << C.What;
    }
}

TEST(ZipRecords, DerivedValuesOfImplodedItems) {
    TAbZipLocalFileHeader Header;
    Header.CompressionMethod = 6;
    Header.GeneralPurposeBitFlag = 0x0006;
    EXPECT_EQ(Header.DictionarySize(), 8192);
    EXPECT_EQ(Header.ShannonFanoTreeCount(), 3);
    Header.GeneralPurposeBitFlag = 0;
    EXPECT_EQ(Header.DictionarySize(), 4096);
    EXPECT_EQ(Header.ShannonFanoTreeCount(), 2);
    Header.CompressionMethod = 8;
    Header.GeneralPurposeBitFlag = 0x0006;
    EXPECT_EQ(Header.DictionarySize(), 0);
    EXPECT_EQ(Header.ShannonFanoTreeCount(), 0);
}

TEST(ZipRecords, PartLongerThanALengthFieldIsRefused) {
    TAbZipDirectoryFileFooter Footer;
    Footer.ZipfileComment.assign(65536, 'x');
    TMemoryStream Out;
    EXPECT_THROW(Footer.WriteRecord(Out), EAbException);
    EXPECT_EQ(Out.Size(), 0);
}

} // namespace

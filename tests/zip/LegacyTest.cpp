// The legacy decoders on real archives made by other programs, and on small
// hand-made streams for the paths those archives do not reach (code-size growth,
// partial clearing, every reduce factor, corrupt tables).
#include "SharedFixtures.h"

#include "archive/Crc32.h"
#include "archive/Errors.h"
#include "deflate/ZDecoder.h"
#include "deflate/ZipCrypt.h"
#include "zip/UnzipHelper.h"
#include "zip/UnzipOutput.h"
#include "zip/ZipRecords.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SharedFixtures::kLegacy;

// Binary mode keeps line ends and zero bytes as they are. A file that cannot be opened gives an
// empty string and no error, so callers have to check what they got.
std::string ReadFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// The register starts as all ones and is inverted at the end, which is the form zip headers hold
// and Execute returns. Empty data gives 0.
uint32_t CrcOf(const std::string& Data) {
    uint32_t Crc = 0xFFFFFFFFu;
    Crc32Update(Crc, Data.data(), static_cast<int32_t>(Data.size()));
    return ~Crc;
}

// Output and checksum are kept apart so that a test can check both: the bytes may be right while
// the CRC returned by Execute is not.
struct TDecoded {
    std::string Bytes;
    uint32_t Crc;
};

// An aggregate, so that tests can write {Method, Data, Size} and leave the rest at 4K and two
// trees. The tests set the last two fields just for method 6, whose streams depend on them.
struct TLegacyItem {
    uint8_t Method;
    std::string Data;
    // This is the limit at which decoding stops, not merely a hint: data for "abcd" with a size of
    // 2 decodes to "ab".
    int32_t UncompressedSize;
    TAbZipDictionarySize Dictionary = ds4K;
    uint8_t Trees = 2;
};

// Runs one raw method stream, without zip headers or encryption, through the helper from memory to
// memory. Exceptions of Execute pass through, which the tests for rejected input rely on.
TDecoded Decode(const TLegacyItem& Item) {
    TMemoryStream Archive, Out;
    Archive.WriteBuffer(Item.Data.data(), static_cast<int32_t>(Item.Data.size()));
    // Writing leaves the position at the end of the stream; without going back to the start the
    // helper would find nothing to read.
    Archive.SetPosition(0);
    TAbUnzipHelper Helper(Archive, Out, nullptr);
    Helper.SetCompressionMethod(Item.Method);
    Helper.SetCompressedSize(static_cast<int32_t>(Item.Data.size()));
    Helper.SetUnCompressedSize(Item.UncompressedSize);
    Helper.SetDictionarySize(Item.Dictionary);
    Helper.SetShannonFanoTreeCount(Item.Trees);
    const uint32_t Crc = Helper.Execute();
    return {std::string(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size())), Crc};
}

// Bits packed least significant first, as the legacy methods read them.
class TBitWriter {
public:
    TBitWriter& Put(uint32_t Value, int Bits) {
        // Put(6, 3) writes the bits 0, 1, 1. Bits of Value above the given count are dropped.
        // Put('a', 9) fills a byte 0x61 and puts one zero bit into the next.
        for (int I = 0; I < Bits; ++I) PutBit((Value >> I) & 1);
        return *this;
    }
    // Shannon-Fano codes go out most significant bit first.
    TBitWriter& PutReversed(uint32_t Value, int Bits) {
        // PutReversed(6, 3) writes 1, 1, 0, where Put(6, 3) writes 0, 1, 1.
        for (int I = Bits - 1; I >= 0; --I) PutBit((Value >> I) & 1);
        return *this;
    }
    TBitWriter& PutBytes(const std::string& Text) {
        // The bytes are not aligned: after a one-bit flag each of them straddles two bytes of the
        // output.
        for (const char C : Text) Put(static_cast<uint8_t>(C), 8);
        return *this;
    }
    // Unused high bits of the last byte are zero, so nine bits give two bytes. The writer itself
    // is unchanged and can take more bits.
    std::string Finish() const { return Bytes; }

private:
    void PutBit(uint32_t Bit) {
        // A zero byte is started whenever the count is a multiple of 8, the very first bit
        // included, so the line below always has a last byte to set its bit in.
        if (Count % 8 == 0) Bytes.push_back('\0');
        Bytes.back() = static_cast<char>(Bytes.back() | (Bit << (Count % 8)));
        ++Count;
    }
    std::string Bytes;
    int Count = 0;
};

TEST(LegacyFixtures, EveryItemDecodesToItsBytesAndCrc) {
    if (!SharedFixtures::HaveLegacy()) GTEST_SKIP() << SharedFixtures::Missing();
    const std::string First = ReadFile(kLegacy + "first.txt");
    // An empty First would read as "only the CRC is known" in the cases below and silently skip
    // the byte comparison, so a missing or altered file has to stop the test here.
    ASSERT_EQ(First.size(), 1092u);
    struct TCase {
        const char* Archive;
        // One CRC per item, in the order the items lie in the archive. The number of entries
        // decides how many local headers are read.
        std::vector<uint32_t> Crcs;
        std::string Expected; // empty: only the CRC is known
    };
    const TCase Cases[] = {
        {"shrink.zip", {0x22957a6e}, First},
        {"reduce.zip", {0x22957a6e}, First},
        {"implode.zip", {0x22957a6e}, First},
        {"implode_ibin.zip", {0x8314ddd9}, ""},
        {"implode_validate.zip", {0xcc881138, 0x75f2f92a, 0x5bd51ac6}, ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Archive);
        TFileStream Archive(kLegacy + Case.Archive, fmOpenRead);
        for (const uint32_t ExpectedCrc : Case.Crcs) {
            TAbZipLocalFileHeader Header;
            Header.ReadRecord(Archive);
            // The archive is walked by its local headers alone, without the central directory.
            // After ReadRecord the stream stands at the item's data, and the helper reads from
            // there.
            const int64_t DataStart = Archive.Position();
            TMemoryStream Out;
            TAbUnzipHelper Helper(Archive, Out, nullptr);
            Helper.SetCompressionMethod(static_cast<uint8_t>(Header.CompressionMethod));
            Helper.SetCompressedSize(static_cast<int32_t>(Header.CompressedSize));
            Helper.SetUnCompressedSize(static_cast<int32_t>(Header.UncompressedSize));
            // The header gives the size in bytes and the helper wants the enumeration. Any value
            // other than 8192 becomes ds4K.
            Helper.SetDictionarySize(Header.DictionarySize() == 8192 ? ds8K : ds4K);
            Helper.SetShannonFanoTreeCount(Header.ShannonFanoTreeCount());
            EXPECT_EQ(Helper.Execute(), ExpectedCrc);
            EXPECT_EQ(Out.Size(), static_cast<int32_t>(Header.UncompressedSize));
            if (!Case.Expected.empty()) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out.Memory()), Out.Size()),
                          Case.Expected);
            }
            // The next local header follows the compressed data. Its place is computed from the
            // header, so the walk does not depend on where decoding left the stream.
            Archive.SetPosition(DataStart + static_cast<int32_t>(Header.CompressedSize));
        }
    }
}

TEST(LegacyHelper, RejectsMethodsItCannotDecode) {
    // The decoding tests in this file use methods 1 to 6; these numbers lie on either side of that
    // range and must be refused.
    for (const uint8_t Method : {0, 7, 8, 9, 10})
        EXPECT_THROW(Decode({Method, "abc", 3}), EAbZipInvalidMethod);
}

TEST(LegacyHelper, TruncatedArchiveStreamIsAReadError) {
    TMemoryStream Archive, Out;
    // The two bytes hold one complete nine-bit code for 'a', while 100 bytes are declared. The
    // length is passed explicitly because the data contains a zero byte.
    Archive.WriteBuffer("\x61\x00", 2);
    Archive.SetPosition(0);
    TAbUnzipHelper Helper(Archive, Out, nullptr);
    Helper.SetCompressionMethod(1);
    Helper.SetCompressedSize(100);
    Helper.SetUnCompressedSize(100);
    EXPECT_THROW(Helper.Execute(), EAbReadError);
}

// Encrypted data is decrypted one input chunk at a time: 10000 plain bytes
// reduced without follower sets take 11250 bytes, three chunks.
TEST(LegacyHelper, DecryptsEncryptedInput) {
    std::string Plain;
    // The bytes stay within 'a' to 'z', so none is 144, which would start an escape in a reduced
    // stream.
    for (int I = 0; I < 10000; ++I) Plain.push_back(static_cast<char>('a' + (I * I) % 26));
    std::string Data;
    {
        TBitWriter Writer;
        // 256 counts of six bits are 1536 bits, or 192 bytes. With all sets empty a plain byte
        // takes just its eight bits, so Data is 192 + 10000 = 10192 bytes long.
        for (int I = 0; I < 256; ++I) Writer.Put(0, 6);
        Data = Writer.PutBytes(Plain).Finish();
    }
    const uint32_t Verifier = CrcOf(Plain);
    // A fixed header, so that the wrong password surely fails its check byte.
    TAbZipKeys Keys;
    Keys.Init("secret");
    std::string Encrypted = "0123456789";
    // The encryption header has 12 bytes: the ten fixed ones above, then bits 16 to 23 and 24 to
    // 31 of the CRC. The last byte is the one a password is checked against.
    Encrypted.push_back(static_cast<char>(Verifier >> 16));
    Encrypted.push_back(static_cast<char>(Verifier >> 24));
    Encrypted += Data;
    // Header and data are encrypted in one run, because the keys change with every byte and the
    // data continues from the state the header leaves behind.
    Keys.Encrypt(reinterpret_cast<uint8_t*>(Encrypted.data()), static_cast<int32_t>(Encrypted.size()));

    for (const char* Password : {"secret", "wrong"}) {
        SCOPED_TRACE(Password);
        TMemoryStream Archive, Out;
        Archive.WriteBuffer(Encrypted.data(), static_cast<int32_t>(Encrypted.size()));
        Archive.SetPosition(0);
        TAbZDecoder Decoder(Password, Archive, Verifier, true);
        Decoder.SetRetries(1);
        TAbUnzipHelper Helper(Archive, Out, &Decoder);
        Helper.SetCompressionMethod(2);
        // The compressed size of an encrypted item includes its 12 header bytes: 12 + 10192 =
        // 10204.
        Helper.SetCompressedSize(static_cast<int32_t>(Encrypted.size()));
        Helper.SetUnCompressedSize(static_cast<int32_t>(Plain.size()));
        if (std::string(Password) == "wrong") {
            // The decoder is built outside this check, so the wrong password must be refused by
            // Execute and not by the constructor.
            EXPECT_THROW(Helper.Execute(), EAbZipInvalidPassword);
        } else {
            EXPECT_EQ(Helper.Execute(), Verifier);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out.Memory()), Out.Size()), Plain);
        }
    }
}

// Progress is reported per flushed output buffer of 32768 bytes.
TEST(LegacyHelper, ReportsProgressAndStopsOnAbort) {
    const std::string Plain(70000, 'p');
    TBitWriter Writer;
    for (int I = 0; I < 256; ++I) Writer.Put(0, 6);
    const std::string Data = Writer.PutBytes(Plain).Finish();
    for (const bool AbortAtFirst : {false, true}) {
        SCOPED_TRACE(AbortAtFirst);
        TMemoryStream Archive, Out;
        Archive.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
        Archive.SetPosition(0);
        TAbUnzipHelper Helper(Archive, Out, nullptr);
        Helper.SetCompressionMethod(2);
        Helper.SetCompressedSize(static_cast<int32_t>(Data.size()));
        Helper.SetUnCompressedSize(static_cast<int32_t>(Plain.size()));
        std::vector<int> Reported;
        Helper.SetOnProgress([&](uint8_t Percent, bool& Abort) {
            Reported.push_back(Percent);
            Abort = AbortAtFirst;
        });
        if (AbortAtFirst) {
            EXPECT_THROW(Helper.Execute(), EAbUserAbort);
            EXPECT_EQ(Reported, std::vector<int>({46}));
            // The first buffer is written before progress is reported, so its 32768 bytes are
            // already in the target when the abort throws.
            EXPECT_EQ(Out.Size(), 32768);
        } else {
            EXPECT_EQ(Helper.Execute(), CrcOf(Plain));
            // Flushes come at 32768, 65536 and 70000 bytes. The percentages are rounded down: 46.8
            // gives 46, 93.6 gives 93, and the last partial buffer gives 100.
            EXPECT_EQ(Reported, std::vector<int>({46, 93, 100}));
        }
    }
}

// Shrunk streams: codes of CodeSize bits, 256 followed by a control value.
TEST(Unshrink, HandMadeStreams) {
    struct TCase {
        const char* Name;
        std::string Data;
        std::string Expected;
    };
    TBitWriter Growth;
    Growth.Put('a', 9);
    // Both the 256 and the control value 1 are still written in the old size; the new size holds
    // from the next code on. The four rounds lead from 9 to 13 bits, so 'b' is the first code
    // written with 13.
    for (int Size = 9; Size < 13; ++Size) Growth.Put(256, Size).Put(1, Size);
    Growth.Put('b', 13).Put(256, 13).Put(1, 13).Put('c', 13); // no growth past 13 bits

    // Codes are assigned from 257 up, one after each code read but the first. In the third case
    // 'b' defines 257 as "ab" and reading 257 defines 258 as "ba", which gives a, b, ab, ba. In
    // the second case 257 is read before it is defined, so it means the previous string plus its
    // own first character: "aa".
    const TCase Cases[] = {
        {"one code, then end of data", TBitWriter().Put('x', 9).Finish(), "x"},
        {"code equal to the next free code", TBitWriter().Put('a', 9).Put(257, 9).Finish(), "aaa"},
        {"codes defined along the way", TBitWriter().Put('a', 9).Put('b', 9).Put(257, 9).Put(258, 9).Finish(),
         "ababba"},
        {"code size grows to 13 bits and stops there", Growth.Finish(), "abc"},
        // 257 "ab" is the prefix of 259 "abc", so it survives the clearing;
        // the leaves 258 "ba" and 259 are freed and 258 is reused for "cd".
        {"partial clear frees the leaves only",
         TBitWriter()
             .Put('a', 9)
             .Put('b', 9)
             .Put(257, 9)
             .Put('c', 9)
             .Put(256, 9)
             .Put(2, 9)
             .Put('d', 9)
             .Put(258, 9)
             .Put(257, 9)
             .Finish(),
         "ababcdcdab"},
        // 300 is undefined: decoded like the next free code, then its chain
        // loops on itself; decoding stops instead of running off the stack.
        {"self-referring chain stops decoding", TBitWriter().Put('a', 9).Put(300, 9).Put(300, 9).Finish(),
         "aaa"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The expected length is also the declared size, so the zero bits that pad the last byte
        // are not decoded as a further code.
        const TDecoded Result = Decode({1, Case.Data, static_cast<int32_t>(Case.Expected.size())});
        EXPECT_EQ(Result.Bytes, Case.Expected);
        EXPECT_EQ(Result.Crc, CrcOf(Case.Expected));
    }
}

// Reduced streams: 256 follower-set counts (255 down to 0), then the bytes.
// Without follower sets every byte is a flag bit 1 and eight bits.
class TReduceWriter : public TBitWriter {
public:
    TReduceWriter() {
        // These 192 bytes declare every follower set empty, so what a test adds afterwards is read
        // as plain bytes of eight bits.
        for (int I = 0; I < 256; ++I) Put(0, 6);
    }
    // Takes numbers, so that the escape byte 144 and its parameters can be written as such.
    // PutBytes returns the base class, so Bytes cannot follow it in one chain.
    TReduceWriter& Bytes(std::initializer_list<int> Values) {
        for (const int Value : Values) Put(static_cast<uint32_t>(Value), 8);
        return *this;
    }
};

TEST(Unreduce, BackReferencesForEachFactor) {
    std::string Prefix;
    // The values run from 'A' (65) to at most 65 + 22 + 2 = 89, so the prefix never contains the
    // escape byte 144.
    for (int I = 0; I < 600; ++I) Prefix.push_back(static_cast<char>('A' + I % 23 + (I / 23) % 3));
    struct TCase {
        int Factor;
        int Length;
        int Distance;
    };
    // Lengths at the factor's mask + 3 need the extra length byte.
    const TCase Cases[] = {{1, 5, 300},          {1, 127 + 3 + 40, 512}, {2, 63 + 3, 1},   {2, 4, 700},
                           {3, 31 + 3 + 255, 9}, {3, 20, 600},           {4, 15 + 3, 600}, {4, 4, 2}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "factor " << Case.Factor << " length " << Case.Length
                                        << " distance " << Case.Distance);
        // The byte after 144 has the length in its low 8 - Factor bits and the high part of the
        // distance above them. The mask is 127 for factor 1 and 15 for factor 4.
        const int Mask = 0xFF >> Case.Factor;
        const int Len = Case.Length - 3;
        const int Distance = Case.Distance - 1;
        TReduceWriter Writer;
        Writer.PutBytes(Prefix);
        // Factor 1, length 170 and distance 512 give Len 167 and Distance 511, so V is 128 | 127 =
        // 255, followed by the extra byte 40 and the low distance byte 255. V must not be 0, which
        // would mean a literal 144; a case with length 3 and a distance up to 256 would produce
        // that.
        const int V = ((Distance >> 8) << (8 - Case.Factor)) | std::min(Len, Mask);
        Writer.Bytes({144, V});
        // The extra byte is also needed when it is 0: factor 2 with length 66 gives Len 63, equal
        // to the mask, and then 63 - 63 = 0.
        if (Len >= Mask) Writer.Bytes({Len - Mask});
        Writer.Bytes({Distance & 0xFF});

        std::string Expected = Prefix;
        for (int I = 0; I < Case.Length; ++I) {
            // Computed anew for each byte, since a match may overlap its own output: distance 1
            // repeats the last byte. Distance 700 after 600 bytes starts at -100, and places
            // before the start count as zero.
            const int From = static_cast<int>(Expected.size()) - Case.Distance;
            Expected.push_back(From < 0 ? '\0' : Expected[From]);
        }
        // Factors 1 to 4 are the zip methods 2 to 5.
        const TDecoded Result = Decode(
            {static_cast<uint8_t>(Case.Factor + 1), Writer.Finish(), static_cast<int32_t>(Expected.size())});
        EXPECT_EQ(Result.Bytes, Expected);
        EXPECT_EQ(Result.Crc, CrcOf(Expected));
    }
}

TEST(Unreduce, EscapesAndEdges) {
    struct TCase {
        const char* Name;
        std::string Data;
        std::string Expected;
    };
    // With factor 4, the bytes 144, 1, 4 mean length 1 + 3 = 4 and distance 4 + 1 = 5. After a
    // single 'x' all four source places lie before the start. The literal "a\x90" ends before the
    // b, which would otherwise be read as another hex digit.
    const TCase Cases[] = {
        {"DLE 0 is a literal 144", TReduceWriter().Bytes({'a', 144, 0, 'b'}).Finish(),
         "a\x90"
         "b"},
        {"distance before the start reads zeros", TReduceWriter().Bytes({'x', 144, 1, 4}).Finish(),
         std::string("x\0\0\0\0", 5)},
        {"output stops at the expected size", TReduceWriter().Bytes({'a', 'b', 'c', 'd'}).Finish(), "ab"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Decode({5, Case.Data, static_cast<int32_t>(Case.Expected.size())}).Bytes, Case.Expected);
    }
}

TEST(Unreduce, FollowerSetsOfEverySize) {
    for (const int Count : {1, 2, 3, 5, 8, 9, 17, 32}) {
        SCOPED_TRACE(Count);
        // Byte 'P' has Count followers 'a', 'b', ...; every other set is empty.
        TBitWriter Writer;
        for (int Preceding = 255; Preceding >= 0; --Preceding) {
            const int Size = Preceding == 'P' ? Count : 0;
            // A set is its six-bit size directly followed by its members, and the sets run from
            // byte 255 down to byte 0.
            Writer.Put(static_cast<uint32_t>(Size), 6);
            for (int I = 0; I < Size; ++I) Writer.Put(static_cast<uint32_t>('a' + I), 8);
        }
        // The index of a follower takes the fewest bits that can count the set, but at least one:
        // 1 bit for 1 or 2 followers, 2 for 3, 3 for 5 or 8, 4 for 9, and 5 for 17 or 32.
        int Bits = 1;
        while ((1 << Bits) < Count) ++Bits;
        Writer.Put('P', 8);                                           // set of byte 0 is empty
        // A flag bit 0 says that an index into the set of 'P' follows. With three followers the
        // index 2 is written in two bits and means 'c', which makes the expected output "PcPQ".
        Writer.Put(0, 1).Put(static_cast<uint32_t>(Count - 1), Bits); // last follower
        Writer.Put('P', 8);                                           // set of that follower is empty
        Writer.Put(1, 1).Put('Q', 8);                                 // flag 1: a plain byte despite the set
        const std::string Expected = std::string("P") + static_cast<char>('a' + Count - 1) + "PQ";
        EXPECT_EQ(Decode({2, Writer.Finish(), 4}).Bytes, Expected);
    }
}

TEST(Unreduce, OversizedFollowerSetEndsDecoding) {
    TBitWriter Writer;
    // The six bits could hold up to 63, but 32 is the most a set may have. The first set already
    // breaks that limit, so decoding ends without output and without an exception.
    Writer.Put(33, 6);
    for (int I = 0; I < 40; ++I) Writer.Put('z', 8);
    const TDecoded Result = Decode({3, Writer.Finish(), 10});
    EXPECT_TRUE(Result.Bytes.empty());
}

// Imploded streams with uniform trees: a table of Count values all of Bits
// bits, so value v has the canonical code Count - 1 - v.
void PutUniformTree(TBitWriter& Writer, int Count, int Bits) {
    // The first byte is the number of run bytes less one. In a run byte the high four bits are the
    // number of values less one, the low four their code length less one. 64 values of 6 bits give
    // 3 and then four times 0xF5. Count must be a multiple of 16, and equal to 2 to the power of
    // Bits for a complete code.
    Writer.Put(static_cast<uint32_t>(Count / 16 - 1), 8);
    for (int I = 0; I < Count / 16; ++I) Writer.Put(0xF0u | static_cast<uint32_t>(Bits - 1), 8);
}

TEST(Explode, MatchesForEachDictionaryAndTreeCount) {
    std::string Prefix;
    for (int I = 0; I < 300; ++I) Prefix.push_back(static_cast<char>('a' + (I * 7) % 26));
    struct TCase {
        bool BigDictionary;
        bool LiteralTree;
        int Distance;
        int LengthValue; // 63 takes an extra byte
        int Extra;
    };
    const TCase Cases[] = {{false, false, 100, 5, 0},
                           {true, false, 200, 63, 17},
                           {false, true, 1, 63, 0},
                           {true, true, 130, 0, 0}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.BigDictionary << Case.LiteralTree << " " << Case.Distance);
        // The low bits of a distance are stored plainly, seven of them with the 8K dictionary and
        // six with 4K; the rest goes through the distance tree.
        const int LowBits = Case.BigDictionary ? 7 : 6;
        TBitWriter Writer;
        // The trees come in a fixed order: literals if present, then lengths, then distances.
        if (Case.LiteralTree) PutUniformTree(Writer, 256, 8);
        PutUniformTree(Writer, 64, 6);
        PutUniformTree(Writer, 64, 6);
        for (const char C : Prefix) {
            // A flag bit 1 announces a literal, 0 a match. With a literal tree 'a' (97) is written
            // as its code 255 - 97 = 158, otherwise as eight plain bits.
            Writer.Put(1, 1);
            if (Case.LiteralTree)
                Writer.PutReversed(255 - static_cast<uint8_t>(C), 8);
            else
                Writer.Put(static_cast<uint8_t>(C), 8);
        }
        // Distances are stored less one. Distance 200 with 8K gives 199: low bits 71, high part 1,
        // whose code is 63 - 1 = 62.
        const int Distance = Case.Distance - 1;
        Writer.Put(0, 1).Put(static_cast<uint32_t>(Distance & ((1 << LowBits) - 1)), LowBits);
        Writer.PutReversed(static_cast<uint32_t>(63 - (Distance >> LowBits)), 6);
        Writer.PutReversed(static_cast<uint32_t>(63 - Case.LengthValue), 6);
        // The value 63 is followed by an extra byte even if that adds nothing, as in the third
        // case.
        if (Case.LengthValue == 63) Writer.Put(static_cast<uint32_t>(Case.Extra), 8);

        // The shortest match is 3 bytes with a literal tree and 2 without. The second case gives
        // 63 + 17 + 2 = 82.
        const int Length = Case.LengthValue + Case.Extra + (Case.LiteralTree ? 3 : 2);
        std::string Expected = Prefix;
        for (int I = 0; I < Length; ++I) Expected.push_back(Expected[Expected.size() - Case.Distance]);
        const TDecoded Result =
            Decode({6, Writer.Finish(), static_cast<int32_t>(Expected.size()),
                    Case.BigDictionary ? ds8K : ds4K, static_cast<uint8_t>(Case.LiteralTree ? 3 : 2)});
        EXPECT_EQ(Result.Bytes, Expected);
        EXPECT_EQ(Result.Crc, CrcOf(Expected));
    }
}

TEST(Explode, CorruptTreesAndReferences) {
    // A length tree listing 80 values cannot be held: nothing is decoded.
    TBitWriter Oversized;
    // The 4 announces five run bytes, each for 16 values of 6 bits, which makes 80. The rest of
    // the stream is valid, so a decoder that went on could still deliver the 'a'.
    Oversized.Put(4, 8);
    for (int I = 0; I < 5; ++I) Oversized.Put(0xF5, 8);
    PutUniformTree(Oversized, 64, 6);
    Oversized.Put(1, 1).Put('a', 8);
    EXPECT_TRUE(Decode({6, Oversized.Finish(), 1}).Bytes.empty());

    // A match reaching before the start of the output gives zero bytes.
    TBitWriter Early;
    PutUniformTree(Early, 64, 6);
    PutUniformTree(Early, 64, 6);
    // After the literal 'a' comes a match with distance (0 * 64 + 9) + 1 = 10 and length 1 + 2 =
    // 3. All three bytes would come from before the start, so zeros follow the 'a'.
    Early.Put(1, 1).Put('a', 8).Put(0, 1).Put(9, 6).PutReversed(63, 6).PutReversed(63 - 1, 6);
    EXPECT_EQ(Decode({6, Early.Finish(), 4}).Bytes, std::string("a\0\0\0", 4));
}

} // namespace

namespace {

// A last match may reach past the item's size; nothing past it is written.
TEST(UnzipOutput, NeverGrowsPastTheExpectedSize) {
    TMemoryStream Target;
    TAbUnzipOutput Output(Target, 10);
    for (const char C : std::string("abcd")) Output.PutOutputByte(static_cast<uint8_t>(C));
    // Distance 4, length 20: the four bytes repeat, but just six more fit into the limit of 10.
    // The 'z' after them must be dropped as well.
    Output.CopyMatch(4, 20);
    Output.PutOutputByte('z');
    // Output is collected in a buffer, and ten bytes do not fill it, so the target is complete
    // only after the flush.
    Output.FlushOutput();
    EXPECT_TRUE(Output.Full());
    EXPECT_EQ(Output.Produced(), 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Target.Memory()), static_cast<size_t>(Target.Size())),
              "abcdabcdab");
}

} // namespace

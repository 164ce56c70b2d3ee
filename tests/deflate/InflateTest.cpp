// Inflate on streams built bit by bit: block kinds, the 64 KiB-window
// extensions, the part limit, test-only mode, counts and source position,
// progress, and every kind of corrupt input named in its error.
#include "InflateHelpers.h"

#include "PeerArchive.h"
#include "deflate/DeflateExceptions.h"
#include "deflate/HuffmanTree.h"
#include "deflate/OutBitStream.h"
#include "platform/HostPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace inflate_test;

namespace {

// Writes a stream field by field; Huffman codes are given most significant bit first.
class StreamBuilder {
public:
    StreamBuilder() : FBits(std::make_unique<TAbDfOutBitStream>(FStream)) {}

    // Appends the low Count bits of Value, lowest bit first, in pieces of at most 16 bits with the
    // low piece first. A Count of 0 writes nothing. Returning the builder lets a test spell a
    // stream as one chain.
    StreamBuilder& Put(uint32_t Value, int Count) {
        for (; Count > 16; Count -= 16, Value >>= 16) FBits->WriteBits(Value & 0xFFFF, 16);
        if (Count > 0) FBits->WriteBits(Value, Count);
        return *this;
    }
    // Reverses the code because Put sends the lowest bit first. Code(1, 2) means the bits 0 then
    // 1, so it becomes Put(2, 2).
    StreamBuilder& Code(uint32_t Code, int Length) {
        uint32_t Reversed = 0;
        for (int I = 0; I < Length; ++I) Reversed |= ((Code >> I) & 1) << (Length - 1 - I);
        return Put(Reversed, Length);
    }
    // Tree entries already hold the code reversed, so this goes through Put; Code would reverse it
    // a second time. The tree must have been built for encoding, and the symbol must have a code.
    StreamBuilder& Symbol(const TAbDfDecodeHuffmanTree& Tree, int32_t Symbol) {
        const uint32_t Entry = Tree.Encode(Symbol);
        return Put(EntryCode(Entry), EntryCodeLength(Entry));
    }
    // The final flag takes one bit and the type two: 0 is stored, 1 fixed, 2 dynamic, and 3 is
    // invalid.
    StreamBuilder& Header(bool Final, int Type) { return Put(Final ? 1 : 0, 1).Put(Type, 2); }
    StreamBuilder& Stored(bool Final, const Bytes& Data) {
        Header(Final, 0);
        // The length fields of a stored block start on a byte boundary, so the rest of the
        // header's byte is padded.
        FBits->PadToByte();
        const uint32_t Len = static_cast<uint32_t>(Data.size());
        // The length is followed by its ones' complement: 3 bytes give 0x0003 and 0xFFFC. Data
        // must fit in 16 bits, at most 65535 bytes.
        Put(Len, 16).Put(~Len & 0xFFFF, 16);
        if (!Data.empty()) FBits->WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
        return *this;
    }
    // Writes the symbol's code alone. Where a length or distance symbol takes extra bits, the
    // caller adds them with Put right after it.
    StreamBuilder& Fixed(int32_t LiteralOrLength) { return Symbol(AbStaticLiteralTree(), LiteralOrLength); }
    StreamBuilder& FixedDistance(int32_t DistanceSymbol) {
        return Symbol(AbStaticDistanceTree(), DistanceSymbol);
    }

    // A dynamic block header whose code-length code gives all 19 symbols
    // 5 bits (symbol s is code s); Ops are (code-length symbol, extra bits).
    StreamBuilder& DynamicHeader(bool Final, int Hlit, int Hdist,
                                 const std::vector<std::pair<int, int>>& Ops) {
        // The counts are sent less their minimum: 257 literal codes as 0, one distance code as 0,
        // and 19 code-length codes as 15. Hlit and Hdist are not checked here, so a test can also
        // declare counts that do not match Ops.
        Header(Final, 2).Put(Hlit - 257, 5).Put(Hdist - 1, 5).Put(19 - 4, 4);
        // The format sends these lengths in a shuffled symbol order, but equal lengths make that
        // order irrelevant, and canonical numbering then gives symbol s the code s.
        for (int I = 0; I < 19; ++I) Put(5, 3);
        for (const auto& [Symbol, Extra] : Ops) {
            Code(Symbol, 5);
            // Symbols 16, 17 and 18 are repeats with 2, 3 and 7 extra bits. Extra is the raw
            // field: 16 and 17 add 3 to it and 18 adds 11, so 127 after symbol 18 means 138 zeros.
            if (Symbol >= 16) Put(Extra, Symbol == 16 ? 2 : Symbol == 17 ? 3 : 7);
        }
        return *this;
    }
    // A dynamic block header for the given lengths, each written plainly.
    StreamBuilder& Dynamic(bool Final, const std::vector<int32_t>& Literal,
                           const std::vector<int32_t>& Distance) {
        // Literal and distance lengths form one sequence, literals first. Each must lie in 0 to
        // 15, since 16 to 18 would be written as repeats.
        std::vector<std::pair<int, int>> Ops;
        for (int32_t L : Literal) Ops.emplace_back(L, 0);
        for (int32_t L : Distance) Ops.emplace_back(L, 0);
        return DynamicHeader(Final, static_cast<int>(Literal.size()), static_cast<int>(Distance.size()), Ops);
    }

    // Flushes the last partial byte, then destroys the bit writer before the stream is read. The
    // builder cannot be written to after this; the returned bytes are a copy, so they outlive a
    // temporary builder.
    Bytes Finish() {
        FBits->Flush();
        FBits.reset();
        return BytesOf(FStream);
    }

private:
    // Must stay declared before FBits: the writer is constructed on this stream and has to be
    // destroyed before it.
    TMemoryStream FStream;
    std::unique_ptr<TAbDfOutBitStream> FBits;
};

// Returns the message of the EAbInflateError, or "no error" when decoding succeeds, so a
// comparison shows what happened instead. Exceptions of other types are not caught here and fail
// the test.
std::string InflateError(const Bytes& Compressed, int32_t Options = 15) {
    try {
        InflateBytes(Compressed, Options);
    } catch (const EAbInflateError& E) {
        return E.Message();
    }
    return "no error";
}

// Builds the complete message around an internal cause, so the tests compare the whole text and
// not just a fragment.
std::string Cause(const std::string& Text) {
    return "Inflate error, possibly a corrupted compressed stream. (Internal cause: " + Text + ")";
}

// Lengths with the given symbols set to the given lengths, the rest 0.
std::vector<int32_t> Lengths(size_t Count, std::initializer_list<std::pair<int, int>> Set) {
    std::vector<int32_t> L(Count, 0);
    for (const auto& [Symbol, Length] : Set) L[Symbol] = Length;
    return L;
}

} // namespace

TEST(Inflate, BlockKindsDecode) {
    const Bytes Abc = {'a', 'b', 'c'};
    struct Case {
        const char* Name;
        Bytes Stream;
        Bytes Expected;
    };
    // Length symbol 264 means 10 and distance symbol 0 means 1, so the copy overlaps itself: one
    // 'z' grows to 11. In the last case 138 + 117 zeros cover symbols 0 to 254, one length of 2
    // goes to symbol 255, and the repeat supplies three more, for symbol 256 and both distances.
    // That makes 259 lengths, the declared 257 + 2.
    const Case Cases[] = {
        {"empty stored", StreamBuilder().Stored(true, {}).Finish(), {}},
        {"stored then fixed",
         StreamBuilder().Stored(false, Abc).Header(true, 1).Fixed('d').Fixed(256).Finish(),
         {'a', 'b', 'c', 'd'}},
        {"distance 1, length 10",
         StreamBuilder().Header(true, 1).Fixed('z').Fixed(264).FixedDistance(0).Fixed(256).Finish(),
         Bytes(11, 'z')},
        {"length 258 by symbol 285",
         StreamBuilder().Header(true, 1).Fixed('q').Fixed(285).FixedDistance(0).Fixed(256).Finish(),
         Bytes(259, 'q')},
        // Symbols 255 and 256 and both distance codes get 2 bits; the repeat
        // of 255's length runs on into the distance lengths.
        {"lengths cross into distances",
         StreamBuilder()
             .DynamicHeader(true, 257, 2, {{18, 138 - 11}, {18, 117 - 11}, {2, 0}, {16, 0}})
             .Code(0, 2)
             .Code(1, 2)
             .Finish(),
         {255}},
    };
    for (const Case& C : Cases) {
        const Inflated Result = InflateBytes(C.Stream);
        EXPECT_EQ(Result.Output, C.Expected) << C.Name;
        EXPECT_EQ(Result.Checksum, Crc32Of(C.Expected)) << C.Name;
    }
}

TEST(Inflate, Deflate64Extensions) {
    // Length symbol 285 carries 16 extra bits: 3 + 1000.
    const Bytes Long = StreamBuilder()
                           .Header(true, 1)
                           .Fixed('q')
                           .Fixed(285)
                           .Put(1000, 16)
                           .FixedDistance(0)
                           .Fixed(256)
                           .Finish();
    // One literal plus a copy of 3 + 1000 bytes makes 1004. The same symbol without the option
    // stands for 258 and takes no extra bits.
    EXPECT_EQ(InflateBytes(Long, 15 | dfoDeflate64).Output, Bytes(1004, 'q'));

    // Fixed distance codes 30 and 31 reach 32769 + extra and 49153 + extra.
    Bytes History = SampleRandom(60000);
    // The 60000 bytes of history reach back far enough for both distances. They are random, so a
    // copy from a wrong distance would almost surely give different bytes.
    for (const auto& [Symbol, Extra, Distance] : {std::tuple{30, 5, 32774}, std::tuple{31, 100, 49253}}) {
        StreamBuilder Builder;
        Builder.Stored(false, Bytes(History.begin(), History.begin() + 30000))
            .Stored(false, Bytes(History.begin() + 30000, History.end()))
            .Header(true, 1)
            .Fixed(266) // length 13 + 1 extra bit
            .Put(1, 1)
            .FixedDistance(Symbol)
            .Put(Extra, 14)
            .Fixed(256);
        const Bytes Stream = Builder.Finish();
        Bytes Expected = History;
        // The output grows with each byte, so the source index advances too. For distance 32774
        // the copy starts at index 60000 - 32774 = 27226; its length is 13 + 1 = 14.
        for (int I = 0; I < 14; ++I) Expected.push_back(Expected[Expected.size() - Distance]);
        EXPECT_EQ(InflateBytes(Stream, 15 | dfoDeflate64).Output, Expected) << Symbol;
        // The same bytes must fail as plain Deflate, where distance symbols end at 29.
        EXPECT_EQ(InflateError(Stream),
                  Cause("decoded an invalid distance symbol: greater than 29 [DecodeData]"));
    }

    // 31 distance codes are allowed only in the variant.
    const Bytes Wide = StreamBuilder()
                           .Dynamic(true, Lengths(257, {{'a', 1}, {256, 1}}), Lengths(31, {{0, 1}, {30, 1}}))
                           .Code(0, 1)
                           .Code(1, 1)
                           .Finish();
    // The data part is just 'a' and the end symbol, with no distance used, so the two modes differ
    // solely in whether they accept the header's count of 31.
    EXPECT_EQ(InflateBytes(Wide, 15 | dfoDeflate64).Output, Bytes{'a'});
    EXPECT_EQ(InflateError(Wide),
              Cause("count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]"));
}

TEST(Inflate, CorruptStreamsNameTheirCause) {
    // The 3 header bits and the 8-bit code of 'a' fill 11 bits, hence two bytes. Dropping the
    // second byte in a case below leaves 5 bits of the code.
    const Bytes Prefix = StreamBuilder().Header(true, 1).Fixed('a').Finish();
    // Literal tree: 257 -> 0, 'a' -> 10, 256 -> 11; distance tree: only symbol 0 (code 0). With
    // bytes after it, the faulty distance lies where the decoder no longer checks its input's end.
    const auto UnfilledDistance = [](int32_t Literals, size_t Trailing) {
        StreamBuilder Stream;
        Stream.Dynamic(true, Lengths(258, {{'a', 2}, {256, 2}, {257, 1}}), Lengths(2, {{0, 1}}));
        // Each pass writes the code 10, one 'a'. 500 of them take 125 bytes, which moves the
        // faulty distance well into the stream.
        for (int32_t I = 0; I < Literals; ++I) Stream.Code(2, 2);
        // Length symbol 257 is followed by the distance bit 1, while the tree's single code is 0.
        Bytes Result = Stream.Code(0, 1).Code(1, 1).Finish();
        Result.resize(Result.size() + Trailing);
        return Result;
    };
    struct Case {
        const char* Name;
        Bytes Stream;
        int32_t Options;
        std::string Cause;
    };
    // The numbers behind some cases: NLEN for a length of 5 would be FA FF; 257 + 30 declares 287
    // literal codes; distance symbol 1 means 2, but one byte has been output; two repeats of 138
    // make 276 lengths where 258 are declared. In the code-length case one symbol has the 1-bit
    // code 0, and the bit 1 that follows matches nothing. An unfilled distance is reported
    // differently in each mode, so it is tried in both.
    const Case Cases[] = {
        {"bad NLEN",
         {0x01, 0x05, 0x00, 0xFA, 0xF0},
         15,
         "invalid stored block (length and NOT length do not match) [InflateStoredBlock]"},
        {"block type 3", StreamBuilder().Header(true, 3).Finish(), 15,
         "starting new block, but invalid block type [Inflate]"},
        {"287 literal codes", StreamBuilder().Header(true, 2).Put(30, 5).Put(0, 5).Put(0, 4).Finish(), 15,
         "count of literal codes in dynamic block is greater than 286 [InflateDynamicBlock]"},
        {"fixed length symbol 286", StreamBuilder().Header(true, 1).Fixed(286).Finish(), 15,
         "decoded an invalid length symbol: greater than 285 [DecodeData]"},
        {"distance before the output",
         StreamBuilder().Header(true, 1).Fixed('a').Fixed(258).FixedDistance(1).Finish(), 15,
         "distance reaches back before the start of the output [DecodeData]"},
        {"repeat with no previous length", StreamBuilder().DynamicHeader(true, 257, 1, {{16, 0}}).Finish(),
         15, "repeat of the previous code length before any length {ReadLitDistCodeLengths}"},
        {"repeat past the declared codes",
         StreamBuilder().DynamicHeader(true, 257, 1, {{18, 127}, {18, 127}}).Finish(), 15,
         "a code length repeat runs past the declared count of codes {ReadLitDistCodeLengths}"},
        {"code-length code not filled",
         StreamBuilder().Header(true, 2).Put(0, 5).Put(0, 5).Put(0, 4).Put(1, 3).Put(0, 9).Put(1, 1).Finish(),
         15, "decoded a symbol not between 0 and 18 {ReadLitDistCodeLengths}"},
        {"unfilled distance entry", UnfilledDistance(1, 0), 15,
         "decoded an invalid distance symbol: greater than 29 [DecodeData]"},
        {"unfilled distance entry, 64 KiB variant", UnfilledDistance(1, 0), 15 | dfoDeflate64,
         "decoded a distance code that no code of the tree fills [DecodeData]"},
        {"unfilled distance entry amid the stream", UnfilledDistance(500, 64), 15,
         "decoded an invalid distance symbol: greater than 29 [DecodeData]"},
        {"unfilled distance entry amid the stream, 64 KiB variant", UnfilledDistance(500, 64),
         15 | dfoDeflate64, "decoded a distance code that no code of the tree fills [DecodeData]"},
        {"empty literal tree", StreamBuilder().Dynamic(true, std::vector<int32_t>(257, 0), {0}).Finish(), 15,
         "decoded an invalid length symbol: greater than 285 [DecodeData]"},
        {"truncated in a symbol", Bytes(Prefix.begin(), Prefix.end() - 1), 15,
         "no more compressed data in stream [TAbDfInBitStream.DiscardBits]"},
        {"truncated before a block", StreamBuilder().Stored(false, {'x'}).Finish(), 15,
         "no more compressed data in stream [TAbDfInBitStream.ReadBit]"},
        {"truncated stored data", Bytes{0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}, 15,
         "no more compressed data in stream [TAbDfInBitStream.ReadBuffer]"},
        {"empty input", Bytes{}, 15, "no more compressed data in stream [TAbDfInBitStream.ReadBit]"},
    };
    for (const Case& C : Cases) EXPECT_EQ(InflateError(C.Stream, C.Options), Cause(C.Cause)) << C.Name;
}

TEST(Inflate, PartLimitAndTestOnly) {
    const Bytes Data = SampleText(200000);
    const Bytes Compressed = ZlibDeflate(Data, 6);

    TAbDeflateHelper Partial;
    // The limit is a threshold, not an exact size: the output may run past 512 bytes, so the
    // checks ask for at least that many and for a true prefix of the data. A partial run reports a
    // checksum of 0.
    Partial.SetPartLimit(512);
    const Inflated Part = InflateBytes(Compressed, 15, &Partial);
    EXPECT_EQ(Part.Checksum, 0u);
    ASSERT_GE(Part.Output.size(), 512u);
    EXPECT_TRUE(std::equal(Part.Output.begin(), Part.Output.end(), Data.begin()));
    EXPECT_EQ(Partial.PlainCount(), static_cast<int32_t>(Part.Output.size()));

    TAbDeflateHelper Test;
    // Test-only mode decodes everything and still yields checksum and counts, but writes nothing
    // to the destination.
    const Inflated Tested = InflateBytes(Compressed, 15 | dfoTestOnly, &Test);
    EXPECT_TRUE(Tested.Output.empty());
    EXPECT_EQ(Tested.Checksum, Crc32Of(Data));
    EXPECT_EQ(Test.PlainCount(), static_cast<int32_t>(Data.size()));
    EXPECT_EQ(Test.CompressedCount(), static_cast<int32_t>(Compressed.size()));
}

TEST(Inflate, CountsAndSourcePosition) {
    const Bytes Data = SampleBinary(50000);
    const Bytes Compressed = ZlibDeflate(Data, 6);
    // Foreign bytes on both sides show that decoding starts at the current position and ends
    // exactly after the compressed data.
    Bytes Framed = {'P', 'K', '!'};
    Framed.insert(Framed.end(), Compressed.begin(), Compressed.end());
    Framed.insert(Framed.end(), {'t', 'a', 'i', 'l'});
    TMemoryStream Source = StreamOf(Framed);
    Source.SetPosition(3);
    TMemoryStream Dest;
    // Output is appended after what the destination already holds; PlainCount leaves these 4 bytes
    // out.
    Dest.Write("head", 4);
    TAbDeflateHelper Helper;
    EXPECT_EQ(Inflate(Source, Dest, &Helper), Crc32Of(Data));
    // Whatever the decoder read ahead must be given back, so that a caller can go on with the
    // bytes right after the item.
    EXPECT_EQ(Source.Position(), 3 + static_cast<int32_t>(Compressed.size()));
    EXPECT_EQ(Helper.CompressedCount(), static_cast<int32_t>(Compressed.size()));
    EXPECT_EQ(Helper.PlainCount(), static_cast<int32_t>(Data.size()));
    EXPECT_EQ(Dest.Size(), 4 + static_cast<int32_t>(Data.size()));

    TMemoryStream Again = StreamOf(Compressed);
    TMemoryStream Out;
    // Calls Inflate directly, because InflateBytes passes a helper in every case.
    EXPECT_EQ(Inflate(Again, Out, nullptr), Crc32Of(Data)) << "the options are optional";
}

TEST(Inflate, ProgressAndAbort) {
    const Bytes Data = SampleRandom(100000);
    const Bytes Compressed = ZlibDeflate(Data, 1);
    std::vector<int32_t> Steps;
    TAbDeflateHelper Helper;
    // Even with -1 in place of a real size, the last reported step must be 100.
    Helper.SetSourceSize(-1);
    Helper.SetProgressStep([&](int32_t Percent) { Steps.push_back(Percent); });
    EXPECT_EQ(InflateBytes(Compressed, 15, &Helper).Output, Data);
    ASSERT_FALSE(Steps.empty());
    EXPECT_EQ(Steps.back(), 100);

    TAbDeflateHelper Aborting;
    Aborting.SetSourceSize(static_cast<int32_t>(Compressed.size()));
    // Throwing EAbAbortProgress from the callback is how a caller stops the run. Inflate absorbs
    // it and returns normally, with checksum 0 and the output written so far.
    Aborting.SetProgressStep([](int32_t Percent) {
        if (Percent > 20) throw EAbAbortProgress("Process aborted by user");
    });
    const Inflated Aborted = InflateBytes(Compressed, 15, &Aborting);
    EXPECT_EQ(Aborted.Checksum, 0u);
    EXPECT_LT(Aborted.Output.size(), Data.size());

    // An item inside an archive: the decoder reads ahead past the item's bytes
    // into what follows, yet the item's progress stops at 100.
    Bytes Followed = Compressed;
    Followed.resize(Compressed.size() + 100000, 0x5A);
    // Steps still holds the first run's values, which would otherwise count toward the maximum
    // below.
    Steps.clear();
    TAbDeflateHelper Item;
    Item.SetSourceSize(static_cast<int32_t>(Compressed.size()));
    Item.SetProgressStep([&](int32_t Percent) { Steps.push_back(Percent); });
    EXPECT_EQ(InflateBytes(Followed, 15, &Item).Output, Data);
    ASSERT_FALSE(Steps.empty());
    // Checks the maximum, since a value above 100 in the middle of the run would not show in the
    // last step.
    EXPECT_EQ(*std::max_element(Steps.begin(), Steps.end()), 100);
}

TEST(Inflate, LogsTheInternalCause) {
    TTempFolder Dir;
    TAbDeflateHelper Helper;
    Helper.SetLogFileName(*InternalPath(Dir / "inflate.log"));
    EXPECT_THROW(InflateBytes(StreamBuilder().Header(true, 3).Finish(), 15, &Helper), EAbInflateError);
    // Helper is still alive here, so the log must be complete on disk once the exception has left
    // Inflate. The comparison covers the whole file, including the CR LF line ends.
    const Bytes Log = peer::ReadFile(Dir / "inflate.log");
    EXPECT_EQ(std::string(Log.begin(), Log.end()),
              "INFLATING STREAM...\r\nNeed to recompile the app with UseLogging turned on\r\n"
              "Internal exception raised: starting new block, but invalid block type [Inflate]\r\n");
}

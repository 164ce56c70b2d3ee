// Block decoding. Every symbol is one table look-up on bits peeked ahead, with
// the extra bits that follow taken from the same peek. Corrupt input of any
// kind ends in EAbInternalInflateError naming the cause, which Inflate turns
// into EAbInflateError; no table, length array or window access depends on an
// unchecked value from the stream. The two-level-table loop is built a second
// time for x86-64 processors with BMI2, chosen at run time: it shifts the bit
// buffer by a count held in a register for every symbol, which BMI2 does in
// one step.
#include "deflate/Inflate.h"

#include "deflate/CryptStreams.h"
#include "deflate/DeflateExceptions.h"
#include "deflate/DeflateTables.h"
#include "deflate/FastDecodeTable.h"
#include "deflate/HuffmanTree.h"
#include "deflate/InBitStream.h"
#include "deflate/Logger.h"
#include "deflate/OutputWindow.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int32_t MaxLiteralCodes = 286;
constexpr int32_t MaxDistanceCodes = 30;
constexpr int32_t MaxDistanceCodes64 = 32;
constexpr int32_t StoredPieceSize = 16384;

void InflateStoredBlock(TAbDfInBitStream& Bits, TAbDfOutputWindow& Window) {
    Bits.SkipToByteBoundary();
    uint8_t Header[4];
    Bits.ReadBuffer(Header, 4);
    const int32_t Len = Header[0] | (Header[1] << 8);
    const int32_t NLen = Header[2] | (Header[3] << 8);
    if (NLen != (~Len & 0xFFFF))
        throw EAbInternalInflateError(
            "invalid stored block (length and NOT length do not match) [InflateStoredBlock]");
    std::vector<uint8_t> Piece(std::min(Len, StoredPieceSize));
    for (int32_t Left = Len; Left > 0;) {
        const int32_t N = std::min(Left, StoredPieceSize);
        Bits.ReadBuffer(Piece.data(), N);
        Window.AddBuffer(Piece.data(), N);
        Left -= N;
    }
}

[[noreturn]] void Truncated() {
    throw EAbInternalInflateError("no more compressed data in stream [TAbDfInBitStream.DiscardBits]");
}

// The decoding loops work on copies of the bit state and of the write
// position; this hands them back to their owners however a loop ends, and
// moves the window on when the write position reaches its limit.
struct THandBack {
    TAbDfInBitStream& Bits;
    TAbDfOutputWindow& Window;
    TAbDfBitState& In;
    uint8_t*& Out;
    ~THandBack() {
        Bits.SetState(In);
        Window.SetCurrent(Out);
    }
    void PassLimit() {
        Window.SetCurrent(Out);
        Window.PassLimit();
        Out = Window.Current();
    }
};

// Decoding with the flat tables, for blocks whose codes are over-subscribed. The
// inner loop works on copies of the bit state and of the write position,
// which a guard hands back however the loop ends. Each refill leaves at least
// 32 bits, enough for one code with its extra bits; at the end of input fewer
// may remain, and taking more than remain is truncated input.
void DecodeData(TAbDfInBitStream& Bits, TAbDfOutputWindow& Window, const TAbDfDecodeHuffmanTree& LiteralTree,
                const TAbDfDecodeHuffmanTree& DistanceTree, bool UseDeflate64) {
    const uint32_t* const LiteralTable = LiteralTree.DecodeTable();
    const int32_t LiteralBits = LiteralTree.LookupBitLength();
    const uint32_t* const DistanceTable = DistanceTree.DecodeTable();
    const int32_t DistanceBits = DistanceTree.LookupBitLength();

    TAbDfBitState In = Bits.State();
    uint8_t* Out = Window.Current();
    const uint8_t* const Start = Window.Start();
    const uint8_t* const Limit = Window.Limit();
    THandBack Guard{Bits, Window, In, Out};

    for (;;) {
        Bits.Refill(In);
        const uint32_t Entry = LiteralTable[In.Peek(LiteralBits)];
        const uint32_t Symbol = EntrySymbol(Entry);
        const int32_t CodeLength = EntryCodeLength(Entry);
        if (Symbol < EndOfBlockSymbol) {
            if (CodeLength > In.BitsLeft) Truncated();
            In.Consume(CodeLength);
            *Out++ = static_cast<uint8_t>(Symbol);
            if (Out >= Limit) Guard.PassLimit();
            continue;
        }
        if (Symbol == EndOfBlockSymbol) {
            if (CodeLength > In.BitsLeft) Truncated();
            In.Consume(CodeLength);
            return;
        }
        if (Symbol > 285)
            throw EAbInternalInflateError("decoded an invalid length symbol: greater than 285 [DecodeData]");
        int32_t Length;
        if (Symbol == 285 && !UseDeflate64) {
            if (CodeLength > In.BitsLeft) Truncated();
            Length = 258;
            In.Consume(CodeLength);
        } else {
            const int32_t Extra = EntryExtraBits(Entry);
            if (CodeLength + Extra > In.BitsLeft) Truncated();
            const int32_t Base =
                Symbol == 285 ? Deflate64LengthBase285 : LengthBase[Symbol - FirstLengthSymbol];
            In.Consume(CodeLength);
            Length = Base + static_cast<int32_t>(In.Peek(Extra));
            In.Consume(Extra);
        }

        Bits.Refill(In);
        const uint32_t DistanceEntry = DistanceTable[In.Peek(DistanceBits)];
        const uint32_t DistanceSymbol = EntrySymbol(DistanceEntry);
        if (DistanceSymbol > 29 && !UseDeflate64)
            throw EAbInternalInflateError("decoded an invalid distance symbol: greater than 29 [DecodeData]");
        if (DistanceSymbol > 31)
            throw EAbInternalInflateError(
                "decoded a distance code that no code of the tree fills [DecodeData]");
        const int32_t DistanceCodeLength = EntryCodeLength(DistanceEntry);
        const int32_t Extra = EntryExtraBits(DistanceEntry);
        if (DistanceCodeLength + Extra > In.BitsLeft) Truncated();
        In.Consume(DistanceCodeLength);
        const int32_t Distance = DistanceBase[DistanceSymbol] + static_cast<int32_t>(In.Peek(Extra));
        In.Consume(Extra);
        if (Distance > Out - Start)
            throw EAbInternalInflateError(
                "distance reaches back before the start of the output [DecodeData]");
        TAbDfOutputWindow::CopyMatch(Out, Length, Distance);
        Out += Length;
        if (Out >= Limit) Guard.PassLimit();
    }
}

// Takes a literal's bits and writes its byte, without the limit test.
void PutLiteral(TAbDfBitState& In, uint8_t*& Out, uint32_t Entry) {
    In.Consume(FastBitsTaken(Entry));
    *Out++ = static_cast<uint8_t>(FastValue(Entry));
}

// Decoding with the two-level tables. While 32 input bytes are buffered and
// two literals fit below the output's limit, every refill is one
// unconditional word load leaving at least 56 bits, and the loop checks no bit
// count: two literals (15 bits each) follow one refill, a length (at most 31
// bits with its extra bits) follows another and so does a distance (at most
// 29). The next literal/length entry is looked up as soon as its bits are
// there, before the refill or the match copy that precede its use: a refill
// adds bits above those held, so the entry stays right. Nearer either end each
// step checks its bits and the limit as the flat-table loop does, with the
// same messages.
[[gnu::always_inline]] inline void DecodeFastBody(TAbDfInBitStream& Bits, TAbDfOutputWindow& Window,
                                                  const TAbDfFastDecodeTable& Literals,
                                                  const TAbDfFastDecodeTable& Distances, bool UseDeflate64) {
    const auto LiteralTable = Literals.LiteralReader();
    const auto DistanceTable = Distances.DistanceReader();
    TAbDfBitState In = Bits.State();
    uint8_t* Out = Window.Current();
    const uint8_t* const Start = Window.Start();
    const uint8_t* const Limit = Window.Limit();
    THandBack Guard{Bits, Window, In, Out};
    const auto Exceptional = [&](uint32_t Entry) {
        if (FastKind(Entry) != fkEndOfBlock)
            throw EAbInternalInflateError("decoded an invalid length symbol: greater than 285 [DecodeData]");
        if (FastBitsTaken(Entry) > In.BitsLeft) Truncated();
        In.Consume(FastBitsTaken(Entry));
    };
    const auto InvalidDistance = [&] {
        if (UseDeflate64)
            throw EAbInternalInflateError(
                "decoded a distance code that no code of the tree fills [DecodeData]");
        throw EAbInternalInflateError("decoded an invalid distance symbol: greater than 29 [DecodeData]");
    };
    const auto CopyMatch = [&](int32_t Length, int32_t Distance) {
        if (Distance > Out - Start)
            throw EAbInternalInflateError(
                "distance reaches back before the start of the output [DecodeData]");
        TAbDfOutputWindow::CopyMatch(Out, Length, Distance);
        Out += Length;
        if (Out >= Limit) Guard.PassLimit();
    };

    for (;;) {
        if (In.BufEnd - In.BufPos >= 32 && Limit - Out > 2) [[likely]] {
            // The loop's state in locals that nothing else refers to, so that it stays in
            // registers; it goes back before anything that may throw or look at it.
            TAbDfBitState Fast = In;
            uint8_t* FastOut = Out;
            const auto HandBack = [&] {
                In = Fast;
                Out = FastOut;
            };
            Fast.RefillUnchecked();
            uint32_t Entry = LiteralTable(Fast.BitBuffer);
            do {
                Fast.RefillUnchecked();
                if (Entry & fkLiteral) {
                    PutLiteral(Fast, FastOut, Entry);
                    Entry = LiteralTable(Fast.BitBuffer);
                    if (Entry & fkLiteral) {
                        PutLiteral(Fast, FastOut, Entry);
                        Entry = LiteralTable(Fast.BitBuffer);
                        continue;
                    }
                }
                if (Entry & fkExceptional) [[unlikely]] {
                    HandBack();
                    Exceptional(Entry);
                    return;
                }
                const int32_t Length = static_cast<int32_t>(FastValueWithExtra(Entry, Fast.BitBuffer));
                Fast.Consume(FastBitsTaken(Entry));
                Fast.RefillUnchecked();
                const uint32_t DistanceEntry = DistanceTable(Fast.BitBuffer);
                if (DistanceEntry & fkExceptional) [[unlikely]] {
                    HandBack();
                    InvalidDistance();
                }
                const int32_t Distance =
                    static_cast<int32_t>(FastValueWithExtra(DistanceEntry, Fast.BitBuffer));
                Fast.Consume(FastBitsTaken(DistanceEntry));
                Entry = LiteralTable(Fast.BitBuffer);
                // A distance too far back or a copy reaching the limit goes the checked way.
                if (Distance > FastOut - Start || FastOut + Length >= Limit) [[unlikely]] {
                    HandBack();
                    CopyMatch(Length, Distance);
                    Fast = In;
                    FastOut = Out;
                    continue;
                }
                TAbDfOutputWindow::CopyMatch(FastOut, Length, Distance);
                FastOut += Length;
            } while (Fast.BufEnd - Fast.BufPos >= 32 && Limit - FastOut > 2);
            HandBack();
            continue;
        }

        Bits.Refill(In);
        const uint32_t Entry = LiteralTable(In.BitBuffer);
        if (Entry & fkExceptional) {
            Exceptional(Entry);
            return;
        }
        if (FastBitsTaken(Entry) > In.BitsLeft) Truncated();
        if (Entry & fkLiteral) {
            PutLiteral(In, Out, Entry);
            if (Out >= Limit) Guard.PassLimit();
            continue;
        }
        const int32_t Length = static_cast<int32_t>(FastValueWithExtra(Entry, In.BitBuffer));
        In.Consume(FastBitsTaken(Entry));

        Bits.Refill(In);
        const uint32_t DistanceEntry = DistanceTable(In.BitBuffer);
        if (DistanceEntry & fkExceptional) InvalidDistance();
        if (FastBitsTaken(DistanceEntry) > In.BitsLeft) Truncated();
        const int32_t Distance = static_cast<int32_t>(FastValueWithExtra(DistanceEntry, In.BitBuffer));
        In.Consume(FastBitsTaken(DistanceEntry));
        CopyMatch(Length, Distance);
    }
}

#if defined(__x86_64__)
[[gnu::target("bmi2")]] void DecodeFastBmi2(TAbDfInBitStream& Bits, TAbDfOutputWindow& Window,
                                            const TAbDfFastDecodeTable& Literals,
                                            const TAbDfFastDecodeTable& Distances, bool UseDeflate64) {
    DecodeFastBody(Bits, Window, Literals, Distances, UseDeflate64);
}
#endif

void DecodeFast(TAbDfInBitStream& Bits, TAbDfOutputWindow& Window, const TAbDfFastDecodeTable& Literals,
                const TAbDfFastDecodeTable& Distances, bool UseDeflate64) {
#if defined(__x86_64__)
    static const bool HasBmi2 = __builtin_cpu_supports("bmi2");
    if (HasBmi2) return DecodeFastBmi2(Bits, Window, Literals, Distances, UseDeflate64);
#endif
    DecodeFastBody(Bits, Window, Literals, Distances, UseDeflate64);
}

// Reads Count code lengths into Lengths (cleared first); the repeat codes may
// run from the literal/length lengths into the distance lengths.
void ReadLitDistCodeLengths(TAbDfInBitStream& Bits, const TAbDfDecodeHuffmanTree& CodeLengthTree,
                            int32_t (&Lengths)[MaxLiteralCodes + MaxDistanceCodes64], int32_t Count) {
    std::fill(std::begin(Lengths), std::end(Lengths), 0);
    const int32_t LookupBits = CodeLengthTree.LookupBitLength();
    const uint32_t Mask = (1u << LookupBits) - 1;
    int32_t Done = 0;
    while (Done < Count) {
        const uint32_t Peeked = Bits.PeekBits(LookupBits + 7);
        const uint32_t Entry = CodeLengthTree.Decode(Peeked & Mask);
        const uint32_t Symbol = EntrySymbol(Entry);
        const int32_t CodeLength = EntryCodeLength(Entry);
        if (Symbol > 18)
            throw EAbInternalInflateError("decoded a symbol not between 0 and 18 {ReadLitDistCodeLengths}");
        if (CodeLength == 0 || CodeLength > LookupBits)
            throw EAbInternalInflateError("decoded a code length out of range {ReadLitDistCodeLengths}");
        const uint32_t Extra = Peeked >> CodeLength;
        if (Symbol <= 15) {
            Lengths[Done++] = static_cast<int32_t>(Symbol);
            Bits.DiscardBits(CodeLength);
            continue;
        }
        int32_t Repeat;
        int32_t Value = 0;
        if (Symbol == 16) {
            if (Done == 0)
                throw EAbInternalInflateError(
                    "repeat of the previous code length before any length {ReadLitDistCodeLengths}");
            Value = Lengths[Done - 1];
            Repeat = 3 + static_cast<int32_t>(Extra & 3);
            Bits.DiscardBits(CodeLength + 2);
        } else if (Symbol == 17) {
            Repeat = 3 + static_cast<int32_t>(Extra & 7);
            Bits.DiscardBits(CodeLength + 3);
        } else {
            Repeat = 11 + static_cast<int32_t>(Extra & 127);
            Bits.DiscardBits(CodeLength + 7);
        }
        if (Repeat > Count - Done)
            throw EAbInternalInflateError(
                "a code length repeat runs past the declared count of codes {ReadLitDistCodeLengths}");
        std::fill_n(Lengths + Done, Repeat, Value);
        Done += Repeat;
    }
}

void InflateDynamicBlock(TAbDfInBitStream& Bits, TAbDfOutputWindow& Window, bool UseDeflate64) {
    const int32_t LiteralCount = static_cast<int32_t>(Bits.ReadBits(5)) + 257;
    const int32_t DistanceCount = static_cast<int32_t>(Bits.ReadBits(5)) + 1;
    const int32_t CodeLengthCount = static_cast<int32_t>(Bits.ReadBits(4)) + 4;
    if (LiteralCount > MaxLiteralCodes)
        throw EAbInternalInflateError(
            "count of literal codes in dynamic block is greater than 286 [InflateDynamicBlock]");
    if (!UseDeflate64 && DistanceCount > MaxDistanceCodes)
        throw EAbInternalInflateError(
            "count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]");

    int32_t CodeLengthLengths[19] = {};
    for (int32_t I = 0; I < CodeLengthCount; ++I)
        CodeLengthLengths[CodeLengthOrder[I]] = static_cast<int32_t>(Bits.ReadBits(3));
    TAbDfDecodeHuffmanTree CodeLengthTree(19, 7, huDecoding);
    CodeLengthTree.Build(CodeLengthLengths, 0, 19, nullptr, 0);

    int32_t Lengths[MaxLiteralCodes + MaxDistanceCodes64];
    ReadLitDistCodeLengths(Bits, CodeLengthTree, Lengths, LiteralCount + DistanceCount);

    TAbDfFastDecodeTable FastLiterals, FastDistances;
    if (FastLiterals.BuildLiteralLength(Lengths, LiteralCount, UseDeflate64) &&
        FastDistances.BuildDistance(Lengths + LiteralCount, DistanceCount, UseDeflate64)) {
        DecodeFast(Bits, Window, FastLiterals, FastDistances, UseDeflate64);
        return;
    }

    TAbDfDecodeHuffmanTree LiteralTree(MaxLiteralCodes, 15, huDecoding);
    LiteralTree.Build(Lengths, 0, LiteralCount, LengthExtraBits, FirstLengthSymbol);
    TAbDfDecodeHuffmanTree DistanceTree(UseDeflate64 ? MaxDistanceCodes64 : MaxDistanceCodes, 15, huDecoding);
    DistanceTree.Build(Lengths, LiteralCount, DistanceCount, DistanceExtraBits, 0);

    DecodeData(Bits, Window, LiteralTree, DistanceTree, UseDeflate64);
}

void InflateBlocks(TAbDfInBitStream& Bits, TAbDfOutputWindow& Window, bool UseDeflate64) {
    bool Final;
    do {
        Final = Bits.ReadBit();
        switch (Bits.ReadBits(2)) {
        case 0:
            InflateStoredBlock(Bits, Window);
            break;
        case 1:
            DecodeFast(Bits, Window, FastStaticLiteralTable(UseDeflate64),
                       FastStaticDistanceTable(UseDeflate64), UseDeflate64);
            break;
        case 2:
            InflateDynamicBlock(Bits, Window, UseDeflate64);
            break;
        default:
            throw EAbInternalInflateError("starting new block, but invalid block type [Inflate]");
        }
    } while (!Final);
}

} // namespace

uint32_t Inflate(TStream& Source, TStream& Dest, TAbDeflateHelper* Helper) {
    TAbDeflateHelper Settings;
    if (Helper != nullptr) Settings.Assign(*Helper);
    const int64_t SourceStart = Source.Position();
    const int64_t DestStart = Dest.Position();
    if (!Settings.ProgressStep())
        Settings.SetSourceSize(0);
    else if (Settings.SourceSize() == -1)
        Settings.SetSourceSize(Source.Size());
    const int32_t Options = Settings.Options();
    const bool UseDeflate64 = (Options & dfoDeflate64) != 0;
    const bool TestOnly = (Options & dfoTestOnly) != 0;

    uint32_t Result = 0;
    int64_t TestOnlyCount = 0;
    {
        // Released in reverse order: window (flushing), bit stream (giving
        // back unread input), decrypting stream, logger.
        std::unique_ptr<TAbLogger> Log;
        std::optional<TAbDfDecryptStream> Decrypt;
        std::optional<TAbDfInBitStream> Bits;
        std::optional<TAbDfOutputWindow> Window;
        try {
            if (!Settings.LogFileName().empty()) {
                Log = std::make_unique<TAbLogger>(Settings.LogFileName());
                Log->WriteLine("INFLATING STREAM...");
                Log->WriteLine("Need to recompile the app with UseLogging turned on");
            }
            TStream* Input = &Source;
            if (!Settings.PasswordText().empty()) {
                Decrypt.emplace(Source, Settings.VerifierValue(), Settings.PasswordText());
                if (!Decrypt->IsValid()) throw EAbInflatePasswordError();
                Input = &*Decrypt;
            }
            Bits.emplace(*Input, Settings.ProgressStep(), Settings.SourceSize());
            Window.emplace(Dest, UseDeflate64, (Options & dfoAdler32) == 0, Settings.PartLimit(), TestOnly);
            InflateBlocks(*Bits, *Window, UseDeflate64);
            Result = Window->Checksum();
            TestOnlyCount = Window->Position();
        } catch (const EAbPartSizedInflate&) {
            TestOnlyCount = Window->Position();
        } catch (const EAbAbortProgress&) {
            if (Window) TestOnlyCount = Window->Position();
        } catch (const EAbInternalInflateError& E) {
            if (Log) Log->WriteLine("Internal exception raised: " + E.Message());
            throw EAbInflateError(E.Message());
        }
    }
    if (Helper != nullptr) {
        Helper->SetPlainCount(TestOnly ? TestOnlyCount : Dest.Position() - DestStart);
        Helper->SetCompressedCount(Source.Position() - SourceStart);
    }
    return Result;
}

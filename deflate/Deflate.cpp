// The encoder's driving loops. DeflateStaticDynamic runs lazy matching: a match
// found at one position waits (pending) until the next position has been
// searched, and is written only if that search finds nothing longer.
#include "deflate/Deflate.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/Crc32.h"
#include "archive/PercentOf.h"
#include "deflate/BlockWriters.h"
#include "deflate/Checksums.h"
#include "deflate/CryptStreams.h"
#include "deflate/DeflateExceptions.h"
#include "deflate/InputWindow.h"
#include "deflate/LZStream.h"
#include "deflate/Logger.h"
#include "deflate/OutBitStream.h"
#include "platform/Exceptions.h"

namespace {

// Compresses a source stream into Deflate blocks and returns the checksum of what was read.
// Deflate settles the options on a private copy, puts an encrypting stream before the destination
// if there is a password, and picks a path by the three low option bits. The stored path copies
// pieces behind 5-byte headers. The other path searches the input window, gathers literals and
// matches in the LZ stream, and has WriteBlock turn them into bits when that buffer is full and
// once more at the end.
constexpr int32_t MaxStoredPiece = 65535;
// Covered bytes at which the first block decides whether normal-level searching deepens.
constexpr int32_t AdaptiveCheckBytes = 1024;
// A 3-byte match farther than this costs more than its literals.
constexpr int32_t FarShortMatch = 4096;

// Reads until Count bytes arrived or the source is exhausted.
int32_t ReadFully(TStream& Source, uint8_t* Buffer, int32_t Count) {
    int32_t Total = 0;
    while (Total < Count) {
        const int32_t Got = Source.Read(Buffer + Total, Count - Total);
        // A source may return less than asked, so only an empty or failed read stops early.
        // DeflateStoredOnly can therefore take a short total as the end of the source.
        if (Got <= 0) break;
        Total += Got;
    }
    return Total;
}

void WriteBlock(bool Final, bool StaticOnly, bool Deflate64, bool Choose, TAbDfLZStream& LZStream,
                TAbDfOutBitStream& BitStream) {
    if (StaticOnly)
        WriteStaticBlock(Final, Deflate64, LZStream, BitStream);
    else
        WriteDynamicBlock(Final, Deflate64, Choose, LZStream, BitStream);
}

} // namespace

uint32_t DeflateStoredOnly(TStream& Source, TStream& Dest, const TAbDeflateHelper& Helper) {
    TAbDfChecksum Checksum((Helper.Options() & dfoAdler32) == 0);
    // Without an announced size the source is read to its end, one piece ahead,
    // so that the last piece is known without asking the source for its size.
    const bool Announced = Helper.SourceSize() > 0;
    int64_t Remaining = Announced ? Helper.SourceSize() : INT64_MAX;
    std::vector<uint8_t> Piece(static_cast<std::size_t>(std::min<int64_t>(Remaining, MaxStoredPiece)));
    std::vector<uint8_t> Next;
    int32_t Count = ReadFully(Source, Piece.data(), static_cast<int32_t>(Piece.size()));
    int64_t Total = 0;
    bool WroteBlock = false;
    // WroteBlock keeps the loop going when the announced size was too large: if the source stops
    // after 65535 of 200000 bytes, the next pass has Count 0, below Want, and writes an empty
    // final block.
    while (Count > 0 || WroteBlock) {
        const int32_t Want = static_cast<int32_t>(std::min<int64_t>(Remaining, MaxStoredPiece));
        // A source shorter than announced ends the stream here, with a final block.
        bool Last = Count < Want || Count == Remaining;
        int32_t NextCount = 0;
        if (!Last) {
            Next.resize(static_cast<std::size_t>(std::min<int64_t>(Remaining - Count, MaxStoredPiece)));
            NextCount = ReadFully(Source, Next.data(), static_cast<int32_t>(Next.size()));
            Last = NextCount == 0 && !Announced;
        }
        if (Helper.ProgressStep() && Announced) {
            Total += Count;
            Helper.ProgressStep()(RoundedPercent(Total, Helper.SourceSize()));
        }
        Checksum.Update(Piece.data(), Count);
        // Bit 0 marks the final block and the type bits stay 0 for stored. The length and its
        // complement follow, low byte first: a final piece of 5 bytes gives 01 05 00 FA FF.
        const uint8_t Header[5] = {static_cast<uint8_t>(Last ? 1 : 0), static_cast<uint8_t>(Count),
                                   static_cast<uint8_t>(Count >> 8), static_cast<uint8_t>(~Count),
                                   static_cast<uint8_t>(~Count >> 8)};
        Dest.WriteBuffer(Header, 5);
        Dest.WriteBuffer(Piece.data(), Count);
        WroteBlock = true;
        if (Last) break;
        Remaining -= Count;
        Piece.swap(Next);
        Count = NextCount;
    }
    return Checksum.Value();
}

uint32_t DeflateStaticDynamic(bool StaticOnly, bool Choose, TStream& Source, TAbDeflateHelper& Helper,
                              TStream& Dest) {
    const bool Deflate64 = (Helper.Options() & dfoDeflate64) != 0;
    TAbDfInputWindow Window(Source, (Helper.Options() & dfoAdler32) == 0, Deflate64, Helper.ChainLimit(),
                            Helper.WindowBytes(), Helper.SourceSize());
    if (Helper.ProgressStep()) Window.SetProgressStep(Helper.ProgressStep());
    TAbDfOutBitStream BitStream(Dest);
    TAbDfLZStream LZStream(Window, Deflate64);

    // Length 0 means nothing is pending. Otherwise the pending match starts one byte before the
    // window's position.
    TAbDfMatch Pending;
    bool BlockFull = false;
    bool AdaptiveCheck = true;
    while (Window.LookAheadCount() == 3) {
        if (AdaptiveCheck && LZStream.CoveredBytes() == AdaptiveCheckBytes) {
            AdaptiveCheck = false;
            // Text without zero bytes gets a deeper search at the normal level.
            if (Helper.LevelLetter() == 'n' && LZStream.LitLenFrequencies()[0] == 0) {
                // The letter is 'n' only while no limit was changed singly, so none can stand at
                // the 2147483647 used for no limit and doubling cannot overflow. These setters
                // turn the letter into '?'.
                Helper.SetSufficientLength(Helper.SufficientLength() * 2);
                Helper.SetLazyLimit(Helper.LazyLimit() * 2);
                Helper.SetChainLimit(Helper.ChainLimit() * 2);
                // The window got its chain limit at construction and must be told; the other two
                // are read from the helper on each pass.
                Window.SetChainLimit(Helper.ChainLimit());
            }
        }
        if (BlockFull) {
            WriteBlock(false, StaticOnly, Deflate64, Choose, LZStream, BitStream);
            // The pending match's literal starts the block; positions count modulo 2^32.
            const uint32_t At = static_cast<uint32_t>(Window.Position()) - (Pending.Length != 0 ? 1 : 0);
            LZStream.Restart(static_cast<int32_t>(At));
            BlockFull = false;
        }

        TAbDfMatch Found;
        // The pending length is the one to beat. With a lazy limit of 16, a match of 4 at P waits;
        // if P+1 gives 6, the byte at P goes out as a literal and the 6 waits; if P+2 gives
        // nothing longer, the 6 is written and the window moves 5 bytes, to P+7.
        Window.SearchMatch(Helper.SufficientLength(), Found, Pending.Length);
        // Clearing the length leaves Found.Literal, which is written below in place of the match.
        if (Found.Length == 3 && Found.Distance > FarShortMatch) Found.Length = 0;

        if (Found.Length != 0) {
            if (Pending.Length != 0) BlockFull = LZStream.PutLiteral(Pending.Literal);
            Pending = Found;
            Window.AdvanceOne();
            if (Pending.Length >= Helper.LazyLimit()) {
                BlockFull = LZStream.PutMatch(Pending.Length, Pending.Distance);
                Window.Advance(Pending.Length - 1, Pending.Length - 1);
                Pending.Length = 0;
            }
        } else {
            if (Pending.Length != 0) {
                BlockFull = LZStream.PutMatch(Pending.Length, Pending.Distance);
                // The window already stands one byte into the match, so Length - 1 bytes remain.
                // The second count is one lower than on the immediate path above, where the
                // current position had not been searched yet.
                Window.Advance(Pending.Length - 1, Pending.Length - 2);
            } else {
                BlockFull = LZStream.PutLiteral(Found.Literal);
                Window.AdvanceOne();
            }
            Pending.Length = 0;
        }
    }

    if (Window.LookAheadCount() > 0) {
        if (Pending.Length != 0) {
            // The search at the match's start had three bytes ahead and one has been passed, so
            // two remain and the match can cover just 3. Writing it uses up the input.
            if (Pending.Length != 3)
                throw EAssertionFailed("DeflateStaticDynamic: previous match should be length 3");
            LZStream.PutMatch(Pending.Length, Pending.Distance);
        } else {
            while (Window.LookAheadCount() > 0) LZStream.PutLiteral(Window.ReadNextByte());
        }
    }
    WriteBlock(true, StaticOnly, Deflate64, Choose, LZStream, BitStream);
    BitStream.Flush();
    return Window.Checksum();
}

uint32_t Deflate(TStream& Source, TStream& Dest, TAbDeflateHelper* Helper) {
    if (Helper != nullptr && (Helper->Options() & 7) == 0)
        throw EAssertionFailed("Deflate: aHelper.Options must enable some kind of archiving");

    TAbDeflateHelper Settings;
    if (Helper != nullptr) Settings.Assign(*Helper);
    const int64_t SourceStart = Source.Position();
    const int64_t DestStart = Dest.Position();

    if (!Settings.ProgressStep())
        Settings.SetSourceSize(0);
    else if (Settings.SourceSize() == -1)
        Settings.SetSourceSize(Source.Size());
    // SetLimit raises this 0 to 4, so matches of 4 or more are written at once while a 3-byte one
    // still waits. Coming before the -1 test below, it also replaces an unlimited lazy limit.
    if ((Settings.Options() & dfoLazyMatch) == 0) Settings.SetLazyLimit(0);
    if (Settings.SufficientLength() == -1) Settings.SetSufficientLength(2147483647);
    if (Settings.LazyLimit() == -1) Settings.SetLazyLimit(2147483647);
    if (Settings.ChainLimit() == -1) Settings.SetChainLimit(2147483647);

    try {
        std::unique_ptr<TAbLogger> Log;
        if (!Settings.LogFileName().empty()) {
            Log = std::make_unique<TAbLogger>(Settings.LogFileName());
            Log->WriteLine("DEFLATING STREAM...");
            Log->WriteLine("Need to recompile the app with UseLogging turned on");
        }
        std::unique_ptr<TAbDfEncryptStream> Encrypt;
        if (!Settings.PasswordText().empty())
            Encrypt =
                std::make_unique<TAbDfEncryptStream>(Dest, Settings.VerifierValue(), Settings.PasswordText());
        TStream& Target = Encrypt ? static_cast<TStream&>(*Encrypt) : Dest;

        uint32_t Checksum;
        switch (Settings.Options() & 7) {
        case dfoStoredBlocks:
            Checksum = DeflateStoredOnly(Source, Target, Settings);
            break;
        case dfoStaticBlocks:
            Checksum = DeflateStaticDynamic(true, false, Source, Settings, Target);
            break;
        case dfoDynamicBlocks:
            Checksum = DeflateStaticDynamic(false, false, Source, Settings, Target);
            break;
        default:
            Checksum = DeflateStaticDynamic(false, true, Source, Settings, Target);
            break;
        }
        if (Helper != nullptr) {
            // The start positions were taken before the encrypting stream was made, so the
            // compressed count includes its 12-byte header. If the run throws, the caller's old
            // counts stay.
            Helper->SetPlainCount(Source.Position() - SourceStart);
            Helper->SetCompressedCount(Dest.Position() - DestStart);
        }
        return Checksum;
    } catch (const EAbInternalDeflateError& E) {
        throw EAbDeflateError(E.Message());
    }
}

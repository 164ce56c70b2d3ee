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

constexpr int32_t kMaxStoredPiece = 65535;
// Covered bytes at which the first block decides whether normal-level searching deepens.
constexpr int32_t kAdaptiveCheckBytes = 1024;
// A 3-byte match farther than this costs more than its literals.
constexpr int32_t kFarShortMatch = 4096;

// Reads until Count bytes arrived or the source is exhausted.
int32_t ReadFully(TStream& Source, uint8_t* Buffer, int32_t Count) {
    int32_t total = 0;
    while (total < Count) {
        const int32_t got = Source.Read(Buffer + total, Count - total);
        if (got <= 0) break;
        total += got;
    }
    return total;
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
    TAbDfChecksum checksum((Helper.Options() & dfoAdler32) == 0);
    // Without an announced size the source is read to its end, one piece ahead,
    // so that the last piece is known without asking the source for its size.
    const bool announced = Helper.SourceSize() > 0;
    int64_t remaining = announced ? Helper.SourceSize() : INT64_MAX;
    std::vector<uint8_t> piece(static_cast<std::size_t>(std::min<int64_t>(remaining, kMaxStoredPiece)));
    std::vector<uint8_t> next;
    int32_t count = ReadFully(Source, piece.data(), static_cast<int32_t>(piece.size()));
    int64_t total = 0;
    bool wroteBlock = false;
    while (count > 0 || wroteBlock) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(remaining, kMaxStoredPiece));
        // A source shorter than announced ends the stream here, with a final block.
        bool last = count < want || count == remaining;
        int32_t nextCount = 0;
        if (!last) {
            next.resize(static_cast<std::size_t>(std::min<int64_t>(remaining - count, kMaxStoredPiece)));
            nextCount = ReadFully(Source, next.data(), static_cast<int32_t>(next.size()));
            last = nextCount == 0 && !announced;
        }
        if (Helper.ProgressStep() && announced) {
            total += count;
            Helper.ProgressStep()(RoundedPercent(total, Helper.SourceSize()));
        }
        checksum.Update(piece.data(), count);
        const uint8_t header[5] = {static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(count),
                                   static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(~count),
                                   static_cast<uint8_t>(~count >> 8)};
        Dest.WriteBuffer(header, 5);
        Dest.WriteBuffer(piece.data(), count);
        wroteBlock = true;
        if (last) break;
        remaining -= count;
        piece.swap(next);
        count = nextCount;
    }
    return checksum.Value();
}

uint32_t DeflateStaticDynamic(bool StaticOnly, bool Choose, TStream& Source, TAbDeflateHelper& Helper,
                              TStream& Dest) {
    const bool deflate64 = (Helper.Options() & dfoDeflate64) != 0;
    TAbDfInputWindow window(Source, (Helper.Options() & dfoAdler32) == 0, deflate64, Helper.ChainLimit(),
                            Helper.WindowBytes(), Helper.SourceSize());
    if (Helper.ProgressStep()) window.SetProgressStep(Helper.ProgressStep());
    TAbDfOutBitStream bitStream(Dest);
    TAbDfLZStream lzStream(window, deflate64);

    TAbDfMatch pending;
    bool blockFull = false;
    bool adaptiveCheck = true;
    while (window.LookAheadCount() == 3) {
        if (adaptiveCheck && lzStream.CoveredBytes() == kAdaptiveCheckBytes) {
            adaptiveCheck = false;
            // Text without zero bytes gets a deeper search at the normal level.
            if (Helper.LevelLetter() == 'n' && lzStream.LitLenFrequencies()[0] == 0) {
                Helper.SetSufficientLength(Helper.SufficientLength() * 2);
                Helper.SetLazyLimit(Helper.LazyLimit() * 2);
                Helper.SetChainLimit(Helper.ChainLimit() * 2);
                window.SetChainLimit(Helper.ChainLimit());
            }
        }
        if (blockFull) {
            WriteBlock(false, StaticOnly, deflate64, Choose, lzStream, bitStream);
            // The pending match's literal starts the block; positions count modulo 2^32.
            const uint32_t at = static_cast<uint32_t>(window.Position()) - (pending.Length != 0 ? 1 : 0);
            lzStream.Restart(static_cast<int32_t>(at));
            blockFull = false;
        }

        TAbDfMatch found;
        window.SearchMatch(Helper.SufficientLength(), found, pending.Length);
        if (found.Length == 3 && found.Distance > kFarShortMatch) found.Length = 0;

        if (found.Length != 0) {
            if (pending.Length != 0) blockFull = lzStream.PutLiteral(pending.Literal);
            pending = found;
            window.AdvanceOne();
            if (pending.Length >= Helper.LazyLimit()) {
                blockFull = lzStream.PutMatch(pending.Length, pending.Distance);
                window.Advance(pending.Length - 1, pending.Length - 1);
                pending.Length = 0;
            }
        } else {
            if (pending.Length != 0) {
                blockFull = lzStream.PutMatch(pending.Length, pending.Distance);
                window.Advance(pending.Length - 1, pending.Length - 2);
            } else {
                blockFull = lzStream.PutLiteral(found.Literal);
                window.AdvanceOne();
            }
            pending.Length = 0;
        }
    }

    if (window.LookAheadCount() > 0) {
        if (pending.Length != 0) {
            if (pending.Length != 3)
                throw EAssertionFailed("DeflateStaticDynamic: previous match should be length 3");
            lzStream.PutMatch(pending.Length, pending.Distance);
        } else {
            while (window.LookAheadCount() > 0) lzStream.PutLiteral(window.ReadNextByte());
        }
    }
    WriteBlock(true, StaticOnly, deflate64, Choose, lzStream, bitStream);
    bitStream.Flush();
    return window.Checksum();
}

uint32_t Deflate(TStream& Source, TStream& Dest, TAbDeflateHelper* Helper) {
    if (Helper != nullptr && (Helper->Options() & 7) == 0)
        throw EAssertionFailed("Deflate: aHelper.Options must enable some kind of archiving");

    TAbDeflateHelper options;
    if (Helper != nullptr) options.Assign(*Helper);
    const int32_t sourceStart = Source.Position();
    const int32_t destStart = Dest.Position();

    if (!options.ProgressStep())
        options.SetSourceSize(0);
    else if (options.SourceSize() == -1)
        options.SetSourceSize(Source.Size());
    if ((options.Options() & dfoLazyMatch) == 0) options.SetLazyLimit(0);
    if (options.SufficientLength() == -1) options.SetSufficientLength(2147483647);
    if (options.LazyLimit() == -1) options.SetLazyLimit(2147483647);
    if (options.ChainLimit() == -1) options.SetChainLimit(2147483647);

    try {
        std::unique_ptr<TAbLogger> log;
        if (!options.LogFileName().empty()) {
            log = std::make_unique<TAbLogger>(options.LogFileName());
            log->WriteLine("DEFLATING STREAM...");
            log->WriteLine("Need to recompile the app with UseLogging turned on");
        }
        std::unique_ptr<TAbDfEncryptStream> encrypt;
        if (!options.PasswordText().empty())
            encrypt =
                std::make_unique<TAbDfEncryptStream>(Dest, options.VerifierValue(), options.PasswordText());
        TStream& dest = encrypt ? static_cast<TStream&>(*encrypt) : Dest;

        uint32_t checksum;
        switch (options.Options() & 7) {
        case dfoStoredBlocks:
            checksum = DeflateStoredOnly(Source, dest, options);
            break;
        case dfoStaticBlocks:
            checksum = DeflateStaticDynamic(true, false, Source, options, dest);
            break;
        case dfoDynamicBlocks:
            checksum = DeflateStaticDynamic(false, false, Source, options, dest);
            break;
        default:
            checksum = DeflateStaticDynamic(false, true, Source, options, dest);
            break;
        }
        if (Helper != nullptr) {
            Helper->SetPlainCount(Source.Position() - sourceStart);
            Helper->SetCompressedCount(Dest.Position() - destStart);
        }
        return checksum;
    } catch (const EAbInternalDeflateError& e) {
        throw EAbDeflateError(e.Message());
    }
}

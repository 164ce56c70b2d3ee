// The end-record search reads a 22-byte quick test at the very end (an
// archive without comment), then windows of 512 bytes doubling up to 64 KiB
// that overlap by 21 bytes, so that every place a whole record fits is seen.
// A candidate whose comment would run past the end of the stream is passed
// over: it may be a false record inside a real archive comment. Only when no
// other record is found is the last such candidate taken, as other readers
// do for an archive whose comment was cut short.
#include "zip/ZipProbe.h"

#include "archive/SpanStream.h"
#include "zip/ZipRecords.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int32_t FirstWindow = 512;
constexpr int32_t LargestWindow = 65536;

uint32_t LongAt(const uint8_t* Bytes) {
    return uint32_t{Bytes[0]} | uint32_t{Bytes[1]} << 8 | uint32_t{Bytes[2]} << 16 | uint32_t{Bytes[3]} << 24;
}

uint16_t CommentLengthAt(const uint8_t* Record) {
    return static_cast<uint16_t>(Record[20] | Record[21] << 8);
}

uint32_t FirstLong(TStream& Stream) {
    std::array<uint8_t, 4> Head{};
    Stream.Seek(0, soFromBeginning);
    Stream.Read(Head.data(), 4);
    return LongAt(Head.data());
}

bool IsSpanMarker(uint32_t Signature) {
    return Signature == AbZipSpannedSetSignature || Signature == AbZipPossiblySpannedSignature;
}

// Seeks back to a remembered position, also when leaving by an exception.
class TPositionKeeper {
public:
    explicit TPositionKeeper(TStream& Stream) : FStream(Stream), FPosition(Stream.Position()) {}
    ~TPositionKeeper() { FStream.Seek(FPosition, soFromBeginning); }
    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
    TStream& FStream;
    int64_t FPosition;
};

int64_t SearchWindows(TStream& Stream, int64_t Size) {
    std::vector<uint8_t> Window;
    int32_t WindowSize = FirstWindow;
    int64_t Start = Size - WindowSize;
    int64_t CutShort = -1;
    for (;;) {
        const bool Last = Start <= 0;
        if (Last) Start = 0;
        Stream.Seek(Start, soFromBeginning);
        Window.resize(static_cast<size_t>(WindowSize));
        const int32_t Got = Stream.Read(Window.data(), WindowSize);
        if (Got < AbZipEndCentralDirectorySize) return CutShort;
        for (int32_t At = Got - AbZipEndCentralDirectorySize; At >= 0; --At) {
            const uint8_t* Record = Window.data() + At;
            if (LongAt(Record) != AbZipEndCentralDirectorySignature) continue;
            const int64_t RoomAfter = Size - (Start + At + AbZipEndCentralDirectorySize);
            if (CommentLengthAt(Record) <= RoomAfter) return Start + At;
            if (CutShort < 0) CutShort = Start + At;
        }
        if (Last) return CutShort;
        const int64_t NextEnd = Start + AbZipEndCentralDirectorySize - 1;
        WindowSize = std::min(WindowSize * 2, LargestWindow);
        Start = NextEnd - WindowSize;
    }
}

} // namespace

int64_t FindEndRecord(TStream& Stream) {
    auto* Span = dynamic_cast<TAbSpanStream*>(&Stream);
    const bool OldDirectMode = Span && Span->DirectMode();
    if (Span) Span->SetDirectMode(true);
    const int64_t Position = Stream.Position();
    const int64_t Size = Stream.Size();

    // A short quick-test read is no match: the window search then reports
    // the stream as holding no record.
    std::array<uint8_t, AbZipEndCentralDirectorySize> Tail;
    const int64_t TailAt = Stream.Seek(-AbZipEndCentralDirectorySize, soFromEnd);
    if (TailAt >= 0 &&
        Stream.Read(Tail.data(), AbZipEndCentralDirectorySize) == AbZipEndCentralDirectorySize &&
        LongAt(Tail.data()) == AbZipEndCentralDirectorySignature && CommentLengthAt(Tail.data()) == 0) {
        Stream.Seek(TailAt, soFromBeginning);
        return TailAt;
    }
    const int64_t Found = SearchWindows(Stream, Size);
    if (Found >= 0) {
        Stream.Seek(Found, soFromBeginning);
        return Found;
    }
    Stream.Seek(Position, soFromBeginning);
    if (Span) Span->SetDirectMode(OldDirectMode);
    return -1;
}

int32_t ProbeZip(TStream& Stream) {
    TPositionKeeper Keep(Stream);
    if (IsSpanMarker(FirstLong(Stream))) return 2;
    if (FindEndRecord(Stream) < 0) return 0;
    TAbZipDirectoryFileFooter Footer;
    Footer.ReadRecord(Stream);
    return Footer.IsValid() ? 1 : 0;
}

int32_t ProbeSelfExtracting(TStream& Stream) {
    TPositionKeeper Keep(Stream);
    std::array<uint8_t, 4> Head{};
    Stream.Seek(0, soFromBeginning);
    Stream.Read(Head.data(), 4);
    return Head[0] == 'M' && Head[1] == 'Z' && ProbeZip(Stream) == 1 ? 3 : 0;
}

// Span switching for item extraction; see ZipItemSpan.h.
#include "zip/ZipItemSpan.h"

#include "archive/Errors.h"
#include "archive/SpanStream.h"

namespace {

TStream& OpenSpan(TAbZipArchive& Archive, uint16_t Span) {
    TStream* Stream = Archive.Stream();
    bool Abort = false;
    Archive.OpenSpan(Span, Stream, Abort);
    if (Abort || !Stream) throw EAbUserAbort();
    return *Stream;
}

} // namespace

void SwitchToItemSpan(TAbZipArchive& Archive, const TAbZipItem& Item, bool Always) {
    if (!Archive.IsSpanned() || Item.DiskNumberStart() == Archive.CurrentSpan()) return;
    Archive.SetCurrentSpan(Item.DiskNumberStart());
    const auto* Span = dynamic_cast<TAbSpanStream*>(Archive.Stream());
    if (!Span) throw EAbZipBadSpanStream();
    // A stream that moved on by itself is used only when it is on the item's span.
    if (Always || !Span->SwitchedByStream() || Span->SpanNumber() != Item.DiskNumberStart())
        OpenSpan(Archive, Item.DiskNumberStart());
}

TStream& OpenNextSpan(TAbZipArchive& Archive) {
    const auto Next = static_cast<uint16_t>(Archive.CurrentSpan() + 1);
    Archive.SetCurrentSpan(Next);
    if (!dynamic_cast<TAbSpanStream*>(Archive.Stream())) throw EAbZipBadSpanStream();
    return OpenSpan(Archive, Next);
}

void SeekToLocalHeader(TStream& Source, const TAbZipItem& Item) {
    const int64_t Offset = Item.RelativeOffset();
    if (Offset < 0 || Offset >= Source.Size()) throw EAbZipInvalid();
    Source.SetPosition(Offset);
}

// Moving to an item's local header: to the span that holds it in a spanned
// archive, and on to the next span when the data runs past the end of the
// current one.
#pragma once

#include "platform/Streams.h"
#include "zip/ZipArchive.h"

// For a spanned archive whose current span is not the item's starting one:
// makes it current and opens it, unless the span stream already moved there by
// itself (Always ignores that). EAbZipBadSpanStream when the archive's stream
// cannot span; EAbUserAbort when the request for the span is cancelled.
void SwitchToItemSpan(TAbZipArchive& Archive, const TAbZipItem& Item, bool Always);

// Positions Source at Item's local header. An offset at or past the end of
// the file is EAbZipInvalid, never a read from somewhere else.
void SeekToLocalHeader(TStream& Source, const TAbZipItem& Item);

// Opens the span after the current one and gives the archive's new stream.
TStream& OpenNextSpan(TAbZipArchive& Archive);

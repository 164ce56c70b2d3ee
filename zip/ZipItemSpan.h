// Moving a spanned archive to the span that holds an item's data, and on to
// the next span when the data runs past the end of the current one.
#pragma once

#include "platform/Streams.h"
#include "zip/ZipArchive.h"

// For a spanned archive whose current span is not the item's starting one:
// makes it current and opens it, unless the span stream already moved there by
// itself (Always ignores that). EAbZipBadSpanStream when the archive's stream
// cannot span; EAbUserAbort when the request for the span is cancelled.
void SwitchToItemSpan(TAbZipArchive& Archive, const TAbZipItem& Item, bool Always);

// Opens the span after the current one and gives the archive's new stream.
TStream& OpenNextSpan(TAbZipArchive& Archive);

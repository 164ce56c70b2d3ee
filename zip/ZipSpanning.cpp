// Spanned sets: opening another span of the set, answering the span streams'
// requests for the next image or disk, and asking the user for disks.
// Image files are named from the archive name (name.z01, name.z02, ...); the
// last span of a set carries the archive's own name.
#include "archive/DriveServices.h"
#include "archive/Errors.h"
#include "archive/PathText.h"
#include "archive/SpanStream.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/UserHooks.h"
#include "zip/ZipArchive.h"
#include "zip/ZipProbe.h"

namespace {

// Message table codes of the span and disk requests.
constexpr int32_t AbDiskRequestCaption = 11;
constexpr int32_t AbLastDiskRequest = 12;
constexpr int32_t AbDiskNumRequest = 14;
constexpr int32_t AbBlankDisk = 17;
constexpr int32_t AbImageRequestCaption = 34;
constexpr int32_t AbImageNumRequest = 37;
const char* const AbVolumeLabelPattern = "PKBACK# %3.3d";

void RaiseIfAborted(bool Abort) {
    if (Abort) throw EAbUserAbort();
}

// Asks through Event when it is set, else through a message box.
template <typename TEvent, typename... TArgs>
void RequestDisk(TAbZipArchive& Archive, const TEvent& Event, const std::string& Text, bool& Abort,
                 TArgs... Args) {
    Abort = false;
    if (Event)
        Event(&Archive, Args..., Abort);
    else
        Abort = !ConfirmOkCancel(Text, MessageText(AbDiskRequestCaption));
}

} // namespace

std::unique_ptr<TStream> TAbZipArchive::NewSpanStream(const std::string& FileName, uint16_t Mode,
                                                      bool Removable) {
    auto Span = std::make_unique<TAbSpanStream>(FileName, Mode, Removable ? mediaRemovable : mediaLocal,
                                                GetSpanningThreshold());
    InstallSpanCallbacks(*Span);
    return Span;
}

void TAbZipArchive::ReplaceBySpan(const std::string& FileName, int32_t SpanNumber, bool Removable,
                                  TStream*& Stream) {
    auto Span = NewSpanStream(FileName, fmOpenRead, Removable);
    auto& Opened = static_cast<TAbSpanStream&>(*Span);
    if (SpanNumber >= 0) Opened.SetSpanNumber(SpanNumber);
    if (FCurrentSpan != 65535) Opened.SetLastSpan(FEndRecord.DiskNumber);
    ReplaceStream(std::move(Span));
    Stream = this->Stream();
}

void TAbZipArchive::LabelDisk(int32_t Number) {
    WriteVolumeName(Format(AbVolumeLabelPattern, {Number}), DriveLetterOf(ArchiveName()));
}

void TAbZipArchive::OpenSpan(int32_t SpanNumber, TStream*& Stream, bool& Abort) {
    Abort = false;
    std::string Name = ArchiveName();
    if (FOnRemovableDrive) {
        if (SpanNumber >= 0) {
            RequestNthDisk(static_cast<uint8_t>(SpanNumber + 1), Abort);
            RaiseIfAborted(Abort);
        }
        ReplaceBySpan(ArchiveName(), SpanNumber, true, Stream);
        if (FCurrentSpan == 65535 && FindEndRecord(*Stream) < 0) {
            RequestLastDisk(Abort);
            RaiseIfAborted(Abort);
        }
    } else if (OnRequestImage) {
        OnRequestImage(this, SpanNumber, Name, Abort);
        RaiseIfAborted(Abort);
        ReplaceBySpan(Name, SpanNumber, false, Stream);
    } else if (SpanNumber >= 0) {
        // The last span is the archive file itself.
        if (!(IsSpanned() && SpanNumber == FEndRecord.DiskNumber))
            Name = NextVolumeName(Name, static_cast<uint16_t>(SpanNumber));
        if (!FileExists(Name)) throw EAbFileNotFound();
        ReplaceBySpan(Name, SpanNumber, false, Stream);
    } else {
        FAutoSpanNames = true;
        bool Found = false;
        for (uint16_t K = 1; K <= 99 && !Found; ++K) {
            Name = NextVolumeName(Name, K);
            if (!FileExists(Name)) throw EAbFileNotFound();
            ReplaceBySpan(Name, K, false, Stream);
            Found = FindEndRecord(*Stream) >= 0;
        }
        FCurrentSpan = static_cast<uint16_t>(SpanNumber);
        if (!Found) throw EAbFileNotFound();
    }
}

void TAbZipArchive::DoSpanImageRequest(TObject* Sender, int32_t ImageNumber, std::string& ImageName,
                                       bool& Abort) {
    const auto* Span = dynamic_cast<const TAbSpanStream*>(Sender);
    const bool Writing = Span && Span->SpanMode() == spanWriting;
    const bool Removable = Span && Span->MediaKind() == mediaRemovable;
    // The archive's stream moving on by itself: the archive follows, so that
    // the next span asked for explicitly is the one after this.
    if (!Writing && Span && Span == dynamic_cast<const TAbSpanStream*>(Stream()))
        FCurrentSpan = static_cast<uint16_t>(Span->SpanNumber());
    if (Writing && Removable) {
        RequestBlankDisk(Abort);
        LabelDisk(ImageNumber - 1);
    } else if (Removable) {
        RequestNthDisk(static_cast<uint8_t>(ImageNumber), Abort);
    } else {
        RequestSpanImage(Writing, ImageNumber, Abort, ImageName);
    }
}

void TAbZipArchive::RequestSpanImage(bool Writing, int32_t ImageNumber, bool& Abort, std::string& ImageName) {
    if (OnRequestImage) {
        OnRequestImage(this, ImageNumber, ImageName, Abort);
    } else if (FAutoSpanNames) {
        ImageName = NextVolumeName(ImageName, static_cast<uint16_t>(ImageNumber));
        // The last span is the archive file itself, whatever the case of its
        // extension.
        if (!Writing && !FileExists(ImageName)) ImageName = ArchiveName();
    } else if (!Writing) {
        Abort = !ConfirmOkCancel(Format(MessageText(AbImageNumRequest), {ImageNumber}),
                                 MessageText(AbImageRequestCaption));
    }
}

void TAbZipArchive::RequestLastDisk(bool& Abort) {
    RequestDisk(*this, OnRequestLastDisk, MessageText(AbLastDiskRequest), Abort);
}

void TAbZipArchive::RequestNthDisk(uint8_t DiskNumber, bool& Abort) {
    RequestDisk(*this, OnRequestNthDisk, Format(MessageText(AbDiskNumRequest), {DiskNumber}), Abort,
                DiskNumber);
}

void TAbZipArchive::RequestBlankDisk(bool& Abort) {
    SetIsSpanned(true);
    RequestDisk(*this, OnRequestBlankDisk, MessageText(AbBlankDisk), Abort);
}

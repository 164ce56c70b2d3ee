// Span handling. Reading crosses to the next span at the end of the current
// file, only outside direct mode and never past the last span when it is
// known; writing fills each span up to its room and asks for the next one for
// the rest. Seeks never leave the current file: a target outside it leaves
// the position where it is. In reading mode the position is the stream's own
// (the file's is wherever the last refill left it), and a read larger than the
// buffer goes straight to the caller's memory.
#include "archive/SpanStream.h"

#include "archive/DriveServices.h"
#include "archive/Errors.h"
#include "archive/PathText.h"
#include "archive/PercentOf.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int32_t NoLimit = std::numeric_limits<int32_t>::max();
constexpr int32_t ReadAheadSize = 64 * 1024;
} // namespace

TAbSpanStream::TAbSpanStream(const std::string& ArchiveName, uint16_t Mode, TAbMediaKind MediaKind,
                             int32_t Threshold)
    : TAbSpanStream(ArchiveName, Mode, MediaKind, Threshold, nullptr) {
    if (FSpanMode == spanWriting && !CheckMedia(ArchiveName)) throw EAbException("Invalid Media");
    FFile = std::make_unique<TFileStream>(ArchiveName, Mode);
    StartSpan();
}

TAbSpanStream::TAbSpanStream(const std::string& ArchiveName, uint16_t Mode, TAbMediaKind MediaKind,
                             int32_t Threshold, std::unique_ptr<TFileStream> Opened)
    : FMediaKind(MediaKind), FThreshold(Threshold), FImageName(ArchiveName), FFile(std::move(Opened)),
      FFileMode(Mode) {
    if (PathKindOf(ArchiveName) != pkRooted) throw EAbException("Full Path Required");
    FSpanMode = (Mode == fmCreate || (Mode & fmOpenWrite) != 0) ? spanWriting : spanReading;
    if (FFile) StartSpan();
}

void TAbSpanStream::StartSpan() {
    FReadAheadStart = 0;
    FReadAheadLength = 0;
    FPosition = FFile ? FFile->Position() : 0;
    FSpanSize = -1;
}

int32_t TAbSpanStream::ReadFromSpan(uint8_t* Buffer, int32_t Count) {
    const int64_t Offset = FPosition - FReadAheadStart;
    if (Offset < 0 || Offset >= FReadAheadLength) {
        FFile->Seek(FPosition, soFromBeginning);
        if (Count >= ReadAheadSize) {
            const int32_t Got = std::max(FFile->Read(Buffer, Count), 0);
            FPosition += Got;
            return Got;
        }
        FReadAhead.resize(ReadAheadSize);
        FReadAheadStart = FPosition;
        FReadAheadLength = std::max(FFile->Read(FReadAhead.data(), ReadAheadSize), 0);
        if (FReadAheadLength == 0) return 0;
    }
    const int32_t Start = static_cast<int32_t>(FPosition - FReadAheadStart);
    const int32_t Got = std::min(Count, FReadAheadLength - Start);
    std::copy_n(FReadAhead.data() + Start, Got, Buffer);
    FPosition += Got;
    return Got;
}

TAbSpanStream::~TAbSpanStream() = default;

bool TAbSpanStream::CheckMedia(const std::string& Name) {
    FFreeSpace = DriveFreeSpace(Name);
    if (FFreeSpace < -1) FFreeSpace = NoLimit;
    return FFreeSpace != -1 || !FileExists(Name);
}

void TAbSpanStream::OpenNextSpan() {
    FFile.reset();
    ++FSpanNumber;
    const int32_t ImageNumber = FSpanNumber + (FMediaKind == mediaRemovable ? 1 : 0);
    ImageRequest(this, ImageNumber, FImageName, FCancelled);
    if (FCancelled) throw EAbUserAbort();
    FSwitchedByStream = true;
    if (!CheckMedia(FImageName)) throw EAbFileNotFound();
    FFile = std::make_unique<TFileStream>(FImageName, FFileMode);
}

int32_t TAbSpanStream::Read(void* Buffer, int32_t Count) {
    auto* Bytes = static_cast<uint8_t*>(Buffer);
    int32_t Done = 0;
    if (FSpanMode == spanReading) {
        while (Done < Count && FFile) {
            const int32_t Got = ReadFromSpan(Bytes + Done, Count - Done);
            if (Got > 0) {
                Done += Got;
                continue;
            }
            if (FDirectMode || !ImageRequest || (FLastSpan >= 0 && FSpanNumber >= FLastSpan)) break;
            OpenNextSpan();
            StartSpan();
        }
        return Done;
    }
    while (Done < Count && FFile) {
        if (!FDirectMode && FFile->Position() == FFile->Size()) {
            if (!ImageRequest || (FLastSpan >= 0 && FSpanNumber >= FLastSpan)) break;
            OpenNextSpan();
        }
        const int32_t Got = FFile->Read(Bytes + Done, Count - Done);
        if (Got <= 0) break;
        Done += Got;
    }
    return Done;
}

int64_t TAbSpanStream::RoomLeft() {
    if (FMediaKind == mediaRemovable) {
        const int32_t Threshold = FThreshold <= 0 ? NoLimit : FThreshold;
        return std::min(Threshold, std::max(DriveFreeSpace(FImageName), 0));
    }
    return FThreshold - FBytesWritten;
}

int32_t TAbSpanStream::WriteToSpan(const uint8_t* Buffer, int32_t Count) {
    if (Count <= 0 || !FFile) return 0;
    const int32_t Written = FFile->Write(Buffer, Count);
    FBytesWritten += Written;
    return Written;
}

int32_t TAbSpanStream::Write(const void* Buffer, int32_t Count) {
    if (FSpanMode == spanReading || Count <= 0) return 0;
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    int32_t Written = 0;
    if (FMediaKind == mediaLocal && FThreshold <= 0) {
        Written = WriteToSpan(Bytes, Count);
    } else {
        // Room is below Count whenever it is used as a count.
        int64_t Room = RoomLeft();
        if (Room > Count) {
            Written = WriteToSpan(Bytes, Count);
        } else {
            Written = WriteToSpan(Bytes, static_cast<int32_t>(Room));
            // A span that took fewer bytes than it had room for is a failed write, not a full span.
            bool Short = Written < std::max<int64_t>(Room, 0);
            while (Written < Count && !Short) {
                NextSpan();
                Room = RoomLeft();
                const auto Part = static_cast<int32_t>(std::min<int64_t>(Count - Written, Room));
                const int32_t Done = WriteToSpan(Bytes + Written, Part);
                Short = Done < std::max(Part, 0);
                Written += Done;
            }
        }
    }
    FTotalWritten += Written;
    if (WriteProgress) {
        bool Abort = false;
        WriteProgress(PercentOf(FTotalWritten, FTotalSize), Abort);
        if (Abort) return 0;
    }
    return Written;
}

std::string TAbSpanStream::NextSpanName() const {
    const int32_t N = FSpanNumber + 2;
    if (N > 100) return "";
    std::string Extension = ".z";
    if (N < 10) Extension += '0';
    Extension += std::to_string(N);
    return ChangeFileExt(FImageName, Extension);
}

void TAbSpanStream::NextSpan() {
    FFile.reset();
    if (!ImageRequest) throw EAbZipStreamFull();
    std::string Name = FImageName;
    int32_t ImageNumber;
    if (FMediaKind == mediaLocal) {
        Name = NextSpanName();
        ImageNumber = (FSpanNumber + 1) & 0xFF;
    } else {
        ImageNumber = ((FSpanNumber + 2) & 0xFF) + 1;
    }
    for (;;) {
        ImageRequest(this, ImageNumber, Name, FCancelled);
        if (FCancelled) throw EAbUserAbort();
        if (!CheckMedia(Name)) continue;
        FImageName = Name;
        ++FSpanNumber;
        FBytesWritten = 0;
        TFileStream(FImageName, fmCreate);
        FFile = std::make_unique<TFileStream>(FImageName, FFileMode);
        return;
    }
}

int64_t TAbSpanStream::Seek(int64_t Offset, int Origin) {
    if (!FFile) return 0;
    if (FSpanMode == spanWriting) return FFile->Position();
    const int64_t Position = FPosition;
    if (FSpanSize < 0 || Origin == soFromEnd) FSpanSize = FFile->Size();
    int64_t Target;
    switch (Origin) {
    case soFromBeginning:
        Target = Offset;
        break;
    case soFromCurrent:
        Target = Position + Offset;
        break;
    case soFromEnd:
        Target = FSpanSize + Offset;
        break;
    default:
        Target = Position;
        break;
    }
    // A file that grew since its size was taken is asked again before a
    // target past the old end is refused.
    if (Target > FSpanSize) FSpanSize = FFile->Size();
    if (FDirectMode) Target = std::clamp<int64_t>(Target, 0, FSpanSize);
    if (Target < 0 || Target > FSpanSize) return Position;
    FPosition = Target;
    return FPosition;
}

int64_t TAbSpanStream::Size() {
    if (!FFile || FSpanMode == spanWriting) return TStream::Size();
    if (FSpanSize < 0) FSpanSize = FFile->Size();
    return FSpanSize;
}

void TAbSpanStream::SetSize(int64_t NewSize) {
    if (!FFile) return;
    FReadAheadLength = 0;
    FSpanSize = -1;
    if (NewSize == 0) {
        FFile->SetSize(0);
        return;
    }
    const int64_t FreeSpace = DriveFreeSpace(FImageName);
    // Unknown free space sets no limit, rather than cutting the file short.
    const int64_t Limit = FreeSpace < 0 ? NoLimit : FFile->Size() + FreeSpace;
    FFile->SetSize(std::min<int64_t>(NewSize, Limit));
}

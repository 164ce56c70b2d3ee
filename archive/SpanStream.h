// A file stream that can continue over several files of a spanned set:
// removable disks (one file per disk) or local image files (name.z02, ...).
// Writing moves to a new span when the current one is full (the threshold on
// local media, the smaller of threshold and free space on removable media);
// reading asks for the next span at the end of the current file, also in the
// middle of a read, so that a record cut by the end of a span (as some
// writers leave them) reads whole. In direct mode it is a plain file stream
// over the current file. Spans are asked for
// through ImageRequest; without one, reading stops at the end of the file
// and writing past a full span fails. While reading, the stream reads ahead
// into its own buffer and remembers the span's size, so that the many small
// reads and seeks of a directory or an item's headers cost no system call
// each; the size is asked again only for a seek from the end or past it.
#pragma once

#include "archive/ArchiveTypes.h"
#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TAbSpanMode : uint8_t { spanReading = 0, spanWriting = 1 };
enum TAbMediaKind : uint8_t { mediaRemovable = 0, mediaLocal = 1 };

class TAbSpanStream : public TStream, public TObject {
public:
    // The name must be a full path; writing needs usable media.
    TAbSpanStream(const std::string& ArchiveName, uint16_t Mode, TAbMediaKind MediaKind, int32_t Threshold);
    // The same over a file of ArchiveName already open with Mode.
    TAbSpanStream(const std::string& ArchiveName, uint16_t Mode, TAbMediaKind MediaKind, int32_t Threshold,
                  std::unique_ptr<TFileStream> Opened);
    ~TAbSpanStream() override;
    TAbSpanStream(const TAbSpanStream&) = delete;
    TAbSpanStream& operator=(const TAbSpanStream&) = delete;

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    void SetSize(int64_t NewSize) override;
    // While reading, the current span's size as last taken.
    int64_t Size() override;

    TAbSpanMode SpanMode() const { return FSpanMode; }
    TAbMediaKind MediaKind() const { return FMediaKind; }
    int32_t Threshold() const { return FThreshold; }
    int32_t SpanNumber() const { return FSpanNumber; }
    // The number of the span the stream was opened on, so that the spans it
    // moves on to by itself are asked for by their own numbers.
    void SetSpanNumber(int32_t Value) { FSpanNumber = Value; }
    // Reading never moves past this span; -1 while the set's size is unknown.
    void SetLastSpan(int32_t Value) { FLastSpan = Value; }
    const std::string& ImageName() const { return FImageName; }
    // The open file of the current span; none between spans.
    TFileStream* File() const { return FFile.get(); }
    bool DirectMode() const { return FDirectMode; }
    void SetDirectMode(bool Value) { FDirectMode = Value; }
    bool SwitchedByStream() const { return FSwitchedByStream; }
    void SetSwitchedByStream(bool Value) { FSwitchedByStream = Value; }
    int64_t TotalWritten() const { return FTotalWritten; }
    int64_t TotalSize() const { return FTotalSize; }
    void SetTotalSize(int64_t Value) { FTotalSize = Value; }

    // Asked for the next or previous span (Sender is this stream).
    TAbRequestImageEvent ImageRequest;
    // Told the share of TotalSize written; Abort makes the write report 0 bytes.
    TAbProgressEvent WriteProgress;

private:
    bool CheckMedia(const std::string& Name);
    void NextSpan();
    std::string NextSpanName() const;
    int64_t RoomLeft();
    int32_t WriteToSpan(const uint8_t* Buffer, int32_t Count);
    // Reading mode: the next bytes of the current span from the buffer, refilled
    // at the logical position; 0 at the span's end.
    int32_t ReadFromSpan(uint8_t* Buffer, int32_t Count);
    // Reading mode: a new span file is open; forgets the buffer and its size.
    void StartSpan();
    // Asks for the next image of the set and opens it, when a read reaches
    // the end of a span.
    void OpenNextSpan();

    TAbSpanMode FSpanMode;
    TAbMediaKind FMediaKind;
    int32_t FThreshold;
    int32_t FSpanNumber = 0;
    int32_t FLastSpan = -1;
    std::string FImageName;
    bool FCancelled = false;
    int64_t FBytesWritten = 0;
    int32_t FFreeSpace = 0;
    std::unique_ptr<TFileStream> FFile;
    uint16_t FFileMode;
    bool FDirectMode = false;
    bool FSwitchedByStream = false;
    int64_t FTotalWritten = 0;
    int64_t FTotalSize = 0;
    std::vector<uint8_t> FReadAhead;
    int64_t FReadAheadStart = 0;
    int32_t FReadAheadLength = 0;
    int64_t FPosition = 0;
    int64_t FSpanSize = -1;
};

// The platform's stream classes. TStream is the abstract byte stream the whole
// engine reads and writes through; position and size are derived from Seek, as
// the engine's own streams override only Read, Write, Seek and SetSize.
// Sizes and positions are 64-bit; a single transfer moves at most 2 GiB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to Count bytes; gives the number read, possibly fewer.
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    // Writes up to Count bytes; gives the number written.
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    // Moves the position; Origin is soFromBeginning, soFromCurrent or soFromEnd.
    virtual int64_t Seek(int64_t Offset, int Origin) = 0;
    virtual void SetSize(int64_t NewSize);

    int64_t Position();
    void SetPosition(int64_t Pos);
    virtual int64_t Size();

    // Full transfers: EReadError / EWriteError when fewer bytes move.
    void ReadBuffer(void* Buffer, int32_t Count);
    void WriteBuffer(const void* Buffer, int32_t Count);
    // Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
public:
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

    void Clear();
    void LoadFromStream(TStream& Source);
    void LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Dest);
    void SaveToFile(const std::string& FileName);
    const uint8_t* Memory() const { return FData.data(); }
    uint8_t* Memory() { return FData.data(); }

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// Open modes: fmCreate, or an access mode combined with a sharing mode.
enum : uint16_t {
    fmCreate = 0xFFFF,
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
};

// A file opened by its internal (Windows-form) name. Failure raises
// EFCreateError or EFOpenError, carrying the system's code. Only fmCreate
// creates or truncates; the other modes open an existing file as it is.
// Read gives fewer bytes only at the end of the file, and Write all of them:
// any failure of the system raises EInOutError with its code (112 for a full
// disk, 30 / 29 for a device read / write fault) and the file's name. Seek
// gives -1 for a position before the start and raises on any other failure,
// as Size does. Sharing is enforced between processes: an
// open that denies writing (exclusive or deny-write) holds an exclusive lock
// on the file while it is open, and fails at once with the sharing violation
// (32) when another open holds one; so does an open that asks to write.
// Only regular files open: a directory, pipe or device is refused as access
// denied, so that no search result can make the engine block on a pipe.
class TFileStream : public TStream {
    struct TKey {};

public:
    TFileStream(const std::string& FileName, uint16_t Mode);
    // Opens without raising: empty, with the Windows-numbered error code, on failure.
    static std::unique_ptr<TFileStream> TryOpen(const std::string& FileName, uint16_t Mode,
                                                int32_t& ErrorCode);
    // Takes over a descriptor the platform layer opened itself.
    static std::unique_ptr<TFileStream> Adopt(const std::string& FileName, int Handle);
    TFileStream(TKey, std::string FileName, int Handle) : FFileName(std::move(FileName)), FHandle(Handle) {}
    // Closes quietly; call Close to see the failure of a close after writing.
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    void SetSize(int64_t NewSize) override;
    // One query of the open file, not three seeks.
    int64_t Size() override;

    // Closes the file, raising EInOutError when the system reports that
    // written data did not reach it; the stream is then unusable.
    void Close();

    const std::string& FileName() const { return FFileName; }
    // Called once the open file was renamed, so the stream keeps its name.
    void Renamed(const std::string& NewName) { FFileName = NewName; }
    // The host file descriptor, for the platform layer's own services.
    int Handle() const { return FHandle; }

private:
    // The failure of an open in Mode, for the Windows-numbered Code.
    [[noreturn]] static void RaiseOpenFailure(const std::string& FileName, uint16_t Mode, int32_t Code);

    std::string FFileName;
    int FHandle = -1;
};

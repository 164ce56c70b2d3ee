// A stream kept in 4096-byte pages, at most MemoryLimit bytes of them in
// memory; the least recently used page leaves memory for a swap file when the
// limit is reached. The swap file (an unnamed "VMS" temporary in SwapFolder)
// is made only when a dirty page first has to leave memory and vanishes with
// the stream. Bytes never written read as zero. Pages in memory are kept sorted
// by offset; the page used last is tried before any search. Neighbouring
// pages share one swap-file transfer: dirty neighbours leave with a leaving
// page (staying in memory, clean), and a sequential read brings the following
// pages in with the one asked for.
#pragma once

#include "platform/Streams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAbVirtualMemoryStream : public TStream {
public:
    static constexpr int32_t PageSize = 4096;
    static constexpr int32_t MaxPages = 256;

    TAbVirtualMemoryStream();
    ~TAbVirtualMemoryStream() override;
    TAbVirtualMemoryStream(const TAbVirtualMemoryStream&) = delete;
    TAbVirtualMemoryStream& operator=(const TAbVirtualMemoryStream&) = delete;

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    // EAbVMSInvalidOrigin for an origin other than 0, 1, 2.
    int64_t Seek(int64_t Offset, int Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t Size() override { return FSize; }

    int32_t MemoryLimit() const { return FMemoryLimit; }
    // Rounds up to whole pages, 1 to 256 of them; extra pages leave memory.
    void SetMemoryLimit(int32_t Bytes);
    const std::string& SwapFolder() const { return FSwapFolder; }
    void SetSwapFolder(const std::string& Value) { FSwapFolder = Value; }
    // The swap file's label (it has no name in the folder); empty until one exists.
    const std::string& SwapFileName() const { return FSwapFileName; }

private:
    struct TPage {
        int64_t PageOffset = 0;
        int32_t LastUse = 0;
        bool Dirty = false;
        std::array<uint8_t, PageSize> Data{};
    };

    // Pages moved to or from the swap file by one file transfer, at most.
    static constexpr int32_t MaxTransferPages = 16;

    size_t FindIndex(int64_t Offset) const;
    TPage* PageAt(int64_t Offset);
    TPage* GetPage(int64_t Offset);
    // Brings a page that is not in memory in, with Data or else with its
    // swapped or zero contents.
    TPage* InstallPage(int64_t Offset, const uint8_t* Data);
    int32_t NewStamp();
    size_t LeastRecentlyUsed() const;
    void SwapOut(size_t Index);
    void SwapRead(int64_t Offset, int32_t Pages);
    void OpenSwapFile();
    void SwapSeek(int64_t Offset);

    TPage* FCurrentPage = nullptr;
    int32_t FUseCounter = 0;
    int32_t FMemoryLimit = 0;
    int32_t FPageLimit = 0;
    std::vector<std::unique_ptr<TPage>> FPages;
    int64_t FPosition = 0;
    int64_t FSize = 0;
    std::string FSwapFolder;
    std::string FSwapFileName;
    int64_t FSwapSize = 0;
    std::unique_ptr<TStream> FSwapFile;
    // Where the swap file stands, so that transfers in file order skip the seek.
    int64_t FSwapPosition = -1;
    // Transfer buffers; apart, since pages coming in may push others out.
    std::vector<uint8_t> FReadBuffer;
    std::vector<uint8_t> FWriteBuffer;
};

// Paging for TAbVirtualMemoryStream. Pages in memory live in a vector sorted
// by offset (at most 256, so insertion is cheap); least recently used is
// decided by a global stamp. The swap file is a platform file stream; its
// position is tracked so that transfers in file order cost no extra seek.
// The swap file has no name in its folder from the start, so that no
// ending of the process, a kill included, leaves it behind.
#include "archive/VirtualMemoryStream.h"

#include "archive/Errors.h"
#include "archive/FileServices.h"
#include "platform/Streams.h"
#include "platform/TempFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr int32_t DefaultMemoryLimit = 102400;
constexpr int64_t PageMask = ~int64_t{TAbVirtualMemoryStream::PageSize - 1};
} // namespace

TAbVirtualMemoryStream::TAbVirtualMemoryStream() {
    FMemoryLimit = DefaultMemoryLimit;
    FPageLimit = DefaultMemoryLimit / PageSize;
    auto First = std::make_unique<TPage>();
    First->LastUse = NewStamp();
    FCurrentPage = First.get();
    FPages.push_back(std::move(First));
}

TAbVirtualMemoryStream::~TAbVirtualMemoryStream() = default;

int32_t TAbVirtualMemoryStream::NewStamp() {
    if (FUseCounter == std::numeric_limits<int32_t>::max()) {
        for (auto& Page : FPages) Page->LastUse = 0;
        FUseCounter = 0;
    }
    return ++FUseCounter;
}

size_t TAbVirtualMemoryStream::LeastRecentlyUsed() const {
    size_t Oldest = 0;
    for (size_t I = 1; I < FPages.size(); ++I)
        if (FPages[I]->LastUse < FPages[Oldest]->LastUse) Oldest = I;
    return Oldest;
}

size_t TAbVirtualMemoryStream::FindIndex(int64_t Offset) const {
    if (FPages.size() < 4) {
        size_t Index = 0;
        while (Index < FPages.size() && FPages[Index]->PageOffset < Offset) ++Index;
        return Index;
    }
    return static_cast<size_t>(
        std::lower_bound(FPages.begin(), FPages.end(), Offset,
                         [](const std::unique_ptr<TPage>& P, int64_t O) { return P->PageOffset < O; }) -
        FPages.begin());
}

TAbVirtualMemoryStream::TPage* TAbVirtualMemoryStream::PageAt(int64_t Offset) {
    if (FCurrentPage && FCurrentPage->PageOffset == Offset) return FCurrentPage;
    return GetPage(Offset);
}

TAbVirtualMemoryStream::TPage* TAbVirtualMemoryStream::GetPage(int64_t Offset) {
    const size_t Index = FindIndex(Offset);
    if (Index < FPages.size() && FPages[Index]->PageOffset == Offset) {
        FCurrentPage = FPages[Index].get();
        FCurrentPage->LastUse = NewStamp();
        return FCurrentPage;
    }
    // A swap-in right where the swap file stands continues a sequential
    // read: the pages after it come in with the same file read.
    if (FSwapFile && Offset < FSwapSize && FSwapPosition == Offset) {
        const int64_t NextInMemory =
            Index < FPages.size() ? FPages[Index]->PageOffset : std::numeric_limits<int64_t>::max();
        const int32_t MaxRun = std::min(MaxTransferPages, FPageLimit / 2);
        int32_t Run = 1;
        for (int64_t Next = Offset + PageSize; Run < MaxRun && Next < FSwapSize && Next < NextInMemory;
             Next += PageSize)
            ++Run;
        if (Run > 1) {
            SwapRead(Offset, Run);
            // The page asked for comes in last, so that it is the newest and current.
            for (int32_t K = Run - 1; K > 0; --K)
                InstallPage(Offset + int64_t{K} * PageSize,
                            FReadBuffer.data() + static_cast<size_t>(K) * PageSize);
            return InstallPage(Offset, FReadBuffer.data());
        }
    }
    return InstallPage(Offset, nullptr);
}

TAbVirtualMemoryStream::TPage* TAbVirtualMemoryStream::InstallPage(int64_t Offset, const uint8_t* Data) {
    size_t Insert = FindIndex(Offset);
    std::unique_ptr<TPage> Page;
    if (static_cast<int32_t>(FPages.size()) < FPageLimit) {
        Page = std::make_unique<TPage>();
    } else {
        const size_t Victim = LeastRecentlyUsed();
        if (FPages[Victim]->Dirty) SwapOut(Victim);
        Page = std::move(FPages[Victim]);
        FPages.erase(FPages.begin() + static_cast<std::ptrdiff_t>(Victim));
        if (Victim < Insert) --Insert;
        if (FCurrentPage == Page.get()) FCurrentPage = nullptr;
    }
    Page->PageOffset = Offset;
    Page->LastUse = NewStamp();
    Page->Dirty = false;
    if (Data) {
        std::memcpy(Page->Data.data(), Data, PageSize);
    } else if (FSwapFile && Offset < FSwapSize) {
        SwapRead(Offset, 1);
        std::memcpy(Page->Data.data(), FReadBuffer.data(), PageSize);
    } else {
        Page->Data.fill(0);
    }
    FCurrentPage = Page.get();
    FPages.insert(FPages.begin() + static_cast<std::ptrdiff_t>(Insert), std::move(Page));
    return FCurrentPage;
}

void TAbVirtualMemoryStream::OpenSwapFile() {
    const std::string Folder = IsExistingDirectory(FSwapFolder) ? FSwapFolder : TempDirectory();
    std::unique_ptr<TFileStream> File;
    try {
        File = OpenUnnamedTempFile(Folder, "VMS");
    } catch (const std::exception&) {
        throw EAbVMSErrorOpenSwap(Folder);
    }
    const std::string Name = File->FileName();
    FSwapFile = std::move(File);
    FSwapFileName = Name;
    FSwapSize = 0;
    FSwapPosition = 0;
}

void TAbVirtualMemoryStream::SwapSeek(int64_t Offset) {
    if (FSwapPosition == Offset) return;
    FSwapPosition = -1;
    if (FSwapFile->Seek(Offset, soFromBeginning) != Offset) throw EAbVMSSeekFail(FSwapFileName);
    FSwapPosition = Offset;
}

void TAbVirtualMemoryStream::SwapOut(size_t Index) {
    // Dirty pages that follow the leaving one go out with it and stay in
    // memory, clean: sequential writing costs one file write per run of
    // pages instead of one per page.
    size_t Last = Index;
    while (Last + 1 < FPages.size() && static_cast<int32_t>(Last + 1 - Index) < MaxTransferPages &&
           FPages[Last + 1]->Dirty && FPages[Last + 1]->PageOffset == FPages[Last]->PageOffset + PageSize)
        ++Last;
    const int64_t Offset = FPages[Index]->PageOffset;
    const int32_t Count = static_cast<int32_t>(Last - Index + 1) * PageSize;
    FWriteBuffer.resize(static_cast<size_t>(MaxTransferPages) * PageSize);
    for (size_t I = Index; I <= Last; ++I)
        std::memcpy(FWriteBuffer.data() + (I - Index) * PageSize, FPages[I]->Data.data(), PageSize);
    if (!FSwapFile) OpenSwapFile();
    SwapSeek(Offset);
    const int32_t Written = FSwapFile->Write(FWriteBuffer.data(), Count);
    FSwapPosition = Written == Count ? Offset + Count : -1;
    if (Written != Count) throw EAbVMSWriteFail(Count, FSwapFileName);
    FSwapSize = std::max(FSwapSize, Offset + Count);
    for (size_t I = Index; I <= Last; ++I) FPages[I]->Dirty = false;
}

void TAbVirtualMemoryStream::SwapRead(int64_t Offset, int32_t Pages) {
    const int32_t Count = Pages * PageSize;
    FReadBuffer.resize(static_cast<size_t>(MaxTransferPages) * PageSize);
    SwapSeek(Offset);
    const int32_t Got = FSwapFile->Read(FReadBuffer.data(), Count);
    FSwapPosition = Got == Count ? Offset + Count : -1;
    if (Got != Count) throw EAbVMSReadFail(Count, FSwapFileName);
}

int32_t TAbVirtualMemoryStream::Read(void* Buffer, int32_t Count) {
    if (FPosition < 0 || Count <= 0) return 0;
    if (FPosition >= FSize) return 0;
    Count = static_cast<int32_t>(std::min<int64_t>(Count, FSize - FPosition));
    auto* Out = static_cast<uint8_t*>(Buffer);
    int64_t Pos = FPosition;
    int32_t Left = Count;
    while (Left > 0) {
        TPage* Page = PageAt(Pos & PageMask);
        const auto InPage = static_cast<int32_t>(Pos - Page->PageOffset);
        const int32_t N = std::min(Left, PageSize - InPage);
        std::memcpy(Out, Page->Data.data() + InPage, static_cast<size_t>(N));
        Out += N;
        Pos += N;
        Left -= N;
    }
    FPosition = Pos;
    return Count;
}

int32_t TAbVirtualMemoryStream::Write(const void* Buffer, int32_t Count) {
    if (FPosition < 0 || Count <= 0) return 0;
    const auto* In = static_cast<const uint8_t*>(Buffer);
    int64_t Pos = FPosition;
    int32_t Left = Count;
    while (Left > 0) {
        TPage* Page = PageAt(Pos & PageMask);
        const auto InPage = static_cast<int32_t>(Pos - Page->PageOffset);
        const int32_t N = std::min(Left, PageSize - InPage);
        std::memcpy(Page->Data.data() + InPage, In, static_cast<size_t>(N));
        Page->Dirty = true;
        In += N;
        Pos += N;
        Left -= N;
    }
    FPosition = Pos;
    FSize = std::max(FSize, FPosition);
    return Count;
}

int64_t TAbVirtualMemoryStream::Seek(int64_t Offset, int Origin) {
    switch (Origin) {
    case soFromBeginning:
        FPosition = Offset;
        break;
    case soFromCurrent:
        FPosition += Offset;
        break;
    case soFromEnd:
        FPosition = FSize + Offset;
        break;
    default:
        throw EAbVMSInvalidOrigin(Origin);
    }
    return FPosition;
}

void TAbVirtualMemoryStream::SetSize(int64_t NewSize) {
    NewSize = std::max<int64_t>(NewSize, 0);
    if (NewSize < FSize) {
        // The page holding the last remaining byte stays.
        const int64_t KeepBelow = (NewSize + PageSize - 1) & PageMask;
        std::erase_if(FPages, [&](const std::unique_ptr<TPage>& Page) {
            if (Page->PageOffset < KeepBelow) return false;
            if (FCurrentPage == Page.get()) FCurrentPage = nullptr;
            return true;
        });
        // Cut bytes must read as zero if the stream grows again: drop the swap
        // file's pages beyond the kept ones (so that no later swap size brings
        // their old contents back) and clear the kept last page's tail.
        if (FSwapFile && FSwapSize > KeepBelow) {
            FSwapPosition = -1;
            FSwapFile->SetSize(KeepBelow);
            FSwapSize = KeepBelow;
        }
        if (NewSize < KeepBelow) {
            TPage* Last = PageAt(NewSize & PageMask);
            std::fill(Last->Data.begin() + (NewSize - Last->PageOffset), Last->Data.end(), 0);
            Last->Dirty = true;
        }
    }
    FSize = NewSize;
    if (FPosition > NewSize) FPosition = NewSize;
}

void TAbVirtualMemoryStream::SetMemoryLimit(int32_t Bytes) {
    const int64_t Pages = (int64_t{Bytes} + PageSize - 1) / PageSize;
    FPageLimit = static_cast<int32_t>(std::clamp<int64_t>(Pages, 1, MaxPages));
    while (static_cast<int32_t>(FPages.size()) > FPageLimit) {
        const size_t Victim = LeastRecentlyUsed();
        if (FPages[Victim]->Dirty) SwapOut(Victim);
        if (FCurrentPage == FPages[Victim].get()) FCurrentPage = nullptr;
        FPages.erase(FPages.begin() + static_cast<std::ptrdiff_t>(Victim));
    }
    FMemoryLimit = FPageLimit * PageSize;
}

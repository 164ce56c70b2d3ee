// The storage streams: paging with a swap file, spanned writing and reading
// over image files, the sliding history window and temporary files.
#include "archive/SlidingWindowStream.h"
#include "archive/SpanStream.h"
#include "archive/TempFileStream.h"
#include "archive/VirtualMemoryStream.h"

#include "archive/Errors.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

// The same count and seed give the same bytes in every run, since the standard fixes the output of
// mt19937, so a failing step can be repeated.
std::vector<uint8_t> Pattern(size_t Count, uint32_t Seed = 1) {
    std::vector<uint8_t> Bytes(Count);
    std::mt19937 Random(Seed);
    for (auto& B : Bytes) B = static_cast<uint8_t>(Random());
    return Bytes;
}

// A stream may hand out fewer bytes than asked for, so this reads on until Count is reached or a
// read gives nothing. The result is cut to what arrived; comparing it with the expected bytes
// therefore checks the length too, and callers may ask for more than there is.
std::vector<uint8_t> ReadAll(TStream& Stream, int32_t Count) {
    std::vector<uint8_t> Bytes(static_cast<size_t>(Count));
    int32_t Done = 0;
    while (Done < Count) {
        const int32_t Got = Stream.Read(Bytes.data() + Done, Count - Done);
        if (Got <= 0) break;
        Done += Got;
    }
    Bytes.resize(static_cast<size_t>(Done));
    return Bytes;
}

std::vector<std::string> FilesIn(const TTempFolder& Folder) {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path()))
        Names.push_back(Entry.path().filename().string());
    // A directory iterator gives names in no fixed order.
    std::sort(Names.begin(), Names.end());
    return Names;
}

TEST(VirtualMemoryStream, SwapFileIsMadeOnlyPastTheMemoryLimitAndNeverShowsInItsFolder) {
    TTempFolder Folder;
    // One byte more than the limit of 102400, which is 25 pages of 4096. The first write fills
    // memory exactly and must not open a swap file; the last byte needs a 26th page.
    const auto Data = Pattern(102401);
    TAbVirtualMemoryStream Stream;
    Stream.SetSwapFolder(Folder.Internal());
    EXPECT_EQ(Stream.MemoryLimit(), 102400);
    Stream.WriteBuffer(Data.data(), 102400);
    EXPECT_EQ(Stream.SwapFileName(), "");

    Stream.WriteBuffer(Data.data() + 102400, 1);
    // The swap file exists from here on, but has no name a kill could leave behind.
    EXPECT_EQ(ExtractFilePath(Stream.SwapFileName()), Folder.Internal() + "\\");
    EXPECT_EQ(ExtractFileName(Stream.SwapFileName()).substr(0, 3), "VMS");
    // Reading from the start needs all 26 pages although only 25 fit in memory, so the page that
    // was moved out has to come back unchanged.
    Stream.SetPosition(0);
    EXPECT_EQ(ReadAll(Stream, 200000), Data);
    // Windows drops the name of an open file only with POSIX deletes, which
    // Wine (whose runs export WINEPREFIX) does not have.
    if (std::getenv("WINEPREFIX")) GTEST_SKIP() << "Wine keeps the swap file's name until it is closed";
    EXPECT_TRUE(FilesIn(Folder).empty());
}

TEST(VirtualMemoryStream, UnwrittenBytesReadAsZero) {
    TTempFolder Folder;
    TAbVirtualMemoryStream Stream;
    Stream.SetSwapFolder(Folder.Internal());
    // Seeking past the end is allowed and changes no size by itself; the one byte written there
    // makes the size 1000001. The gap is far larger than the memory limit, so pages that were
    // never written must read as zero as well.
    Stream.Seek(1000000, soFromBeginning);
    Stream.WriteBuffer("\x7F", 1);
    EXPECT_EQ(Stream.Size(), 1000001);
    Stream.SetPosition(0);
    auto Bytes = ReadAll(Stream, 1000001);
    ASSERT_EQ(Bytes.size(), 1000001u);
    EXPECT_EQ(Bytes.back(), 0x7F);
    Bytes.pop_back();
    EXPECT_TRUE(std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t B) { return B == 0; }));
}

TEST(VirtualMemoryStream, ReadsStopAtTheEnd) {
    TAbVirtualMemoryStream Stream;
    const auto Data = Pattern(5000);
    Stream.WriteBuffer(Data.data(), 5000);
    uint8_t Buffer[10];
    // From position 4996 only 4 of the 10 bytes exist. The short count is the sole sign of the
    // end, and the next read gives 0.
    Stream.Seek(-4, soFromEnd);
    EXPECT_EQ(Stream.Read(Buffer, 10), 4);
    EXPECT_EQ(Stream.Position(), 5000);
    EXPECT_EQ(Stream.Read(Buffer, 10), 0);
    // A seek is not held to the stream's range: 5000 + 10 gives 5010, and 5010 - 5020 gives -10.
    // Reads at both places and a write at the negative one return 0, and the position stays.
    Stream.Seek(10, soFromEnd);
    EXPECT_EQ(Stream.Read(Buffer, 10), 0);
    EXPECT_EQ(Stream.Position(), 5010);
    Stream.Seek(-5020, soFromCurrent);
    EXPECT_EQ(Stream.Read(Buffer, 10), 0);
    EXPECT_EQ(Stream.Write(Buffer, 10), 0);
    EXPECT_EQ(Stream.Position(), -10);
}

TEST(VirtualMemoryStream, BadOriginIsRefused) {
    TAbVirtualMemoryStream Stream;
    try {
        // Origins run from 0 to 2, so 3 is the first invalid one.
        Stream.Seek(0, 3);
        ADD_FAILURE();
    } catch (const EAbVMSInvalidOrigin& E) {
        EXPECT_EQ(E.Message(), "VMS: invalid origin 3, should be 0, 1, 2");
        EXPECT_EQ(E.ErrorCode, 201);
    }
}

TEST(VirtualMemoryStream, MemoryLimitIsWholePagesFromOneTo256) {
    TAbVirtualMemoryStream Stream;
    // The limit is rounded up to whole pages and held between 1 and 256 of them: 0 still gives one
    // page, 5000 gives two, and 1 << 24 is cut to 256 * 4096 = 1 << 20.
    const std::pair<int32_t, int32_t> Cases[] = {
        {0, 4096}, {1, 4096}, {5000, 8192}, {1 << 20, 1 << 20}, {1 << 24, 1 << 20}};
    for (const auto& [Bytes, Limit] : Cases) {
        Stream.SetMemoryLimit(Bytes);
        EXPECT_EQ(Stream.MemoryLimit(), Limit) << Bytes;
    }
}

// Random writes, reads and resizes against a plain byte vector, with a memory
// of a few pages so that nearly every step moves pages in or out.
TEST(VirtualMemoryStream, MatchesAPlainBufferUnderRandomUse) {
    // That is 12288 and 49152 bytes of memory, while writes can reach almost 69000, so both limits
    // can be exceeded.
    for (const int32_t Pages : {3, 12}) {
        TTempFolder Folder;
        TAbVirtualMemoryStream Stream;
        Stream.SetSwapFolder(Folder.Internal());
        Stream.SetMemoryLimit(Pages * 4096);
        std::vector<uint8_t> Model;
        // The fixed seed repeats the same draws for both page counts, and a failure names a step
        // that can be reached again.
        std::mt19937 Random(7);
        for (int Step = 0; Step < 3000; ++Step) {
            const int32_t Position = static_cast<int32_t>(Random() % 60000);
            const int32_t Count = static_cast<int32_t>(Random() % 9000);
            switch (Random() % 8) {
            case 0: {
                const int32_t NewSize = static_cast<int32_t>(Random() % 50000);
                Stream.SetSize(NewSize);
                // Growing the vector fills it with zeros, so the stream must do the same, also
                // where an earlier shrink cut off written bytes. Old page contents must not show
                // again.
                Model.resize(static_cast<size_t>(NewSize));
                break;
            }
            case 1:
            case 2:
            case 3: {
                const auto Data = Pattern(static_cast<size_t>(Count), static_cast<uint32_t>(Step));
                Stream.SetPosition(Position);
                ASSERT_EQ(Stream.Write(Data.data(), Count), Count);
                // A write may start past the end; the resize puts zeros into the gap, which the
                // stream has to match.
                Model.resize(std::max(Model.size(), static_cast<size_t>(Position + Count)));
                std::copy(Data.begin(), Data.end(), Model.begin() + Position);
                break;
            }
            default: {
                Stream.SetPosition(Position);
                std::vector<uint8_t> Got(static_cast<size_t>(Count));
                const int32_t N = Stream.Read(Got.data(), Count);
                // The bytes left after Position, at most Count: with size 10000, position 8000 and
                // count 5000 that is 2000. A position past the end gives a negative rest, held at
                // 0.
                ASSERT_EQ(N, std::clamp<int32_t>(static_cast<int32_t>(Model.size()) - Position, 0, Count));
                ASSERT_TRUE(std::equal(Got.begin(), Got.begin() + N, Model.begin() + Position))
                    << Pages << " pages, step " << Step;
            }
            }
            ASSERT_EQ(Stream.Size(), static_cast<int32_t>(Model.size()));
        }
        // Without a swap file the run would have tested memory pages only.
        EXPECT_NE(Stream.SwapFileName(), "");
    }
}

class SpanStream : public ::testing::Test {
protected:
    std::string Name(const std::string& Relative) const { return Folder.Internal(Relative); }
    TTempFolder Folder;
    std::vector<std::pair<int32_t, std::string>> Requests;
    // Notes each request and leaves the proposed name as it is, so the stream goes on in the file
    // it proposed itself. It captures the fixture, so it is only good while the test object lives.
    TAbRequestImageEvent Recorder = [this](TObject*, int32_t Number, std::string& ImageName, bool&) {
        Requests.emplace_back(Number, ImageName);
    };
};

TEST_F(SpanStream, NeedsAFullPath) {
    try {
        // A name without a drive or share is refused even for fmCreate. The exception is made from
        // a message alone, hence code 0.
        TAbSpanStream Stream("archive.zip", fmCreate, mediaLocal, 0);
        ADD_FAILURE();
    } catch (const EAbException& E) {
        EXPECT_EQ(E.Message(), "Full Path Required");
        EXPECT_EQ(E.ErrorCode, 0);
    }
    // A share is a full path; it exists nowhere here, so only the open fails.
    EXPECT_THROW(TAbSpanStream("\\\\server\\share\\archive.zip", fmOpenRead, mediaLocal, 0), EFOpenError);
    TAbSpanStream Stream(Name("archive.zip"), fmCreate, mediaLocal, 0);
    EXPECT_EQ(Stream.SpanMode(), spanWriting);
}

TEST_F(SpanStream, WritingModeNeverSeeksAndReadingModeNeverWrites) {
    {
        TAbSpanStream Stream(Name("a.zip"), fmCreate, mediaLocal, 0);
        Stream.WriteBuffer("0123456789", 10);
        // While writing, a seek moves nothing and answers with the current position, 10, whatever
        // offset is asked for. Size equals the position because output only ever goes to the end.
        EXPECT_EQ(Stream.Seek(2, soFromBeginning), 10);
        EXPECT_EQ(Stream.Size(), Stream.Position());
    }
    // Opening for reading and writing still gives reading mode, where Write takes no bytes.
    for (const uint16_t Mode : {uint16_t(fmOpenRead), uint16_t(fmOpenReadWrite | fmShareDenyWrite)}) {
        TAbSpanStream Stream(Name("a.zip"), Mode, mediaLocal, 0);
        EXPECT_EQ(Stream.SpanMode(), spanReading);
        EXPECT_EQ(Stream.Write("x", 1), 0);
        EXPECT_EQ(Stream.Seek(-3, soFromEnd), 7);
        // Outside the file (and outside direct mode) the position stays.
        EXPECT_EQ(Stream.Seek(50, soFromBeginning), 7);
        Stream.SetDirectMode(true);
        // Direct mode moves to the nearest end instead of staying: 50 is held at the size, 10, and
        // 10 - 50 is held at 0.
        EXPECT_EQ(Stream.Seek(50, soFromBeginning), 10);
        EXPECT_EQ(Stream.Seek(-50, soFromCurrent), 0);
    }
}

TEST_F(SpanStream, ThresholdSplitsWritesIntoImageFiles) {
    {
        // With 100 bytes per image, the second write of 10 is split: 5 bytes fill set.zip and 5
        // open set.z02. The next 95 bring set.z02 to exactly 100.
        TAbSpanStream Stream(Name("set.zip"), fmCreate, mediaLocal, 100);
        Stream.ImageRequest = Recorder;
        const auto Data = Pattern(200);
        Stream.WriteBuffer(Data.data(), 95);
        Stream.WriteBuffer(Data.data() + 95, 10);
        EXPECT_EQ(Requests, (decltype(Requests){{1, Name("set.z02")}}));
        // Exactly the room left fills the span without a new one...
        Stream.WriteBuffer(Data.data() + 105, 95);
        EXPECT_EQ(Requests.size(), 1u);
        // ...and the next byte starts one.
        Stream.WriteBuffer(Data.data() + 200 - 1, 1);
        // The request number is one less than the number in the name: request 2 proposes set.z03.
        EXPECT_EQ(Requests.back(), std::make_pair(2, Name("set.z03")));
        EXPECT_EQ(Stream.TotalWritten(), 201);
    }
    // The sizes are read after the block has destroyed the stream, so all files are closed.
    EXPECT_EQ(std::filesystem::file_size(Folder.Path() / "set.zip"), 100u);
    EXPECT_EQ(std::filesystem::file_size(Folder.Path() / "set.z02"), 100u);
    EXPECT_EQ(std::filesystem::file_size(Folder.Path() / "set.z03"), 1u);
}

TEST_F(SpanStream, ASpanSetReadsBackAcrossItsImages) {
    const auto Data = Pattern(1000);
    {
        TAbSpanStream Stream(Name("set.zip"), fmCreate, mediaLocal, 300);
        Stream.ImageRequest = Recorder;
        Stream.WriteBuffer(Data.data(), 1000);
    }
    // 1000 bytes at 300 each make images of 300, 300, 300 and 100. The first is opened by the
    // constructor, so there are three requests and the last one names set.z04.
    ASSERT_EQ(Requests.size(), 3u);
    EXPECT_EQ(Requests[2].second, Name("set.z04"));

    TAbSpanStream Stream(Name("set.zip"), fmOpenRead | fmShareDenyWrite, mediaLocal, 0);
    std::vector<int32_t> Asked;
    // The reader learns from this handler which file comes next: request 1 is answered with
    // set.z02, request 3 with set.z04. A read that reaches the end of an image goes on in the next
    // one, so the bytes come back as one run.
    Stream.ImageRequest = [&](TObject* Sender, int32_t Number, std::string& ImageName, bool&) {
        EXPECT_EQ(Sender, &Stream);
        Asked.push_back(Number);
        ImageName = Name("set.z0" + std::to_string(Number + 1));
    };
    EXPECT_EQ(ReadAll(Stream, 1000), Data);
    EXPECT_EQ(Asked, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(Stream.SwitchedByStream());
    EXPECT_EQ(Stream.ImageName(), Name("set.z04"));
    // Direct mode reads the current file only.
    Stream.SetDirectMode(true);
    uint8_t Byte;
    EXPECT_EQ(Stream.Read(&Byte, 1), 0);
}

// Reads come from a read-ahead buffer: any mix of seeks and reads, small ones
// inside the buffer and large ones past it, must give the file's own bytes and
// positions, and bytes appended to the file after it was opened are still
// reached by a seek past the old end or from the end.
TEST_F(SpanStream, ReadingMatchesTheFileUnderSeeksAndReadsOfEverySize) {
    // The file first gets 200000 of these bytes; the other 100000 are kept for the append at the
    // end, so offsets in the data equal offsets in the file throughout.
    const auto Data = Pattern(300000, 5);
    {
        TFileStream File(Name("big.zip"), fmCreate);
        File.WriteBuffer(Data.data(), 200000);
    }
    // Denying nothing lets the file be opened again for writing further down while this stream
    // still holds it.
    TAbSpanStream Stream(Name("big.zip"), fmOpenRead | fmShareDenyNone, mediaLocal, 0);
    std::mt19937 Random(11);
    int64_t Model = 0;
    for (int Step = 0; Step < 4000; ++Step) {
        // About a quarter of the counts go up to 149999 and the others stay below 300, so reads
        // fall inside the buffer as well as far beyond it.
        const int32_t Count = static_cast<int32_t>(Random() % 4 == 0 ? Random() % 150000 : Random() % 300);
        switch (Random() % 4) {
        case 0: {
            const int32_t Target = static_cast<int32_t>(Random() % 210000);
            // Some targets lie past 200000. Outside direct mode such a seek is refused and returns
            // the old position, so the model moves only for targets inside the file.
            ASSERT_EQ(Stream.Seek(Target, soFromBeginning), Target <= 200000 ? Target : Model);
            if (Target <= 200000) Model = Target;
            break;
        }
        case 1: {
            const int32_t Back = static_cast<int32_t>(Random() % 2000);
            ASSERT_EQ(Stream.Seek(-Back, soFromEnd), 200000 - Back);
            Model = 200000 - Back;
            break;
        }
        default: {
            std::vector<uint8_t> Got(static_cast<size_t>(Count));
            const int32_t N = Stream.Read(Got.data(), Count);
            ASSERT_EQ(N, std::min<int64_t>(Count, 200000 - Model)) << "step " << Step;
            ASSERT_TRUE(std::equal(Got.begin(), Got.begin() + N, Data.begin() + Model)) << "step " << Step;
            Model += N;
        }
        }
        // Position must count the bytes handed to the caller, not those already fetched ahead.
        ASSERT_EQ(Stream.Position(), Model);
        ASSERT_EQ(Stream.Size(), 200000);
    }
    {
        TFileStream File(Name("big.zip"), fmOpenReadWrite | fmShareDenyNone);
        File.Seek(0, soFromEnd);
        File.WriteBuffer(Data.data() + 200000, 100000);
    }
    // The old size is out of date now, so the stream has to look at the file again before it
    // refuses the target. From 250000 only 50000 of the 60000 bytes exist, and ReadAll returns
    // those.
    EXPECT_EQ(Stream.Seek(250000, soFromBeginning), 250000);
    EXPECT_EQ(ReadAll(Stream, 60000), std::vector<uint8_t>(Data.begin() + 250000, Data.end()));
    EXPECT_EQ(Stream.Seek(-10, soFromEnd), 299990);
}

TEST_F(SpanStream, SpanRequestsThatCannotBeServed) {
    {
        // The image is full after 10 bytes, and with no handler there is nobody to ask for another
        // one, so the write ends in EAbZipStreamFull.
        TAbSpanStream Stream(Name("full.zip"), fmCreate, mediaLocal, 10);
        uint8_t Bytes[20] = {};
        EXPECT_THROW(Stream.Write(Bytes, 20), EAbZipStreamFull);
    }
    {
        // A threshold below zero limits nothing, like zero.
        TAbSpanStream Stream(Name("free.zip"), fmCreate, mediaLocal, -5);
        uint8_t Bytes[20] = {};
        EXPECT_EQ(Stream.Write(Bytes, 20), 20);
    }
    {
        TAbSpanStream Stream(Name("stop.zip"), fmCreate, mediaLocal, 10);
        // Abort wins over the proposed name: no new image is opened. The 10 bytes already in
        // stop.zip remain, and the reading part below relies on them.
        Stream.ImageRequest = [](TObject*, int32_t, std::string&, bool& Abort) { Abort = true; };
        uint8_t Bytes[20] = {};
        EXPECT_THROW(Stream.Write(Bytes, 20), EAbUserAbort);
    }
    // Reading without a request handler just ends at the end of the file.
    TAbSpanStream Stream(Name("stop.zip"), fmOpenRead, mediaLocal, 0);
    EXPECT_EQ(ReadAll(Stream, 100).size(), 10u);
    // With a handler set, the end of the file becomes a request for the next image, so the same
    // read that gave nothing before now raises the user abort.
    Stream.ImageRequest = [](TObject*, int32_t, std::string&, bool& Abort) { Abort = true; };
    uint8_t Byte;
    EXPECT_THROW(Stream.Read(&Byte, 1), EAbUserAbort);
}

TEST_F(SpanStream, RemovableMediaAskForDisksByNumber) {
    // 120 bytes at 50 per image go to disk.zip, disk3.zip and disk4.zip as 50, 50 and 20. Each
    // request proposes the name of the current image, so the second one shows the name this
    // handler gave for the first. Numbers begin at 3 here, not at 1 as with local media.
    TAbSpanStream Stream(Name("disk.zip"), fmCreate, mediaRemovable, 50);
    Stream.ImageRequest = [&](TObject*, int32_t Number, std::string& ImageName, bool&) {
        Requests.emplace_back(Number, ImageName);
        // Here a new disk would be in the drive; stand in for it with another file.
        ImageName = Name("disk" + std::to_string(Number) + ".zip");
    };
    const auto Data = Pattern(120);
    Stream.WriteBuffer(Data.data(), 120);
    EXPECT_EQ(Requests, (decltype(Requests){{3, Name("disk.zip")}, {4, Name("disk3.zip")}}));
    EXPECT_EQ(std::filesystem::file_size(Folder.Path() / "disk3.zip"), 50u);
    EXPECT_EQ(std::filesystem::file_size(Folder.Path() / "disk4.zip"), 20u);
}

TEST_F(SpanStream, WriteProgressCanAbortAWrite) {
    TAbSpanStream Stream(Name("p.zip"), fmCreate, mediaLocal, 0);
    std::vector<int> Reports;
    // The percentages are taken from this total: after 10, 20 and 40 of 40 bytes they are 25, 50
    // and 100, one report for each Write. The handler aborts at 100, and that Write returns 0.
    Stream.SetTotalSize(40);
    Stream.WriteProgress = [&](uint8_t Progress, bool& Abort) {
        Reports.push_back(Progress);
        Abort = Progress == 100;
    };
    EXPECT_EQ(Stream.Write("0123456789", 10), 10);
    EXPECT_EQ(Stream.Write("0123456789", 10), 10);
    EXPECT_EQ(Stream.Write("01234567890123456789", 20), 0);
    EXPECT_EQ(Reports, (std::vector<int>{25, 50, 100}));
    Stream.SetSize(0);
    EXPECT_EQ(std::filesystem::file_size(Folder.Path() / "p.zip"), 0u);
}

TEST(SlidingWindowStream, WindowReachesTheTargetOneChunkAtATime) {
    TMemoryStream Target;
    const auto Data = Pattern(40960);
    {
        TabSlidingWindowStream Window(Target);
        // One Write takes at most 32768 bytes and says so in its result; the caller has to pass
        // the rest again, as the next line does.
        EXPECT_EQ(Window.Write(Data.data(), 40960), 32768);
        Window.WriteBuffer(Data.data() + 32768, 8192);
        // 40960 bytes are five chunks of 8192. The window keeps four of them, so exactly the first
        // has reached the target.
        ASSERT_EQ(Target.Size(), 8192);
        EXPECT_TRUE(std::equal(Data.begin(), Data.begin() + 8192, Target.Memory()));
        // The last 32 KiB stay readable.
        Window.Seek(-32768, soFromEnd);
        EXPECT_EQ(ReadAll(Window, 32768), std::vector<uint8_t>(Data.begin() + 8192, Data.end()));
    }
    // Destroying the window passes on the four chunks it held, hence the inner block. The target
    // is declared outside because it must outlive the window.
    ASSERT_EQ(Target.Size(), 40960);
    EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Target.Memory()));
}

TEST(SlidingWindowStream, LooksBackLikeADecoderDoes) {
    TMemoryStream Target;
    std::vector<uint8_t> Written;
    std::mt19937 Random(3);
    TabSlidingWindowStream Window(Target);
    // Before 32 KiB are written, history before the start reads as zero.
    Window.WriteBuffer("ab", 2);
    Window.Seek(-100, soFromEnd);
    // Only 2 bytes exist, so 100 back from the end is position -98: 98 zeros come first, then
    // "ab". The read asks for 1000 and stops at the end with 100.
    Written = std::vector<uint8_t>(98, 0);
    Written.push_back('a');
    Written.push_back('b');
    EXPECT_EQ(ReadAll(Window, 1000), Written);
    // The zeros were never written, so the model goes back to the real bytes before the loop.
    Written = {'a', 'b'};
    for (int Step = 0; Step < 2000; ++Step) {
        const auto Piece = Pattern(Random() % 300, static_cast<uint32_t>(Step));
        // The previous step left the position inside the history, and writing is accepted only at
        // the end.
        Window.Seek(0, soFromEnd);
        Window.WriteBuffer(Piece.data(), static_cast<int32_t>(Piece.size()));
        Written.insert(Written.end(), Piece.begin(), Piece.end());
        // At least 1 back, as there is no byte at the end itself, and no further than the window's
        // 32768 or what has been written. Written holds two bytes from the start, so the divisor
        // is never zero.
        const int32_t Back = static_cast<int32_t>(1 + Random() % std::min<size_t>(32768, Written.size()));
        Window.Seek(-Back, soFromEnd);
        uint8_t Byte = 0;
        ASSERT_EQ(Window.Read(&Byte, 1), 1);
        ASSERT_EQ(Byte, Written[Written.size() - static_cast<size_t>(Back)]) << Step;
    }
    // The window is still alive here, so what it holds must be pushed out by hand before the
    // target is compared.
    Window.FlushWindow();
    ASSERT_EQ(Target.Size(), static_cast<int32_t>(Written.size()));
    EXPECT_TRUE(std::equal(Written.begin(), Written.end(), Target.Memory()));
}

TEST(SlidingWindowStream, RefusesWritesAndSeeksOutsideItsRules) {
    TMemoryStream Target;
    TabSlidingWindowStream Window(Target);
    const auto Data = Pattern(50000);
    // Two writes, because each has to stay within the 32768 bytes that one Write takes.
    Window.WriteBuffer(Data.data(), 30000);
    Window.WriteBuffer(Data.data() + 30000, 20000);
    // All cases share one window, so a refused call must leave it usable for the next. 50000 bytes
    // hold six full chunks, 49152 bytes, and with four kept the window starts at 2 * 8192 = 16384.
    const std::pair<std::function<void()>, std::string> Cases[] = {
        {[&] {
             Window.Seek(-10, soFromEnd);
             Window.Write("x", 1);
         },
         "TabSlidingWindowStream.Write: Not at end of stream"},
        // The window starts at 16384: six full chunks have left it, less the four it keeps.
        {[&] { Window.Seek(16384 - 5, soFromBeginning); },
         "TabSlidingWindowStream.Seek: invalid new position"},
        {[&] { Window.Seek(1, soFromEnd); }, "TabSlidingWindowStream.Seek: invalid new position"},
        {[&] { Window.Seek(0, 7); }, "TabSlidingWindowStream.Seek: invalid origin"},
    };
    // The first position still inside the window is accepted; the case five bytes before it is
    // refused.
    EXPECT_EQ(Window.Seek(16384, soFromBeginning), 16384);
    for (const auto& [Action, Message] : Cases) {
        // The handler for EAbException has to come first: it derives from Exception, so the other
        // order would let an archive exception pass as a plain one.
        try {
            Action();
            ADD_FAILURE() << Message;
        } catch (const EAbException&) {
            ADD_FAILURE() << "not a plain exception: " << Message;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), Message);
        }
    }
}

TEST(TempFileStream, KeepsOrDeletesItsFile) {
    for (const bool Delete : {false, true}) {
        std::string Host;
        {
            TAbTempFileStream Stream(Delete);
            EXPECT_EQ(ExtractFileName(Stream.TempName()).substr(0, 3), "VMS");
            Stream.WriteBuffer("data", 4);
            // Taken while the stream lives, since the checks after the block need the path when
            // the stream is gone.
            Host = *HostPath(Stream.TempName());
            // Compared with one trailing separator each, as Windows gives the folder with one.
            EXPECT_EQ(std::filesystem::path(Host).parent_path() / "",
                      std::filesystem::temp_directory_path() / "");
        }
        EXPECT_EQ(std::filesystem::exists(Host), !Delete);
        if (!Delete) {
            EXPECT_EQ(TTempFolder::ReadHostFile(Host), "data");
        }
        // Cleans up the file that was kept; for the deleted one this does nothing, as removing a
        // missing file is no error.
        std::filesystem::remove(Host);
    }
}

} // namespace

// The bit bucket: what can be read back after the ring has wrapped, and the
// limits of its window.
#include "zip/BitBucketStream.h"
#include "archive/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Each byte depends only on its absolute stream position Start + I, so data read back from offset
// N can be checked against Pattern(Count, N). The values repeat every 251 bytes, which divides
// none of the ring sizes used here, so bytes misplaced by a whole ring do not match.
std::vector<uint8_t> Pattern(int32_t Count, int32_t Start) {
    std::vector<uint8_t> Bytes(static_cast<size_t>(Count));
    for (int32_t I = 0; I < Count; ++I)
        Bytes[static_cast<size_t>(I)] = static_cast<uint8_t>((Start + I) * 7 % 251);
    return Bytes;
}

TEST(BitBucketStream, RingSizeFollowsTheCapacity) {
    // The first three capacities get a ring 1024 bytes larger, as in 4096 + 1024 = 5120. Both 0
    // and 5000 give the same ring as 32768.
    for (const auto& [Capacity, Ring] :
         {std::pair{4096, 5120}, {8192, 9216}, {32768, 33792}, {0, 33792}, {5000, 33792}}) {
        SCOPED_TRACE(Capacity);
        TAbBitBucketStream Bucket(Capacity);
        const std::vector<uint8_t> Full = Pattern(Ring, 0);
        EXPECT_EQ(Bucket.Write(Full.data(), Ring), Ring);
        // Full holds just Ring bytes, so this relies on the count being refused before any data is
        // read.
        EXPECT_THROW(Bucket.Write(Full.data(), Ring + 1), EAbBBSWriteTooManyBytes);
        std::vector<uint8_t> Back(static_cast<size_t>(Ring) + 1);
        EXPECT_THROW(Bucket.Read(Back.data(), Ring + 1), EAbBBSReadTooManyBytes);
    }
}

TEST(BitBucketStream, ReadsBackRecentBytesAcrossTheWrap) {
    TAbBitBucketStream Bucket(4096); // ring of 5120
    int32_t Written = 0;
    // The second chunk takes the total to 6000, past the ring of 5120, and the 5120 chunk replaces
    // the whole ring at once.
    for (const int32_t Count : {3000, 3000, 1500, 5120, 700}) {
        const std::vector<uint8_t> Chunk = Pattern(Count, Written);
        ASSERT_EQ(Bucket.Write(Chunk.data(), Count), Count);
        Written += Count;
        EXPECT_EQ(Bucket.Position(), Written);
        // The furthest step back is one less than the ring, or the start of the stream while only
        // 3000 bytes are written.
        for (const int32_t Back : {1, 100, std::min(Written, 5119)}) {
            SCOPED_TRACE(testing::Message() << Written << " back " << Back);
            ASSERT_EQ(Bucket.Seek(-Back, soFromEnd), Written - Back);
            std::vector<uint8_t> Read(static_cast<size_t>(Back));
            ASSERT_EQ(Bucket.Read(Read.data(), Back), Back);
            EXPECT_EQ(Read, Pattern(Back, Written - Back));
            EXPECT_EQ(Bucket.Position(), Written);
        }
        EXPECT_EQ(Bucket.Seek(0, soFromEnd), Written);
    }
}

TEST(BitBucketStream, WindowLimits) {
    TAbBitBucketStream Bucket(0);
    const std::vector<uint8_t> Data = Pattern(20000, 0);
    Bucket.Write(Data.data(), 20000);
    Bucket.Write(Data.data(), 20000);
    const int32_t Size = 40000;
    // Offset 6208 lies a full ring behind the end and is refused; 6209 is the oldest reachable
    // position.
    EXPECT_THROW(Bucket.Seek(Size - 33792, soFromBeginning), EAbBBSSeekOutsideBuffer);
    EXPECT_EQ(Bucket.Seek(Size - 33791, soFromBeginning), Size - 33791);
    EXPECT_THROW(Bucket.Seek(1, soFromEnd), EAbBBSSeekOutsideBuffer);
    EXPECT_THROW(Bucket.Seek(0, 3), EAbBBSInvalidOrigin);
    EXPECT_THROW(Bucket.Seek(-1, soFromCurrent), EAbBBSSeekOutsideBuffer);
    // The refused seeks left the position at 6209, so ten bytes on is 6219.
    EXPECT_EQ(Bucket.Seek(10, soFromCurrent), Size - 33781);

    // Writing appends at the end even after seeking back.
    Bucket.Seek(Size - 5, soFromBeginning);
    const uint8_t Tail[2] = {1, 2};
    Bucket.Write(Tail, 2);
    EXPECT_EQ(Bucket.Position(), Size + 2);
    uint8_t Last[2] = {};
    Bucket.Seek(-2, soFromEnd);
    Bucket.Read(Last, 2);
    EXPECT_EQ(Last[0], 1);
    EXPECT_EQ(Last[1], 2);
}

} // namespace

namespace {

// Testing a large item writes more than 2 GiB into the bucket: the counts go
// on and the recent bytes stay readable.
TEST(BitBucketStream, CountsPastTwoGigabytes) {
    TAbBitBucketStream Bucket(0);
    const std::vector<uint8_t> Chunk = Pattern(32768, 3);
    // This is exactly 65537 chunks, so the stream ends where a chunk ends and the last 100 bytes
    // are the tail of Chunk.
    const int64_t Total = (int64_t{1} << 31) + 32768;
    for (int64_t Written = 0; Written < Total; Written += 32768) Bucket.Write(Chunk.data(), 32768);
    EXPECT_EQ(Bucket.Seek(0, soFromEnd), Total);
    EXPECT_EQ(Bucket.Seek(-100, soFromCurrent), Total - 100);
    std::vector<uint8_t> Back(100);
    Bucket.Read(Back.data(), 100);
    EXPECT_TRUE(std::equal(Back.begin(), Back.end(), Chunk.end() - 100));
    EXPECT_THROW(Bucket.Seek(-40000, soFromEnd), EAbBBSSeekOutsideBuffer);
}

} // namespace

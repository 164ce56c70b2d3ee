// TAbBitBucketStream: a stream that discards what is written to it except the
// most recent bytes, kept in a ring so that a decoder may seek back a little and
// read its own output again. Testing an item decodes into one of these.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <vector>

class TAbBitBucketStream : public TStream {
public:
    // Capacity 4096, 8192 or 32768; any other value means 32768. The ring
    // holds 1024 bytes more than the capacity.
    explicit TAbBitBucketStream(int32_t Capacity);

    // Appends at the end whatever the position; more than the ring holds
    // raises EAbBBSWriteTooManyBytes.
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Reads bytes still held in the ring, all of them or EAbBBSReadTooManyBytes.
    int32_t Read(void* Buffer, int32_t Count) override;
    // Only positions still held in the ring (after size minus ring size, up to
    // size) can be reached: EAbBBSSeekOutsideBuffer otherwise.
    int64_t Seek(int64_t Offset, int Origin) override;

private:
    std::vector<uint8_t> FRing;
    int32_t FRingSize;
    int32_t FReadIndex = 0;
    int64_t FPosition = 0;
    int64_t FSize = 0;
    int32_t FTail = 0;
};

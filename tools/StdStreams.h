// Standard input and output as engine streams, in bounded memory whatever the
// stream's length. Input is read in chunks and only the last KeptBytes bytes
// read stay behind the furthest point, so a reader can seek back that far (the
// encoder rereads a block it writes stored) and no further. Output is written
// as it comes and only reports its position.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <vector>

class TStdInStream : public TStream {
public:
    explicit TStdInStream(int32_t KeptBytes);
    // Reads until Count bytes arrived or standard input ends.
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Within the bytes still held only; the end of a pipe is unknown.
    int64_t Seek(int64_t Offset, int Origin) override;

private:
    // Reads the next chunk after keeping the last KeptBytes; false at the end of input.
    bool Fill();

    std::vector<uint8_t> FBuffer;
    int32_t FKept;
    int64_t FBufferOrigin = 0; // stream position of FBuffer[0]
    std::size_t FEnd = 0;      // bytes held
    std::size_t FNext = 0;     // next byte to give
    bool FEnded = false;
};

class TStdOutStream : public TStream {
public:
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Only position queries (offset 0 from the current position or the end).
    int64_t Seek(int64_t Offset, int Origin) override;
    // Flushes standard output; false when anything failed to reach it.
    bool Finish();

private:
    int64_t FWritten = 0;
};

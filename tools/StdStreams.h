// Standard input and output as engine streams: the input is read whole into
// memory (so the engine can seek back over bytes it read ahead); the output
// is written as it comes and only reports its position.
#pragma once

#include "platform/Streams.h"

// All of standard input, positioned at its start.
void ReadStandardInput(TMemoryStream& Stream);

class TStdOutStream : public TStream {
public:
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Only position queries (offset 0 from the current position or the end).
    int32_t Seek(int32_t Offset, int Origin) override;
    // Flushes standard output; false when anything failed to reach it.
    bool Finish();

private:
    int32_t FWritten = 0;
};

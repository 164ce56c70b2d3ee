// TAbLogger: a write-only stream over a new log file, gathering bytes in a
// 4096-byte buffer so that a line-by-line log does not cost a write each.
#pragma once

#include "platform/Streams.h"

#include <array>
#include <memory>
#include <string>

class TAbLogger : public TStream {
public:
    // Creates the file, truncating an existing one.
    explicit TAbLogger(const std::string& FileName);
    ~TAbLogger() override;
    TAbLogger(const TAbLogger&) = delete;
    TAbLogger& operator=(const TAbLogger&) = delete;

    int32_t Read(void* Buffer, int32_t Count) override;
    // Gives the number of bytes taken, fewer when the file refused some.
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Only the position query (offset 0 from the current position or the end).
    int64_t Seek(int64_t Offset, int Origin) override;

    // Writes the text followed by CR LF.
    void WriteLine(const std::string& Text);

private:
    bool EmptyBuffer();

    std::array<char, 4096> FBuffer{};
    int32_t FFill = 0;
    std::unique_ptr<TFileStream> FFile;
};

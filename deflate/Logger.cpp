// The logger keeps what the file refused at the front of its buffer, so a
// later write can retry it in order.
#include "deflate/Logger.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>

TAbLogger::TAbLogger(const std::string& FileName) {
    if (FileName.empty())
        throw EAssertionFailed("TAbLogger.Create: a filename must be provided for the logger");
    FFile = std::make_unique<TFileStream>(FileName, fmCreate);
}

TAbLogger::~TAbLogger() {
    // FFile is still open here, because members are destroyed only after the destructor body has
    // run.
    if (FFill > 0) FFile->Write(FBuffer.data(), FFill);
}

bool TAbLogger::EmptyBuffer() {
    // A negative result counts as nothing written, so FFill never grows and the move below stays
    // inside the buffer.
    const int32_t Written = std::max(FFile->Write(FBuffer.data(), FFill), 0);
    if (Written < FFill) {
        // The ranges can overlap, hence memmove: with 4096 bytes held and 1000 written, 3096 bytes
        // move down by 1000.
        std::memmove(FBuffer.data(), FBuffer.data() + Written, FFill - Written);
        FFill -= Written;
        return false;
    }
    FFill = 0;
    return true;
}

int32_t TAbLogger::Read(void*, int32_t) {
    throw EAssertionFailed("TAbLogger.Read: loggers are write-only, no reading allowed");
}

int32_t TAbLogger::Write(const void* Buffer, int32_t Count) {
    const char* Bytes = static_cast<const char*>(Buffer);
    int32_t Taken = 0;
    while (Taken < Count) {
        // The buffer is emptied only when it is full and more bytes are waiting. A partial write
        // to the file ends the loop even though it freed some room, and the caller learns from
        // Taken how much was accepted.
        if (FFill == static_cast<int32_t>(FBuffer.size()) && !EmptyBuffer()) break;
        const int32_t N = std::min(Count - Taken, static_cast<int32_t>(FBuffer.size()) - FFill);
        std::memcpy(FBuffer.data() + FFill, Bytes + Taken, N);
        FFill += N;
        Taken += N;
    }
    return Taken;
}

int64_t TAbLogger::Seek(int64_t Offset, int Origin) {
    if (Offset != 0 || (Origin != soFromCurrent && Origin != soFromEnd))
        throw EAssertionFailed("TAbLogger.Seek: loggers are write-only, no seeking allowed");
    // Bytes still held count as written: a file position of 8192 with 100 bytes buffered gives
    // 8292.
    return FFile->Seek(0, soFromCurrent) + FFill;
}

void TAbLogger::WriteLine(const std::string& Text) {
    if (!Text.empty()) Write(Text.data(), static_cast<int32_t>(Text.size()));
    Write("\r\n", 2);
}

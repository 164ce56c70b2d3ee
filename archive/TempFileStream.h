// A file stream on a freshly created, uniquely named temporary file ("VMS"
// prefix, system temporary folder), opened for reading and writing. The file
// is deleted with the stream when DeleteWhenClosed is set, otherwise flushed
// to disk and kept.
#pragma once

#include "platform/Streams.h"

#include <string>

class TAbTempFileStream : public TFileStream {
public:
    explicit TAbTempFileStream(bool DeleteWhenClosed);
    ~TAbTempFileStream() override;

    const std::string& TempName() const { return FileName(); }
    bool DeleteWhenClosed() const { return FDeleteWhenClosed; }
    void SetDeleteWhenClosed(bool Value) { FDeleteWhenClosed = Value; }

private:
    TAbTempFileStream(const std::string& Name, bool DeleteWhenClosed);

    bool FDeleteWhenClosed;
};

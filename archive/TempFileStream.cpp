// The temporary file is created by the unique-name service itself, so the
// name is never guessed free; opening it can still fail, and then the empty
// file is removed again.
#include "archive/TempFileStream.h"

#include "archive/FileServices.h"
#include "platform/FileSystem.h"

TAbTempFileStream::TAbTempFileStream(bool DeleteWhenClosed)
    : TAbTempFileStream(TempFileName("", true), DeleteWhenClosed) {}

TAbTempFileStream::TAbTempFileStream(const std::string& Name, bool DeleteWhenClosed) try
    : TFileStream(Name, fmOpenReadWrite | fmShareExclusive), FDeleteWhenClosed(DeleteWhenClosed) {
} catch (...) {
    DeleteFile(Name);
}

TAbTempFileStream::~TAbTempFileStream() {
    if (FDeleteWhenClosed) {
        DeleteFile(TempName());
        return;
    }
    try {
        FlushToDisk(*this);
    } catch (const std::exception&) {
        // A destructor cannot raise; the kept file's data stays readable
        // through the system's cache, so the copy that follows still sees it.
    }
}

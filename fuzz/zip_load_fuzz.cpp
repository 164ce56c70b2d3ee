// Loads arbitrary bytes as a zip archive from a memory stream; when the load
// succeeds, saves it again (copying every item) into the same stream. Engine
// exceptions are the expected outcome of bad input; anything else (a crash,
// a sanitizer report, a hang) is a finding.
#include "zip/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream Stream;
    Stream.WriteBuffer(Data, static_cast<int32_t>(Size));
    Stream.SetPosition(0);
    try {
        TAbZipArchive Archive(&Stream, "Z:\\nonexistent-fuzz-folder\\fuzz.zip");
        Archive.Load();
        Archive.SetIsDirty(true);
        Archive.Save();
    } catch (const std::exception&) {
    }
    return 0;
}

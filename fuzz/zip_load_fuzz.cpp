// Loads arbitrary bytes as a zip archive from a memory stream; when the load
// succeeds, tests its items (local headers, offsets, overlaps and data, up to
// 16 MiB of declared output in all, so that one input stays quick) and saves
// it again (copying every item) into the same stream. Engine exceptions are
// the expected outcome of bad input; anything else (a crash, a sanitizer
// report, a hang) is a finding.
#include "zip/ZipArchive.h"
#include "zip/ZipExtract.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

constexpr int64_t kDeclaredBudget = 16 << 20;

void TestItems(TAbZipArchive& Archive) {
    int64_t Budget = kDeclaredBudget;
    for (int32_t I = 0; I < Archive.Count(); ++I) {
        auto& Item = static_cast<TAbZipItem&>(*Archive.ItemList().Get(I));
        Budget -= Item.GetUncompressedSize();
        if (Budget < 0) return;
        try {
            TestItemData(Archive, Item);
        } catch (const std::exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream Stream;
    Stream.WriteBuffer(Data, static_cast<int32_t>(Size));
    Stream.SetPosition(0);
    try {
        TAbZipArchive Archive(&Stream, "Z:\\nonexistent-fuzz-folder\\fuzz.zip");
        Archive.Load();
        TestItems(Archive);
        Archive.SetIsDirty(true);
        Archive.Save();
    } catch (const std::exception&) {
    }
    return 0;
}

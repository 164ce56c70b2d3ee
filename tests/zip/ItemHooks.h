// Test helpers for the item coders: a zip archive opened with every coding
// hook installed, and items read back as strings.
#pragma once

#include "archive/Crc32.h"
#include "zip/ZipArchive.h"
#include "zip/ZipCompress.h"
#include "zip/ZipExtract.h"

#include <memory>
#include <string>

namespace ItemHooks {

inline void Install(TAbZipArchive& Archive) {
    Archive.ExtractHook = ExtractItemToFile;
    Archive.ExtractToStreamHook = ExtractItemToStream;
    Archive.TestHook = TestItemData;
    Archive.InsertHook = CompressFileItem;
    Archive.InsertFromStreamHook = CompressStreamItem;
}

// An archive file (internal name) loaded, with the hooks installed.
inline std::unique_ptr<TAbZipArchive> Open(const std::string& InternalName,
                                           uint16_t Mode = fmOpenRead | fmShareDenyNone) {
    auto Archive = std::make_unique<TAbZipArchive>(InternalName, Mode);
    Install(*Archive);
    Archive->Load();
    return Archive;
}

inline TAbZipItem& ItemAt(TAbZipArchive& Archive, int32_t Index) {
    return static_cast<TAbZipItem&>(*Archive.ItemList().Get(Index));
}

inline std::string Extract(TAbZipArchive& Archive, int32_t Index) {
    TMemoryStream Out;
    ExtractItemToStream(Archive, ItemAt(Archive, Index), Out);
    return std::string(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size()));
}

inline uint32_t CrcOf(const std::string& Data) {
    uint32_t Crc = 0xFFFFFFFFu;
    Crc32Update(Crc, Data.data(), static_cast<int32_t>(Data.size()));
    return ~Crc;
}

} // namespace ItemHooks

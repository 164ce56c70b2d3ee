// A test-only compression hook that stores an item's disk file unchanged,
// filling in the item's values as item compression does for the stored
// method; it lets the save be tested on its own.
#pragma once

#include "archive/Crc32.h"
#include "platform/FileSystem.h"
#include "platform/Streams.h"
#include "zip/ZipArchive.h"

#include <vector>

inline void StoreFileItem(TAbZipArchive&, TAbZipItem& Item, TStream& OutStream) {
    TFileStream Source(Item.DiskName(), fmOpenRead | fmShareDenyWrite);
    const auto Size = static_cast<int32_t>(Source.Size());
    std::vector<uint8_t> Data(static_cast<size_t>(Size));
    Source.ReadBuffer(Data.data(), Size);
    uint32_t Crc = 0xFFFFFFFF;
    Crc32Update(Crc, Data.data(), Size);
    OutStream.WriteBuffer(Data.data(), Size);
    const uint32_t When = FileGetDate(Source);
    Item.SetCompressionMethod(0);
    Item.SetVersionNeededToExtract(10);
    Item.SetVersionMadeBy(static_cast<uint16_t>((Item.VersionMadeBy() & 0xFF00) | 20));
    Item.SetCRC32(~Crc);
    Item.SetUncompressedSize(static_cast<uint32_t>(Size));
    Item.SetCompressedSize(Size);
    Item.SetModTime(static_cast<uint16_t>(When & 0xFFFF));
    Item.SetModDate(static_cast<uint16_t>(When >> 16));
    Item.SetExternalAttributes(static_cast<uint32_t>(FileGetAttr(Item.DiskName())));
}

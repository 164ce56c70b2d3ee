// Item packing by the item's class; an AES item whose extra field cannot be
// read keeps method 99 as its data method, and no strength.
#include "zipkit/ItemPacking.h"

#include "gzip/GzipArchive.h"
#include "zip/WinZipAes.h"
#include "zip/ZipItem.h"

namespace {
constexpr uint16_t DeflatedMethod = 8;
}

TAbItemPacking ItemPacking(const TAbArchiveItem& Item) {
    TAbItemPacking Packing;
    if (const auto* Zip = dynamic_cast<const TAbZipItem*>(&Item)) {
        Packing.Method = Zip->CompressionMethod();
        Packing.Flags = Zip->GeneralPurposeBitFlag();
        Packing.DataMethod = Packing.Method;
        if (Packing.Method == kAesMethod)
            if (const auto Aes = ReadAesField(Zip->ExtraField())) {
                Packing.AesStrength = Aes->Strength;
                Packing.DataMethod = Aes->Method;
            }
    } else if (dynamic_cast<const TAbGzipItem*>(&Item)) {
        Packing.Method = Packing.DataMethod = DeflatedMethod;
    }
    return Packing;
}

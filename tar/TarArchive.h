// The tar archive type: a TAbArchive over a POSIX ustar file. Items keep the
// header values and the place of their entry in the tar image, so a save
// copies unchanged entries whole (extra records included) and writes fresh
// headers only for added, freshened, replaced or moved ones. Directory
// entries extract as folders; links and devices are kept on save but never
// extracted. The tar image is the archive file itself here; the gzip type
// derives from this one and keeps its tar image decompressed aside.
#pragma once

#include "archive/Archive.h"
#include "archive/ArchiveItem.h"
#include "tar/TarFormat.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAbTarItem : public TAbArchiveItem {
public:
    TTarEntry Entry;
};

class TAbTarArchive : public TAbArchive {
public:
    // The archive file is reopened as a plain file stream: a tar never spans.
    // With fmCreate nothing is opened: the file appears with the first save.
    TAbTarArchive(const std::string& FileName, uint16_t Mode);

    std::unique_ptr<TAbArchiveItem> NewItem(const std::string& FileName) override;
    void ExtractItemAt(int32_t Index, const std::string& NewName) override;
    void ExtractItemAtToStream(int32_t Index, TStream& OutStream) override;
    void LoadArchive() override;
    void SaveArchive() override;
    // Reads the item's data through; a tar holds no checksum of its data.
    void VerifyItemAt(int32_t Index) override;
    // Always without drive and leading separator, with "/" separators.
    std::string MakeStoredName(const std::string& FileName) override;

protected:
    // The tar image the items point into.
    virtual TStream& TarImage();
    // Makes Image (a complete tar image, read from its start) the archive's content.
    virtual void StoreTarImage(std::unique_ptr<TStream> Image);
    // The items of the tar image.
    void LoadTarItems();
    // The tar image with every pending action carried out; NewEntries gets
    // the entry each item will have in it (by item index).
    std::unique_ptr<TStream> BuildTarImage(std::vector<TTarEntry>& NewEntries);
    // After the new image is in place: new entries, deleted items out, actions reset.
    void FinishSave(const std::vector<TTarEntry>& NewEntries);
    // Writes Image, from its start, to a new file that then takes the
    // archive's place (a new archive's name only while it is free).
    void ReplaceContent(TStream& Image);
    // A temporary stream in TempDirectory.
    std::unique_ptr<TStream> NewImageStream() const;
    // Copies Count bytes from Source's position to Dest.
    static void CopyBytes(TStream& Source, TStream& Dest, int64_t Count);
    // Writes the file through Write into a new file at the confirmed target,
    // removing the file again when Write fails, then dates it.
    void ExtractToFile(TAbArchiveItem& Item, const std::string& NewName,
                       const std::function<void(TStream&)>& Write);

private:
    TAbTarItem& TarItem(int32_t Index);
    // The archive has a file (false for a new one until its first save).
    bool FHasFile = true;
    // Writes an added, freshened or replaced item from its disk file.
    void WriteDiskFile(TAbTarItem& Item, TStream& Image, TTarEntry& Entry);
};

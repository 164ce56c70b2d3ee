// Loading, extracting and saving tar archives. A save builds the whole new
// image aside and only then replaces the archive's file by a new one, so the
// entries it copies are read from the old content and a failed save leaves
// the old file; item offsets change only once the new image is in place.
#include "tar/TarArchive.h"

#include "archive/Errors.h"
#include "archive/NewArchiveFile.h"
#include "archive/TargetFolder.h"
#include "archive/VirtualMemoryStream.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"

#include <array>

namespace {

// DOS attribute bits, which combine by OR: a read-only plain file has 32 + 1 = 33.
constexpr uint32_t AttrReadOnly = 1, AttrDirectory = 16, AttrArchive = 32;

// Only the owner's write bit (0200) decides read-only: a file of mode 0444 gives 33, a directory
// of mode 0755 gives 16.
uint32_t ModeToAttributes(const TTarEntry& Entry) {
    return (Entry.TypeFlag == TarTypeDirectory ? AttrDirectory : AttrArchive) |
           ((Entry.Mode & 0200) ? 0 : AttrReadOnly);
}

// A negative value means that the attributes could not be read; it is tested first, because its
// bits would otherwise pass for attributes. Such a file is stored as writable, 0644.
uint32_t AttributesToMode(int32_t Attributes) {
    return (Attributes >= 0 && (Attributes & AttrReadOnly)) ? 0444 : 0644;
}

void SetItemValues(TAbArchiveItem& Item, const TTarEntry& Entry) {
    uint32_t DosDateTime = UnixToDosDateTime(Entry.MTime);
    Item.SetStoredName(Entry.Name);
    Item.SetCompressedSize(Entry.Size);
    Item.SetUncompressedSize(static_cast<uint32_t>(Entry.Size));
    // The low half is the time and the high half the date: 0x5A214000 gives time 0x4000 and date
    // 0x5A21. ExtractToFile joins them again.
    Item.SetModTime(static_cast<uint16_t>(DosDateTime & 0xFFFF));
    Item.SetModDate(static_cast<uint16_t>(DosDateTime >> 16));
    Item.SetExternalAttributes(ModeToAttributes(Entry));
}

} // namespace

// With fmCreate no file is touched yet: an empty memory stream stands in as the image until the
// first save, when ReplaceContent claims the name and sets FHasFile.
TAbTarArchive::TAbTarArchive(const std::string& FileName, uint16_t Mode) : TAbArchive(FileName, Mode) {
    FHasFile = Mode != fmCreate;
    if (FHasFile)
        ReplaceStream(std::make_unique<TFileStream>(FileName, Mode));
    else
        ReplaceStream(std::make_unique<TMemoryStream>());
}

TStream& TAbTarArchive::TarImage() {
    return *Stream();
}

// The unchecked cast holds because NewItem and LoadTarItems, which make the items here, both
// create TAbTarItem. Adding another item type to the list would break it.
TAbTarItem& TAbTarArchive::TarItem(int32_t Index) {
    return static_cast<TAbTarItem&>(*ItemList().Get(Index));
}

std::string TAbTarArchive::MakeStoredName(const std::string& FileName) {
    // This changes the archive's own options, so drive stripping stays on after the call.
    SetStoreOptions(StoreOptions() | soStripDrive);
    std::string Name = TAbArchive::MakeStoredName(FileName);
    // Leading separators go, so that the stored name is relative: "\docs\a.txt" ends as
    // "docs/a.txt". A name of nothing but backslashes becomes empty.
    size_t Start = Name.find_first_not_of('\\');
    Name.erase(0, Start == std::string::npos ? Name.size() : Start);
    for (char& C : Name)
        if (C == '\\') C = '/';
    return Name;
}

std::unique_ptr<TAbArchiveItem> TAbTarArchive::NewItem(const std::string& FileName) {
    auto Item = std::make_unique<TAbTarItem>();
    // The full path is kept because the file is not read until the save, when the current
    // directory may be another.
    Item->SetDiskName(ExpandFileName(FileName));
    Item->Entry.Name = MakeStoredName(FileName);
    Item->SetStoredName(Item->Entry.Name);
    return Item;
}

void TAbTarArchive::LoadArchive() {
    LoadTarItems();
}

void TAbTarArchive::LoadTarItems() {
    for (TTarEntry& Entry : ReadTarEntries(TarImage())) {
        auto Item = std::make_unique<TAbTarItem>();
        // Some archives mark a directory by its type flag alone; the slash gives directory names
        // one form, "docs" becoming "docs/".
        if (Entry.TypeFlag == TarTypeDirectory && !Entry.Name.empty() && Entry.Name.back() != '/')
            Entry.Name += '/';
        // This must come before the move below, which empties Entry.
        SetItemValues(*Item, Entry);
        Item->Entry = std::move(Entry);
        // iaNone makes the next save copy the entry's bytes as they stand.
        Item->SetAction(iaNone);
        ItemList().Add(std::move(Item));
    }
    SetIsDirty(false);
}

// Copies from the current position of Source to that of Dest, so callers seek first. A Count of
// 40000 goes as 16384, 16384 and 7232 bytes; 0 copies nothing.
void TAbTarArchive::CopyBytes(TStream& Source, TStream& Dest, int64_t Count) {
    std::array<uint8_t, 16384> Buffer;
    while (Count > 0) {
        // The minimum is taken in 64 bits before the cast, so a Count beyond 2 GB cannot overflow
        // the chunk size.
        const auto Chunk = static_cast<int32_t>(std::min<int64_t>(Count, Buffer.size()));
        Source.ReadBuffer(Buffer.data(), Chunk);
        Dest.WriteBuffer(Buffer.data(), Chunk);
        Count -= Chunk;
    }
}

void TAbTarArchive::ExtractItemAtToStream(int32_t Index, TStream& OutStream) {
    const TTarEntry& Entry = TarItem(Index).Entry;
    if (Entry.TypeFlag != TarTypeFile) throw EAbException("Cannot extract file - unsupported tar entry type");
    // The stream is shared by all items and left wherever the last read ended, so each reader
    // seeks for itself.
    TarImage().SetPosition(Entry.DataOffset);
    CopyBytes(TarImage(), OutStream, Entry.Size);
}

// Reads the data through and discards it. Tar keeps no checksum of file data, so this shows that
// the bytes can be read, not that they are unchanged. Entries other than files pass at once.
void TAbTarArchive::VerifyItemAt(int32_t Index) {
    const TTarEntry& Entry = TarItem(Index).Entry;
    if (Entry.TypeFlag != TarTypeFile) return;
    std::array<uint8_t, 16384> Buffer;
    TarImage().SetPosition(Entry.DataOffset);
    // Left drops by a whole buffer even after a short last chunk, which still ends the loop: 20000
    // goes to 3616, then to -12768.
    for (int64_t Left = Entry.Size; Left > 0; Left -= static_cast<int64_t>(Buffer.size()))
        TarImage().ReadBuffer(Buffer.data(), static_cast<int32_t>(std::min<int64_t>(Left, Buffer.size())));
}

void TAbTarArchive::ExtractItemAt(int32_t Index, const std::string& NewName) {
    TAbTarItem& Item = TarItem(Index);
    // A directory entry has no data to write, so the answer of ConfirmOutputPath is not needed and
    // the item ends here.
    if (Item.Entry.TypeFlag == TarTypeDirectory) {
        std::string Target = NewName;
        ConfirmOutputPath(BaseDirectory(), Target, ExtractOptions(), OnConfirmOverwrite);
        return;
    }
    // The writer runs once the temporary file is open. For links and other unsupported types it
    // throws there, before Commit, so an existing target stays.
    ExtractToFile(Item, NewName, [&](TStream& Out) { ExtractItemAtToStream(Index, Out); });
}

void TAbTarArchive::ExtractToFile(TAbArchiveItem& Item, const std::string& NewName,
                                  const std::function<void(TStream&)>& Write) {
    std::string Target = NewName;
    // A refusal is no error: the item is skipped quietly.
    if (!ConfirmOutputPath(BaseDirectory(), Target, ExtractOptions(), OnConfirmOverwrite)) return;
    // As for zip items: folders walked without following links, the bytes
    // written to a temporary file beside the target and renamed into place
    // only once complete, so a link in the target folder cannot lead the
    // item elsewhere and a failed item replaces nothing.
    std::string Base, Relative;
    SplitTargetName(BaseDirectory(), Target, Base, Relative);
    const auto Folder = OpenTargetFolder(Base, ExtractFilePath(Relative), ExtractOptions());
    const std::string Leaf = ExtractFileName(Relative);
    // A relative name that ends in a separator, such as "docs/", leaves no file name to write to.
    if (Leaf.empty()) throw EAbException("Invalid stored name");
    // Asked before the data is written, so that a target that may not be replaced is found before
    // the work of extracting.
    Folder->RequireReplaceable(Leaf);
    auto Temp = Folder->NewTempFile();
    Write(*Temp);
    // Date and attributes are set before Commit, so the file already has them when it appears
    // under its name.
    Temp->SetDosDateTime((static_cast<uint32_t>(Item.ModDate()) << 16) | Item.ModTime());
    Temp->SetReadOnly((Item.ExternalAttributes() & AttrReadOnly) != 0);
    Temp->Commit(Leaf);
}

std::unique_ptr<TStream> TAbTarArchive::NewImageStream() const {
    auto Image = std::make_unique<TAbVirtualMemoryStream>();
    Image->SetSwapFolder(TempDirectory());
    return Image;
}

void TAbTarArchive::WriteDiskFile(TAbTarItem& Item, TStream& Image, TTarEntry& Entry) {
    // Writers are kept out during the copy, because the size goes into the header before the data
    // and the two must agree.
    TFileStream Source(Item.DiskName(), fmOpenRead | fmShareDenyWrite);
    Entry = TTarEntry{};
    Entry.Name = Item.StoredName();
    Entry.Mode = AttributesToMode(FileGetAttr(Item.DiskName()));
    Entry.MTime = DosDateTimeToUnix(FileGetDate(Source));
    Entry.Size = Source.Size();
    Entry.HeaderOffset = Image.Position();
    WriteTarHeader(Image, Entry);
    // Taken from the stream rather than computed, so it is right whatever length the header took.
    Entry.DataOffset = Image.Position();
    CopyBytes(Source, Image, Entry.Size);
    // Tar data fills whole 512-byte blocks: 700 bytes are followed by 324 bytes of padding.
    WriteTarPadding(Image, Entry.Size);
}

std::unique_ptr<TStream> TAbTarArchive::BuildTarImage(std::vector<TTarEntry>& NewEntries) {
    auto Image = NewImageStream();
    int32_t Count = ItemList().Count();
    // Slots match the items by index, and FinishSave relies on that, so the list must not be
    // reordered or shortened in between.
    NewEntries.assign(Count, TTarEntry{});
    for (int32_t I = 0; I < Count; ++I) {
        TAbTarItem& Item = TarItem(I);
        TTarEntry& Entry = NewEntries[I];
        switch (Item.Action()) {
        case iaNone: {
            Entry = Item.Entry;
            // Header, data and padding are copied as one run. With the header at 1024, the data at
            // 1536 and a size of 700, that is 512 + 1024 = 1536 bytes.
            const int64_t Length =
                Item.Entry.DataOffset - Item.Entry.HeaderOffset + TarPaddedSize(Item.Entry.Size);
            Entry.HeaderOffset = Image->Position();
            // The header is copied unchanged, so the data keeps its distance from it; only the
            // start moves.
            Entry.DataOffset = Entry.HeaderOffset + (Item.Entry.DataOffset - Item.Entry.HeaderOffset);
            TarImage().SetPosition(Item.Entry.HeaderOffset);
            CopyBytes(TarImage(), *Image, Length);
            break;
        }
        // A renamed item needs a new header, perhaps of another length, while its data still comes
        // from the old image.
        case iaMove:
            Entry = Item.Entry;
            Entry.Name = Item.StoredName();
            Entry.HeaderOffset = Image->Position();
            WriteTarHeader(*Image, Entry);
            Entry.DataOffset = Image->Position();
            // The old offset in Item.Entry is meant; Entry already points into the new image.
            TarImage().SetPosition(Item.Entry.DataOffset);
            CopyBytes(TarImage(), *Image, Entry.Size);
            WriteTarPadding(*Image, Entry.Size);
            break;
        case iaAdd:
        case iaFreshen:
        case iaReplace:
            WriteItemOrDrop(Item, *Image, [&] { WriteDiskFile(Item, *Image, Entry); });
            break;
        // Items marked iaDelete or iaVoid write nothing, and their slots stay blank.
        default:
            break;
        }
        bool Abort = false;
        // Of three items the first reports 33 and the last 100. With no items the loop does not
        // run, so Count is never 0 here.
        DoArchiveProgress(static_cast<uint8_t>((I + 1) * 100 / Count), Abort);
        // Stopping here leaves the archive's file as it was, since only the image has been written
        // to.
        if (Abort) throw EAbUserAbort();
    }
    WriteTarEnd(*Image);
    return Image;
}

void TAbTarArchive::ReplaceContent(TStream& Image) {
    // A link stays a link: the file it leads to is the one replaced.
    const std::string Target = ResolveLinks(ArchiveName());
    TAbNewArchiveFile File(Target, Target);
    File.Fill(Image, 0, Image.Size());
    // The first save of a new archive has no old file to replace. The claimed stream becomes the
    // archive's own, and later saves take the path below.
    if (!FHasFile) {
        ReplaceStream(File.Claim(Target));
        FHasFile = true;
        return;
    }
    // Where a file held open cannot be replaced, the archive lets go of its
    // file for the replace, and takes the old one back when the replace fails.
    if (kReplaceNeedsTargetClosed) ReplaceStream(nullptr);
    const auto OpenArchiveFile = [&] {
        ReplaceStream(std::make_unique<TFileStream>(Target, fmOpenRead | fmShareDenyNone));
    };
    std::unique_ptr<TFileStream> Saved;
    try {
        Saved = File.Replace(Target);
    } catch (...) {
        // The inner try keeps a failed reopening from hiding the first error: the bare throw after
        // it passes on the exception from Replace.
        try {
            if (kReplaceNeedsTargetClosed) OpenArchiveFile();
        } catch (const std::exception&) {
            // Nothing is lost (the old file is in place), but this object
            // can no longer read it.
            SetStatus(asInvalid);
        }
        throw;
    }
    // Here the old stream stayed open during the replace, and the new file's stream now takes
    // over.
    if (!kReplaceNeedsTargetClosed) {
        ReplaceStream(std::move(Saved));
        return;
    }
    // The new file, shared with no one so that it could take the name, is
    // held as the old one was, readable by others.
    Saved.reset();
    try {
        OpenArchiveFile();
    } catch (...) {
        // The new content is in place but this object has no stream to read it. The exception also
        // keeps SaveArchive from reaching FinishSave, so the items still hold their old offsets.
        SetStatus(asInvalid);
        throw;
    }
}

void TAbTarArchive::StoreTarImage(std::unique_ptr<TStream> Image) {
    ReplaceContent(*Image);
}

void TAbTarArchive::FinishSave(const std::vector<TTarEntry>& NewEntries) {
    // Runs backwards because Delete shifts the items behind it: deleting index 1 of three moves
    // the last one, which is already done, and index 0 still matches NewEntries[0].
    for (int32_t I = ItemList().Count() - 1; I >= 0; --I) {
        TAbTarItem& Item = TarItem(I);
        if (Item.Action() == iaDelete) {
            ItemList().Delete(I);
            continue;
        }
        // A void item has no written entry to take over, so it keeps its values and its action.
        if (Item.Action() == iaVoid) continue;
        Item.Entry = NewEntries[I];
        SetItemValues(Item, Item.Entry);
        Item.SetAction(iaNone);
    }
}

// If building or storing throws, FinishSave is not reached: the items keep their pending actions,
// and NewEntries is dropped.
void TAbTarArchive::SaveArchive() {
    std::vector<TTarEntry> NewEntries;
    std::unique_ptr<TStream> Image = BuildTarImage(NewEntries);
    StoreTarImage(std::move(Image));
    FinishSave(NewEntries);
}

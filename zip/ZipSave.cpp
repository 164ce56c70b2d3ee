// Saving: the whole archive is written as a new image (items copied from the
// old file or compressed through the hooks, then the central directory and
// the end record), and the image then takes the place of the archive's data.
// An archive file is replaced by writing the image to a new file in the same
// folder and renaming it over the old one, so that a failure or a killed
// process leaves the old archive whole. Item records and actions are
// restored when the save fails, so they keep describing the old file.
// Span sets are written through a span stream onto the archive's name, as
// removable disks need.
#include "archive/DriveServices.h"
#include "archive/Errors.h"
#include "archive/FileServices.h"
#include "archive/PathText.h"
#include "archive/PercentOf.h"
#include "archive/SpanStream.h"
#include "archive/VirtualMemoryStream.h"
#include "deflate/DeflateExceptions.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "zip/ZipArchive.h"

#include <limits>
#include <vector>

namespace {

constexpr int32_t NoSpanLimit = std::numeric_limits<int32_t>::max();
// Room the central directory must leave in its span for the end record.
constexpr int32_t EndRecordRoom = 512;

// Puts every item's record and action, and the end record, back as they
// were unless the save completed.
class TSaveRollback {
public:
    TSaveRollback(TAbArchiveList& Items, TAbZipDirectoryFileFooter& EndRecord)
        : FEndRecordTarget(EndRecord), FEndRecord(EndRecord) {
        for (int32_t I = 0; I < Items.Count(); ++I) {
            auto& Item = static_cast<TAbZipItem&>(*Items.Get(I));
            FItems.push_back({&Item, Item.ItemInfo(), Item.Action()});
        }
    }
    ~TSaveRollback() {
        if (FCommitted) return;
        for (const TState& State : FItems) {
            State.Item->SetItemInfo(State.Record);
            State.Item->SetAction(State.Action);
        }
        FEndRecordTarget = FEndRecord;
    }
    TSaveRollback(const TSaveRollback&) = delete;
    TSaveRollback& operator=(const TSaveRollback&) = delete;
    void Commit() { FCommitted = true; }

private:
    struct TState {
        TAbZipItem* Item;
        TAbZipDirectoryFileHeader Record;
        TAbItemAction Action;
    };
    std::vector<TState> FItems;
    TAbZipDirectoryFileFooter& FEndRecordTarget;
    TAbZipDirectoryFileFooter FEndRecord;
    bool FCommitted = false;
};

[[noreturn]] void RaiseRenameFailure(const std::string& From, const std::string& To) {
    throw EAbException("Cannot rename " + From + " to " + To);
}

// Writes Image as a new file beside FileName and renames it over FileName.
void ReplaceArchiveFile(TStream& Image, const std::string& FileName) {
    const std::string NewFile = CreateUniqueTempFile(ExtractFilePath(FileName), "VMS");
    try {
        {
            TFileStream Out(NewFile, fmOpenReadWrite | fmShareExclusive);
            Out.CopyFrom(Image, 0);
            FlushFile(Out);
        }
        if (!ReplaceFile(NewFile, FileName)) RaiseRenameFailure(NewFile, FileName);
    } catch (...) {
        DeleteFile(NewFile);
        throw;
    }
}

} // namespace

struct TAbZipArchive::TSavePlan {
    bool WriteSpans = false;
    int32_t SpanSize = NoSpanLimit;
    int32_t CurrentSpan = 0;
    int32_t OffsetInSpan = 0;

    void Locate(int32_t Position) {
        CurrentSpan = Position / SpanSize;
        OffsetInSpan = Position - CurrentSpan * SpanSize;
    }
};

void TAbZipArchive::SaveArchive() {
    if (IsSpanned()) {
        for (int32_t I = 0; I < ItemList().Count(); ++I)
            if (ItemList().Get(I)->Action() != iaVoid) ItemList().Get(I)->SetAction(iaNone);
        SetIsDirty(false);
        throw EAbZipSpanOverwrite();
    }
    if (auto* Span = dynamic_cast<TAbSpanStream*>(Stream()); Span && Span->SpanMode() == spanWriting) {
        const bool Removable = Span->MediaKind() == mediaRemovable;
        ReplaceStream(NewSpanStream(ArchiveName(), fmOpenRead | fmShareDenyWrite, Removable));
    }

    TSavePlan Plan;
    FOnRemovableDrive = IsRemovableDrive(ArchiveName());
    if (FOnRemovableDrive) {
        Plan.WriteSpans = Stream()->Size() == 0;
        Plan.SpanSize = DriveFreeSpace(ArchiveName());
    } else {
        Plan.WriteSpans = GetSpanningThreshold() > 0;
        Plan.SpanSize = GetSpanningThreshold();
    }
    if (!Plan.WriteSpans || Plan.SpanSize <= 0) Plan.SpanSize = NoSpanLimit;

    TSaveRollback Rollback(ItemList(), FEndRecord);
    TAbVirtualMemoryStream Image;
    Image.SetSwapFolder(ExtractFilePath(TempFileName(TempDirectory(), false)));
    WriteImage(Image, Plan);
    const bool SpanSetWritten = Plan.WriteSpans && Plan.CurrentSpan > 0 && Image.Size() > Plan.SpanSize;
    if (SpanSetWritten && !FHasStub) {
        const uint8_t Marker[4] = {0x50, 0x4B, 0x07, 0x08};
        Image.Seek(0, soFromBeginning);
        Image.WriteBuffer(Marker, 4);
    }
    PutImageInPlace(Image, Plan, SpanSetWritten);
    Rollback.Commit();
    SetIsSpanned(SpanSetWritten);

    for (int32_t I = ItemList().Count() - 1; I >= 0; --I) {
        TAbArchiveItem* Item = ItemList().Get(I);
        if (Item->Action() == iaDelete)
            ItemList().Delete(I);
        else if (Item->Action() != iaVoid)
            Item->SetAction(iaNone);
    }
    bool Ignored = false;
    DoArchiveSaveProgress(100, Ignored);
    DoArchiveProgress(100, Ignored);
}

void TAbZipArchive::WriteImage(TAbVirtualMemoryStream& Image, TSavePlan& Plan) {
    if (FHasStub && FStubSize > 0) {
        Stream()->Seek(0, soFromBeginning);
        Image.CopyFrom(*Stream(), FStubSize);
    } else if (!FHasStub && Plan.WriteSpans) {
        const uint8_t Marker[4] = {0x50, 0x4B, 0x30, 0x30};
        Image.WriteBuffer(Marker, 4);
    }

    TMemoryStream Directory;
    FEndRecord.EntriesOnDisk = 0;
    FEndRecord.TotalEntries = 0;
    Plan.CurrentSpan = 0;
    Plan.OffsetInSpan = Image.Position();
    Stream()->Seek(0, soFromBeginning);
    const int32_t Count = ItemList().Count();
    for (int32_t I = 0; I < Count; ++I) {
        TAbZipItem& Item = ZipItemAt(I);
        SetCurrentItem(&Item);
        bool Written = false;
        switch (Item.Action()) {
        case iaNone:
        case iaMove:
            CopyItem(Item, Image, Plan);
            Written = true;
            break;
        case iaAdd:
        case iaFreshen:
        case iaReplace:
        case iaStreamAdd:
            Written = CompressItem(Item, Image, Plan);
            break;
        default:
            break;
        }
        if (Written) {
            ++FEndRecord.EntriesOnDisk;
            ++FEndRecord.TotalEntries;
            Item.WriteCentralRecord(Directory);
            if (Item.GeneralPurposeBitFlag() & AbZipFlagDataDescriptor) Item.WriteDataDescriptor(Image);
        }
        bool Abort = false;
        DoArchiveProgress(PercentOf(9 * (I + 1), 10 * Count), Abort);
        if (Abort) throw EAbUserAbort();
        Plan.Locate(Image.Position());
    }

    const int32_t Room = Plan.SpanSize - Plan.OffsetInSpan;
    if (Room > 0 && int64_t{Room} < int64_t{Directory.Size()} + EndRecordRoom) {
        const std::vector<uint8_t> Zeros(static_cast<size_t>(Room) + 1, 0);
        Image.WriteBuffer(Zeros.data(), Room + 1);
        Plan.Locate(Image.Position());
    }
    FEndRecord.StartDiskNumber = static_cast<uint16_t>(Plan.CurrentSpan);
    FEndRecord.DirectoryOffset = static_cast<uint32_t>(Plan.OffsetInSpan);
    if (Directory.Size() > 0) Image.CopyFrom(Directory, 0);
    if (Plan.WriteSpans) Plan.CurrentSpan = Image.Position() / Plan.SpanSize;
    FEndRecord.DirectorySize = static_cast<uint32_t>(Directory.Size());
    FEndRecord.DiskNumber = static_cast<uint16_t>(Plan.CurrentSpan);
    FEndRecord.WriteRecord(Image);
}

void TAbZipArchive::CopyItem(TAbZipItem& Item, TStream& Image, const TSavePlan& Plan) {
    if (Item.GetCompressedSize() < 0) throw EAbZipInvalid();
    Stream()->Seek(Item.RelativeOffset(), soFromBeginning);
    Item.SetDiskNumberStart(static_cast<uint16_t>(Plan.CurrentSpan));
    Item.SetRelativeOffset(Plan.OffsetInSpan);
    TAbZipLocalFileHeader Local;
    Local.ReadRecord(*Stream());
    Item.WriteLocalHeader(Image);
    if (Item.GetCompressedSize() > 0) Image.CopyFrom(*Stream(), Item.GetCompressedSize());
}

bool TAbZipArchive::CompressItem(TAbZipItem& Item, TAbVirtualMemoryStream& Image, const TSavePlan& Plan) {
    Item.SetDiskNumberStart(static_cast<uint16_t>(Plan.CurrentSpan));
    Item.SetRelativeOffset(Plan.OffsetInSpan);
    const int32_t Start = Image.Position();
    try {
        TAbVirtualMemoryStream Data;
        Data.SetSwapFolder(Image.SwapFolder());
        if (Item.Action() == iaStreamAdd) {
            if (!InsertFromStreamHook) throw EAbZipNoInsertion();
            InsertFromStreamHook(*this, Item, Data, InStream());
        } else {
            if (!InsertHook) throw EAbZipNoInsertion();
            InsertHook(*this, Item, Data);
        }
        Item.WriteLocalHeader(Image);
        if (Data.Size() > 0) Image.CopyFrom(Data, 0);
        return true;
    } catch (const EAbUserAbort&) {
        throw;
    } catch (const EAbAbortProgress&) {
        throw;
    } catch (const std::exception&) {
        // The item is left out: nothing of it stays in the image.
        Image.SetSize(Start);
        Image.Seek(Start, soFromBeginning);
        Item.SetAction(iaDelete);
        DoProcessItemFailure(&Item, prAdd, errFileOpen, 0);
        return false;
    }
}

void TAbZipArchive::PutImageInPlace(TStream& Image, TSavePlan& Plan, bool SpanSetWritten) {
    try {
        Image.Seek(0, soFromBeginning);
        if (!OwnsStream()) {
            // The caller's stream: its contents become the image.
            Stream()->SetSize(0);
            Stream()->Seek(0, soFromBeginning);
            Stream()->CopyFrom(Image, 0);
        } else if (SpanSetWritten) {
            WriteSpanSet(Image, Plan);
        } else {
            ReplaceArchiveFile(Image, ArchiveName());
            ReplaceStream(std::make_unique<TFileStream>(ArchiveName(), fmOpenReadWrite | fmShareDenyWrite));
        }
    } catch (const EAbUserAbort&) {
        throw;
    } catch (const std::exception& E) {
        throw EAbBadStream(E);
    }
}

void TAbZipArchive::WriteSpanSet(TStream& Image, TSavePlan& Plan) {
    const bool Removable = FOnRemovableDrive;
    // The archive file becomes the set's first image; refuse before writing
    // anything when that name is taken.
    const std::string FirstImage = NextVolumeName(ArchiveName(), 0);
    if (!Removable && FileExists(FirstImage)) RaiseRenameFailure(ArchiveName(), FirstImage);
    if (Removable) {
        LabelDisk(1);
        Plan.CurrentSpan = 0;
    }
    ReplaceStream(NewSpanStream(ArchiveName(), fmOpenWrite | fmShareDenyWrite, Removable));
    auto& Span = static_cast<TAbSpanStream&>(*Stream());
    Span.SetSize(0);
    Span.SetTotalSize(Image.Size());
    Span.CopyFrom(Image, 0);
    FCurrentSpan = static_cast<uint16_t>(Plan.CurrentSpan);
    if (Plan.CurrentSpan == 0) return;

    // Image files: the first span takes the set's first name, the last one
    // the archive's name.
    const std::string LastImage = Span.ImageName();
    const TAbMediaKind Media = Span.MediaKind();
    if (!RenameFile(ArchiveName(), FirstImage)) RaiseRenameFailure(ArchiveName(), FirstImage);
    if (!RenameFile(LastImage, ArchiveName())) RaiseRenameFailure(LastImage, ArchiveName());
    ReplaceStream(NewSpanStream(ArchiveName(), fmOpenRead | fmShareDenyWrite, Media == mediaRemovable));
}

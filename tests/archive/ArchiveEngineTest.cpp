// The archive engine's protocol, shown through a small format that lives only
// here: its archive is a list of stored names, one per line; extracting an
// item writes "data of <name>" unless the test marked the item damaged.
// Every test also checks that the process's current directory comes back.
#include "archive/Archive.h"

#include "archive/Errors.h"
#include "archive/SpanStream.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <vector>

namespace {

// Supplies the format half of the engine: NewItem, LoadArchive, SaveArchive and ExtractItemAt are
// the hooks the engine calls, while adding, confirming, locking and reporting stay in TAbArchive.
// Tests set Damaged beforehand and read Extracted and StatusDuringSave afterwards.
class TListArchive : public TAbArchive {
public:
    using TAbArchive::TAbArchive;

    std::unique_ptr<TAbArchiveItem> NewItem(const std::string& FileName) override {
        // A file of this name fails after the engine has begun its walk, so a test can see what an
        // exception from inside the walk leaves behind.
        if (ExtractFileNameOf(FileName) == "boom.txt") throw EFOpenError("boom");
        auto Item = std::make_unique<TAbArchiveItem>();
        Item->SetDiskName(ExpandFileName(FileName));
        // The stored name goes through MakeStoredName, so the store options in force at the time
        // of the add decide it; the disk name is expanded to a full path whatever the options.
        Item->SetStoredName(MakeStoredName(FileName));
        return Item;
    }
    void ExtractItemAt(int32_t Index, const std::string& NewName) override {
        const TAbArchiveItem* Item = ItemList().Get(Index);
        const auto Damage = Damaged.find(Item->StoredName());
        // Damage is looked up before the output path is confirmed, so a damaged item writes no
        // file and is not listed in Extracted. Rethrowing the stored pointer raises the test's own
        // exception object.
        if (Damage != Damaged.end()) std::rethrow_exception(Damage->second);
        // ConfirmOutputPath rewrites the name in place, so it needs a copy of the const parameter.
        // A refusal returns here, before anything is written or recorded.
        std::string Name = NewName;
        if (!ConfirmOutputPath(BaseDirectory(), Name, ExtractOptions(), OnConfirmOverwrite)) return;
        const std::string Data = "data of " + Item->StoredName();
        TFileStream(Name, fmCreate).WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
        Extracted.push_back(Name);
    }
    void ExtractItemAtToStream(int32_t, TStream&) override {}
    void LoadArchive() override {
        std::string Text(static_cast<size_t>(Stream()->Size()), '\0');
        Stream()->SetPosition(0);
        Stream()->ReadBuffer(Text.data(), static_cast<int32_t>(Text.size()));
        size_t Start = 0;
        // With "a\nb\n", Start 0 and End 1 give "a", Start 2 and End 3 give "b", and the search
        // from 4 finds nothing and ends the loop. Text after the last line feed is ignored.
        for (size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1) {
            const std::string Name = Text.substr(Start, End - Start);
            // The line "!" stands for a broken archive. Names read before it are already in the
            // list and stay there when the exception leaves.
            if (Name == "!") throw EAbZipInvalid();
            auto Item = std::make_unique<TAbArchiveItem>();
            Item->SetStoredName(Name);
            ItemList().Add(std::move(Item));
        }
    }
    void SaveArchive() override {
        // Recorded before any work, so the vector's size counts the calls to SaveArchive as well
        // as showing the status during each one.
        StatusDuringSave.push_back(Status());
        std::string Text;
        for (int32_t I = ItemList().Count() - 1; I >= 0; --I) {
            TAbArchiveItem* Item = ItemList().Get(I);
            if (Item->Action() == iaDelete) {
                // The list owns its items, so Item must not be used after this; the continue skips
                // the lines below that would.
                ItemList().Delete(I);
                continue;
            }
            Text = Item->StoredName() + "\n" + Text;
            // Clearing the action marks the item as stored. Without it the item would still look
            // like a pending add after the save.
            Item->SetAction(iaNone);
        }
        // A new archive has no file until it is saved.
        if (auto* Span = dynamic_cast<TAbSpanStream*>(Stream()); Span && !Span->File())
            ReplaceStream(std::make_unique<TFileStream>(ArchiveName(), fmCreate));
        // The old content is cut off first; otherwise a shorter list would leave the tail of the
        // longer one behind it, to be read as extra names at the next load.
        Stream()->SetSize(0);
        Stream()->WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    }
    void VerifyItemAt(int32_t) override {}

    static std::string ExtractFileNameOf(const std::string& Name) {
        // When there is no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the
        // whole name is returned. For "C:\x\b.txt" the last separator is at 4 and the result
        // starts at 5.
        return Name.substr(Name.find_last_of("\\:") + 1);
    }

    // Keyed by stored name. An exception_ptr keeps the exception's real type and identity, so a
    // test can check that the same object comes out in the failure event.
    std::map<std::string, std::exception_ptr> Damaged;
    // Holds the paths as ConfirmOutputPath left them, in order of extraction, not the names that
    // were asked for.
    std::vector<std::string> Extracted;
    std::vector<TAbArchiveStatus> StatusDuringSave;
};

// What the archive's handlers saw, in order. Assigning {} empties it, which also restarts the
// count of progress reports that AbortAt is compared with.
struct TEventLog {
    std::vector<std::pair<TAbProcessType, std::string>> Confirms;
    std::vector<int> Progress;
    struct TFailure {
        std::string Name;
        TAbProcessType ProcessType;
        TAbErrorClass ErrorClass;
        int32_t ErrorCode;
        std::exception_ptr Failure;
    };
    std::vector<TFailure> Failures;
    int SaveConfirms = 0;
};

class ArchiveEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the archive exists, so that TearDown can tell whether any engine call left
        // the current directory changed.
        FStartDir = GetCurrentDir();
        // The archive has a file name but works on the memory stream: saved content lands in
        // Store, and no list.arc is made on disk unless a test writes one.
        Archive = std::make_unique<TListArchive>(&Store, Folder.Internal("list.arc"));
        Archive->SetBaseDirectory(Folder.Internal());
        Archive->OnConfirmProcessItem = [this](TObject* Sender, TAbArchiveItem* Item, TAbProcessType Type,
                                               bool& Confirm) {
            EXPECT_EQ(Sender, Archive.get());
            // The question is logged before it is answered, so refused items appear in Confirms
            // too.
            Events.Confirms.emplace_back(Type, Item->StoredName());
            Confirm = !RefuseItems;
        };
        Archive->OnArchiveProgress = [this](TObject*, uint8_t Progress, bool& Abort) {
            Events.Progress.push_back(Progress);
            // The report has just been logged, so the size is its number counting from 1. The
            // default AbortAt of 0 matches no report.
            Abort = AbortAt == static_cast<int>(Events.Progress.size());
        };
        Archive->OnProcessItemFailure = [this](TObject*, TAbArchiveItem* Item, TAbProcessType Type,
                                               TAbErrorClass ErrorClass, int32_t ErrorCode,
                                               std::exception_ptr Failure) {
            Events.Failures.push_back({Item->StoredName(), Type, ErrorClass, ErrorCode, Failure});
        };
        Archive->OnConfirmSave = [this](TObject*, bool& Confirm) {
            ++Events.SaveConfirms;
            Confirm = !RefuseSave;
        };
    }
    void TearDown() override {
        // Checks for "not busy" rather than idle because one test leaves the archive asInvalid on
        // purpose. A lock kept after an exception would show here.
        EXPECT_NE(Archive->Status(), asBusy);
        EXPECT_EQ(GetCurrentDir(), FStartDir);
    }
    std::string Stored() { return std::string(reinterpret_cast<const char*>(Store.Memory()), Store.Size()); }
    // Adds bare names relative to the base directory, clean afterwards.
    void AddSaved(std::initializer_list<const char*> Names) {
        for (const char* Name : Names) {
            Folder.Write(Name, "x");
            Archive->AddFiles(Name, 0);
        }
        // One save for all the names: it resets their actions to iaNone and leaves the archive
        // clean.
        Archive->Save();
        // Only the event log is emptied. StatusDuringSave still counts this save, and tests that
        // check its size must allow for it.
        Events = {};
    }

    TTempFolder Folder;
    // Declared before Archive, so it is destroyed after it: the archive holds a pointer to this
    // stream.
    TMemoryStream Store;
    std::unique_ptr<TListArchive> Archive;
    TEventLog Events;
    bool RefuseItems = false;
    bool RefuseSave = false;
    // Answers Abort to the report of this number (counting from 1).
    int AbortAt = 0;

private:
    std::string FStartDir;
};

TEST_F(ArchiveEngine, AddingAFullPathLeavesAPendingAddUntilSaved) {
    Folder.Write("a.txt", "hello");
    EXPECT_EQ(Archive->Status(), asIdle);
    Archive->AddFiles(Folder.Internal("a.txt"), 0);
    ASSERT_EQ(Archive->Count(), 1);
    const TAbArchiveItem* Item = Archive->ItemList().Get(0);
    EXPECT_EQ(Item->Action(), iaAdd);
    EXPECT_EQ(Item->DiskName(), Folder.Internal("a.txt"));
    EXPECT_TRUE(Archive->IsDirty());
    EXPECT_EQ(Stored(), "");
    // The confirmation already carries the stored name, which with no store options is the full
    // path.
    EXPECT_EQ(Events.Confirms, (decltype(Events.Confirms){{prAdd, Folder.Internal("a.txt")}}));

    Archive->Save();
    // Item still points at a live object because SaveArchive keeps the items it writes and only
    // resets their action.
    EXPECT_EQ(Item->Action(), iaNone);
    EXPECT_FALSE(Archive->IsDirty());
    EXPECT_EQ(Stored(), Folder.Internal("a.txt") + "\n");
    EXPECT_EQ(Archive->StatusDuringSave, std::vector<TAbArchiveStatus>{asBusy});
}

// With AutoSave on, the add itself must end in a save: nothing here calls Save, yet the stream is
// written and the action is back to iaNone.
TEST_F(ArchiveEngine, AutoSaveWritesBeforeTheAddReturns) {
    Folder.Write("a.txt", "hello");
    Archive->SetAutoSave(true);
    Archive->SetStoreOptions(soStripPath);
    Archive->AddFiles(Folder.Internal("a.txt"), 0);
    EXPECT_FALSE(Archive->IsDirty());
    EXPECT_EQ(Stored(), "a.txt\n");
    EXPECT_EQ(Archive->ItemList().Get(0)->Action(), iaNone);
}

TEST_F(ArchiveEngine, SaveWritesOnlyWhenDirtyOrEmpty) {
    // A clean, empty archive is written (a new archive gets its file).
    Store.WriteBuffer("old\n", 4);
    Archive->Save();
    EXPECT_EQ(Archive->StatusDuringSave.size(), 1u);
    // The old text was never loaded, so the list is empty, and writing it replaces "old\n" with
    // nothing.
    EXPECT_EQ(Stored(), "");
    // A clean archive with items is left alone: not even asked.
    AddSaved({"a.txt"});
    Archive->Save();
    EXPECT_EQ(Events.SaveConfirms, 0);
    // The two saves are the one on the empty archive and the one inside AddSaved. The Save just
    // above added none.
    EXPECT_EQ(Archive->StatusDuringSave.size(), 2u);
    // A refused save keeps the changes pending.
    RefuseSave = true;
    Folder.Write("b.txt", "x");
    Archive->AddFiles("b.txt", 0);
    Archive->Save();
    EXPECT_EQ(Events.SaveConfirms, 1);
    EXPECT_TRUE(Archive->IsDirty());
    EXPECT_EQ(Stored(), "a.txt\n");
    EXPECT_EQ(Archive->Status(), asIdle);
}

TEST_F(ArchiveEngine, DuplicateNamesAreReportedNotRaised) {
    AddSaved({"a.txt"});
    // The name differs only in case from the stored one and still counts as taken.
    Archive->AddFiles("A.TXT", 0);
    ASSERT_EQ(Events.Failures.size(), 1u);
    EXPECT_EQ(Events.Failures[0].Name, "a.txt");
    EXPECT_EQ(Events.Failures[0].ProcessType, prAdd);
    EXPECT_EQ(Events.Failures[0].ErrorClass, errArchive);
    EXPECT_EQ(Events.Failures[0].ErrorCode, 7);
    // No exception was raised: the event carries one made to match.
    EXPECT_THROW(std::rethrow_exception(Events.Failures[0].Failure), EAbDuplicateName);
    EXPECT_EQ(Archive->Count(), 1);
    // A rejected add must not mark the archive as changed, or the next save would rewrite it for
    // nothing.
    EXPECT_FALSE(Archive->IsDirty());

    // With soReplace the existing item is recompressed from its disk file instead.
    Archive->SetStoreOptions(soReplace);
    Archive->AddFiles("a.txt", 0);
    EXPECT_EQ(Archive->Count(), 1);
    // The item is reused, not added again: the count stays at 1 and only its pending action and
    // disk name change.
    EXPECT_EQ(Archive->ItemList().Get(0)->Action(), iaReplace);
    EXPECT_EQ(Archive->ItemList().Get(0)->DiskName(), Folder.Internal("a.txt"));
}

TEST_F(ArchiveEngine, AnItemMarkedForDeletionFreesItsName) {
    AddSaved({"a.txt"});
    Archive->ItemList().Get(0)->SetAction(iaDelete);
    Archive->AddFiles("a.txt", 0);
    EXPECT_TRUE(Events.Failures.empty());
    // The item marked for deletion stays in the list until the save, so for a while two items bear
    // the name; the save then drops the first and writes the second.
    EXPECT_EQ(Archive->Count(), 2);
    Archive->Save();
    EXPECT_EQ(Archive->Count(), 1);
    EXPECT_EQ(Stored(), "a.txt\n");
}

TEST_F(ArchiveEngine, RefusedConfirmationsSkipTheItem) {
    Folder.Write("a.txt", "x");
    RefuseItems = true;
    Archive->AddFiles("a.txt", 0);
    EXPECT_EQ(Archive->Count(), 0);
    EXPECT_FALSE(Archive->IsDirty());
    RefuseItems = false;
    AddSaved({"a.txt", "b.txt"});
    RefuseItems = true;
    Archive->ExtractFiles("*.*");
    EXPECT_TRUE(Archive->Extracted.empty());
    EXPECT_EQ(Events.Confirms.size(), 2u);
    // Refused items count towards progress as well: 1 of 2 gives 50, 2 of 2 gives 100, and a
    // closing report adds another 100.
    EXPECT_EQ(Events.Progress, (std::vector<int>{50, 100, 100}));
    EXPECT_TRUE(Events.Failures.empty());
}

TEST_F(ArchiveEngine, ExtractionConfirmsEveryItemAndReportsProgress) {
    AddSaved({"a.txt", "b.txt", "c.txt"});
    CreateDir(Folder.Internal("out"));
    // Moving the base directory sends the output to "out", away from the source files of the same
    // names that AddSaved wrote.
    Archive->SetBaseDirectory(Folder.Internal("out"));
    Archive->ExtractFiles("*.*");
    EXPECT_EQ(Events.Confirms,
              (decltype(Events.Confirms){{prExtract, "a.txt"}, {prExtract, "b.txt"}, {prExtract, "c.txt"}}));
    // Each report is items done times 100 over the count, rounded down: 100 / 3 = 33, 200 / 3 =
    // 66, 300 / 3 = 100. The last 100 is the closing report.
    EXPECT_EQ(Events.Progress, (std::vector<int>{33, 66, 100, 100}));
    EXPECT_EQ(Folder.Read("out/b.txt"), "data of b.txt");

    // The mask list and the exclusion pick the items; progress still covers all.
    Events = {};
    Archive->ExtractFilesExcept("*.txt;nothing", "b.*");
    // The excluded b.txt is not even asked about, unlike a refused item, which is asked about and
    // then skipped.
    EXPECT_EQ(Events.Confirms, (decltype(Events.Confirms){{prExtract, "a.txt"}, {prExtract, "c.txt"}}));
    EXPECT_EQ(Events.Progress, (std::vector<int>{33, 66, 100, 100}));
}

TEST_F(ArchiveEngine, ExtractionFailuresAreReportedAndTheLoopGoesOn) {
    AddSaved({"a.txt", "b.txt", "c.txt", "d.txt"});
    Archive->Damaged["a.txt"] = std::make_exception_ptr(EAbZipBadCRC());
    Archive->Damaged["b.txt"] = std::make_exception_ptr(EInOutError("disque plein", 112));
    Archive->Damaged["c.txt"] = std::make_exception_ptr(EFOpenError("introuvable"));
    Archive->ExtractFiles("*.*");
    ASSERT_EQ(Events.Failures.size(), 3u);
    // The class follows the exception's type. An archive exception gives its own code, an
    // EInOutError passes on the code it was built with (112), and an EFOpenError has none, hence
    // 0.
    const std::tuple<std::string, TAbErrorClass, int32_t> Expected[] = {
        {"a.txt", errArchive, 23}, {"b.txt", errInOut, 112}, {"c.txt", errFileOpen, 0}};
    for (size_t I = 0; I < 3; ++I) {
        EXPECT_EQ(Events.Failures[I].Name, std::get<0>(Expected[I]));
        EXPECT_EQ(Events.Failures[I].ProcessType, prExtract);
        EXPECT_EQ(Events.Failures[I].ErrorClass, std::get<1>(Expected[I]));
        EXPECT_EQ(Events.Failures[I].ErrorCode, std::get<2>(Expected[I]));
        // The very exception that ended the item, not a copy rebuilt from its code.
        EXPECT_EQ(Events.Failures[I].Failure, Archive->Damaged[Events.Failures[I].Name]);
    }
    // The undamaged d.txt comes last, so its extraction shows that three failures in a row did not
    // stop the loop.
    EXPECT_EQ(Archive->Extracted, std::vector<std::string>{Folder.Internal("d.txt")});
}

TEST_F(ArchiveEngine, AbortingTheExtractionRaisesUserAbort) {
    AddSaved({"a.txt", "b.txt", "c.txt"});
    AbortAt = 1;
    EXPECT_THROW(Archive->ExtractFiles("*.*"), EAbUserAbort);
    // The report comes after the item is handled: a.txt is already extracted when the first report
    // is answered with an abort.
    EXPECT_EQ(Archive->Extracted.size(), 1u);
    // The closing report's answer is not used.
    AbortAt = 4;
    // Without this reset the log would still hold the aborted run's one report. The third item's
    // report would then be number 4 and would abort the run instead of the closing one.
    Events = {};
    Archive->ExtractFiles("*.*");
    EXPECT_EQ(Events.Progress, (std::vector<int>{33, 66, 100, 100}));
}

TEST_F(ArchiveEngine, PendingItemIsSavedBeforeItIsExtracted) {
    Folder.Write("a.txt", "x");
    Archive->AddFiles("a.txt", 0);
    Archive->ExtractAt(0, Folder.Internal("copy.txt"));
    // ExtractAt was called on an unsaved add, and no test code called Save: the engine wrote the
    // list itself before extracting.
    EXPECT_EQ(Stored(), "a.txt\n");
    EXPECT_EQ(Folder.Read("copy.txt"), "data of a.txt");
    // An item marked for deletion leaves with that save: nothing to extract.
    Archive->ItemList().Get(0)->SetAction(iaDelete);
    // The action was set directly on the item, so the archive is marked changed by hand; a clean
    // archive that has items is not saved.
    Archive->SetIsDirty(true);
    Archive->ExtractAt(0, "");
    EXPECT_EQ(Archive->Count(), 0);
    EXPECT_EQ(Archive->Extracted.size(), 1u);
}

TEST_F(ArchiveEngine, AddFilesWalksMasksExclusionsAndSubfolders) {
    // list.arc is written here under the archive's own name, so that the mask "*.arc" has a file
    // to match and the engine has something to leave out.
    for (const char* Name : {"a.txt", "b.txt", "c.doc", "sub/d.txt", "list.arc"}) Folder.Write(Name, "x");
    Archive->AddFilesExcept("*.txt;*.arc", "b.txt", 0);
    std::vector<std::string> Names;
    for (int32_t I = 0; I < Archive->Count(); ++I) Names.push_back(Archive->ItemList().Get(I)->StoredName());
    // The archive's own file is never taken in.
    EXPECT_EQ(Names, (std::vector<std::string>{"a.txt"}));

    Archive->SetStoreOptions(soRecurse);
    Archive->AddFiles("*.txt", 0);
    EXPECT_EQ(Events.Failures.size(), 1u); // a.txt is already there
    Names.clear();
    for (int32_t I = 0; I < Archive->Count(); ++I) Names.push_back(Archive->ItemList().Get(I)->StoredName());
    // The base directory's files come first, then those of the subfolder, whose stored name keeps
    // the path relative to the base.
    EXPECT_EQ(Names, (std::vector<std::string>{"a.txt", "b.txt", "sub\\d.txt"}));
}

TEST_F(ArchiveEngine, FailuresInsideTheWalkRestoreDirectoryAndLock) {
    Folder.Write("a.txt", "x");
    Folder.Write("boom.txt", "x");
    EXPECT_THROW(Archive->AddFiles("*.txt", 0), EFOpenError);
    EXPECT_EQ(Archive->Status(), asIdle);
    // a.txt was added before boom.txt failed and stays: a walk that throws does not undo the adds
    // already made.
    EXPECT_EQ(Archive->Count(), 1);
    EXPECT_THROW(Archive->SetBaseDirectory(Folder.Internal("missing")), EAbNoSuchDirectory);
    // A rejected directory leaves the previous one in force.
    EXPECT_EQ(Archive->BaseDirectory(), Folder.Internal());
}

TEST_F(ArchiveEngine, FreshenFollowsTheDiskFile) {
    AddSaved({"a.txt"});
    TAbArchiveItem* Item = Archive->ItemList().Get(0);
    // The item's recorded size and date differ from the file: needs freshening.
    Archive->FreshenAt(0);
    EXPECT_EQ(Item->Action(), iaFreshen);
    EXPECT_EQ(Item->DiskName(), Folder.Internal("a.txt"));
    Archive->Save();

    // Same date, time and size: nothing to do.
    {
        // The braces end File's life before the test deletes the same file further down.
        TFileStream File(Item->DiskName(), fmOpenRead);
        const uint32_t DateTime = FileGetDate(File);
        // FileGetDate packs the date in the upper 16 bits and the time in the lower 16, while the
        // item keeps them as two separate values.
        Item->SetModDate(static_cast<uint16_t>(DateTime >> 16));
        Item->SetModTime(static_cast<uint16_t>(DateTime & 0xFFFF));
        Item->SetUncompressedSize(static_cast<uint32_t>(File.Size()));
    }
    Events = {};
    Archive->FreshenAt(0);
    EXPECT_EQ(Item->Action(), iaNone);
    // An item that is up to date is passed over before the confirmation handler is asked.
    EXPECT_TRUE(Events.Confirms.empty());

    // A missing disk file is reported, not raised.
    DeleteFile(Folder.Internal("a.txt"));
    Archive->FreshenAt(0);
    ASSERT_EQ(Events.Failures.size(), 1u);
    EXPECT_EQ(Events.Failures[0].ProcessType, prFreshen);
    EXPECT_EQ(Events.Failures[0].ErrorClass, errFileOpen);
    EXPECT_EQ(Item->Action(), iaNone);
}

TEST_F(ArchiveEngine, AddingWithFreshenRecompressesOnlyChangedFiles) {
    AddSaved({"a.txt"});
    Archive->SetStoreOptions(soFreshen | soRecurse | soStripPath);
    Folder.Write("sub/a.txt", "moved");
    // With the copy in the base directory gone, the one in "sub" is the only file the search can
    // find. soStripPath turns "sub\a.txt" into "a.txt", which matches the stored item.
    DeleteFile(Folder.Internal("a.txt"));
    Archive->AddFiles("sub\\a.txt", 0);
    // The list's item is found by name; with soRecurse its file is looked for below the base.
    ASSERT_EQ(Archive->Count(), 1);
    EXPECT_EQ(Archive->ItemList().Get(0)->Action(), iaFreshen);
    EXPECT_EQ(Archive->ItemList().Get(0)->DiskName(), Folder.Internal("sub\\a.txt"));
    EXPECT_TRUE(Events.Failures.empty());
}

TEST_F(ArchiveEngine, MoveRenamesOrReportsATakenName) {
    AddSaved({"a.txt", "b.txt"});
    TAbArchiveItem& Item = *Archive->ItemList().Get(0);
    // The other item's name is taken whatever the case, so the move is reported as a failure of
    // type prMove and the item keeps its name.
    Archive->Move(Item, "B.TXT");
    ASSERT_EQ(Events.Failures.size(), 1u);
    EXPECT_EQ(Events.Failures[0].ProcessType, prMove);
    EXPECT_EQ(Events.Failures[0].ErrorCode, 7);
    EXPECT_EQ(Item.StoredName(), "a.txt");

    Archive->Move(Item, "\\new\\a.txt");
    // The leading backslash is dropped. The rename shows in the list at once, while the stream has
    // it only after the save below.
    EXPECT_EQ(Item.StoredName(), "new\\a.txt");
    EXPECT_EQ(Item.Action(), iaMove);
    EXPECT_EQ(Archive->FindItem(Item), 0);
    EXPECT_EQ(Archive->ItemList().Find("a.txt"), -1);
    Archive->Save();
    EXPECT_EQ(Stored(), "new\\a.txt\nb.txt\n");
}

TEST_F(ArchiveEngine, LoadReportsAndPropagatesFailures) {
    Store.WriteBuffer("a\nb\n!\n", 6);
    int Loads = 0;
    Archive->OnLoad = [&](TObject*) { ++Loads; };
    EXPECT_THROW(Archive->Load(), EAbZipInvalid);
    // OnLoad is called once even though the load fails, and the status returns to idle with the
    // two items read before the "!" still in the list.
    EXPECT_EQ(Loads, 1);
    EXPECT_EQ(Archive->Status(), asIdle);
    EXPECT_EQ(Archive->Count(), 2);
}

TEST_F(ArchiveEngine, InvalidArchiveRefusesEveryRequest) {
    Archive->SetStatus(asInvalid);
    EXPECT_THROW(Archive->AddFiles("*.*", 0), EAbNoArchive);
    EXPECT_THROW(Archive->ExtractFiles("*.*"), EAbNoArchive);
    EXPECT_THROW(Archive->Add(std::make_unique<TAbArchiveItem>()), EAbNoArchive);
    // Save on an invalid archive returns quietly, where the requests above raise EAbNoArchive; the
    // empty StatusDuringSave shows that nothing was written.
    Archive->Save();
    EXPECT_TRUE(Archive->StatusDuringSave.empty());
}

TEST_F(ArchiveEngine, ProgressStepsAndSpanRequests) {
    int Reports = 0;
    Archive->OnArchiveItemProgress = [&](TObject*, TAbArchiveItem*, uint8_t Progress, bool& Abort) {
        ++Reports;
        Abort = Progress == 50;
    };
    Archive->CheckProgress(10);
    // Starts as true so that the check below proves the call sets it, and does not merely leave it
    // alone.
    bool Abort = true;
    Archive->OnProgress(20, Abort);
    EXPECT_FALSE(Abort);
    try {
        // The handler answers 50 with an abort. Here the abort comes out as EAbAbortProgress, not
        // as the EAbUserAbort that ends an aborted extraction loop.
        Archive->CheckCoderProgress(50);
        ADD_FAILURE();
    } catch (const EAbAbortProgress& E) {
        EXPECT_EQ(E.Message(), "Process aborted by user");
    }
    // The three reports are 10, 20 and 50, so all three entry points reach the same handler.
    EXPECT_EQ(Reports, 3);
    std::string Name = "x";
    EXPECT_THROW(Archive->DoSpanImageRequest(Archive.get(), 1, Name, Abort), EAbSpanningNotSupported);
}

TEST_F(ArchiveEngine, LogHasOneLinePerConfirmedOperation) {
    Folder.Write("a.txt", "x");
    Archive->SetLogFile(Folder.Internal("log.txt"));
    Archive->SetLogging(true);
    Archive->AddFiles("a.txt", 0);
    Archive->Save();
    RefuseItems = true;
    // Refused, so it must leave no line in the log; the pattern below has room for one extraction
    // only, the ExtractAt that follows.
    Archive->ExtractFiles("*.*");
    RefuseItems = false;
    Archive->ExtractAt(0, Folder.Internal("copy.txt"));
    Archive->SetLogging(false);
    const std::string Log = Folder.Read("log.txt");
    const std::string Stamp = R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\r\n)";
    // The archive's path holds backslashes and dots, which mean something in a pattern. Each
    // special character gets a backslash in front: "list.arc" becomes "list\.arc".
    const std::string Pattern =
        std::regex_replace(Folder.Internal("list.arc"), std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") +
        " logging " + Stamp + "a\\.txt added " + Stamp + "a\\.txt extracted " + Stamp;
    EXPECT_TRUE(std::regex_match(Log, std::regex(Pattern))) << Log;

    // Setting the name of a file that cannot be created is accepted; the error comes only when
    // logging is turned on.
    Archive->SetLogFile(Folder.Internal("missing\\log.txt"));
    try {
        Archive->SetLogging(true);
        ADD_FAILURE();
    } catch (const EAbException& E) {
        EXPECT_EQ(E.Message(), "Error creating Log File");
        EXPECT_EQ(E.ErrorCode, 0);
    }
}

TEST_F(ArchiveEngine, ConfirmOutputPathBuildsTheTarget) {
    CreateDir(Folder.Internal("out"));
    const std::string Out = Folder.Internal("out");
    struct Case {
        std::string Name;
        TAbExtractOptions Options;
        std::string Target;
    };
    // Without eoRestorePath only the last component is kept. With it, the drive and the dot
    // components are dropped one by one, not resolved: "d\..\e.txt" becomes "d\e.txt", not
    // "e.txt".
    const Case Cases[] = {
        {"docs/a.txt", 0, Out + "\\a.txt"},
        {"docs/a.txt", eoRestorePath | eoCreateDirs, Out + "\\docs\\a.txt"},
        {"C:\\x\\b.txt", 0, Out + "\\b.txt"},
        // Stored paths never lead out of the base directory.
        {"../../up.txt", eoRestorePath | eoCreateDirs, Out + "\\up.txt"},
        {"\\\\srv\\share\\d\\..\\e.txt", eoRestorePath | eoCreateDirs, Out + "\\srv\\share\\d\\e.txt"},
        // A doubled separator loses no component: these two stay apart.
        {"a//c.txt", eoRestorePath | eoCreateDirs, Out + "\\a\\c.txt"},
        {"b//c.txt", eoRestorePath | eoCreateDirs, Out + "\\b\\c.txt"},
        {"d/./sub/", eoRestorePath | eoCreateDirs, Out + "\\d\\sub\\"},
        // Only a drive letter's colon is a drive; others belong to the name.
        {"d/a:b.txt", eoRestorePath | eoCreateDirs, Out + "\\d\\a:b.txt"},
        {"d/1:;<>?@", 0, Out + "\\1:;<>?@"},
    };
    for (const Case& C : Cases) {
        std::string Name = C.Name;
        // The base is passed with a trailing backslash here and without one further down; the
        // targets must not show a doubled separator. None of the targets exists as a file yet, so
        // no overwrite handler is needed.
        EXPECT_TRUE(Archive->ConfirmOutputPath(Out + "\\", Name, C.Options, nullptr)) << C.Name;
        EXPECT_EQ(Name, C.Target);
    }
    EXPECT_TRUE(DirectoryExists(Out + "\\docs"));
    // A name that ends in a separator stands for a folder, so eoCreateDirs creates its last
    // component too.
    EXPECT_TRUE(DirectoryExists(Out + "\\d\\sub"));

    std::string Name = "new/a.txt";
    EXPECT_THROW(Archive->ConfirmOutputPath(Out, Name, eoRestorePath, nullptr), EAbNoSuchDirectory);
    // When the call raises, the caller's name is as it was before.
    EXPECT_EQ(Name, "new/a.txt");

    // An existing target asks the overwrite handler, which may refuse or rename.
    Folder.Write("out/a.txt", "old");
    for (const bool Accept : {false, true}) {
        Name = "a.txt";
        const bool Confirmed =
            Archive->ConfirmOutputPath(Out, Name, 0, [&](std::string& Target, bool& Confirm) {
                EXPECT_EQ(Target, Out + "\\a.txt");
                // The handler edits a working copy of the target. The change reaches Name only on
                // acceptance, giving "a.txt.new"; after a refusal Name is still the bare "a.txt".
                Target += ".new";
                Confirm = Accept;
            });
        EXPECT_EQ(Confirmed, Accept);
        EXPECT_EQ(Name, Accept ? Out + "\\a.txt.new" : "a.txt");
    }
    Name = "bare.txt";
    EXPECT_TRUE(Archive->ConfirmOutputPath("", Name, 0, nullptr));
    EXPECT_EQ(Name, "bare.txt");
}

TEST_F(ArchiveEngine, MakeStoredNameAppliesTheStoreOptions) {
    struct Case {
        const char* Name;
        TAbStoreOptions Options;
        const char* Stored;
    };
    // soRemoveDots takes away leading dot components only: "..\..\a\b.txt" becomes "a\b.txt", but
    // the ".." inside "data\..\x.txt" stays. A leading backslash goes even with no options set.
    const Case Cases[] = {
        {"C:\\data\\..\\x.txt", soStripDrive | soRemoveDots, "data\\..\\x.txt"},
        {"C:\\data\\..\\x.txt", soStripDrive | soRemoveDots | soStripPath, "x.txt"},
        {"..\\..\\a\\b.txt", soRemoveDots, "a\\b.txt"},
        {"\\dir\\f.txt", 0, "dir\\f.txt"},
        {"C:\\dir\\f.txt", 0, "C:\\dir\\f.txt"},
        {"\\", 0, ""},
    };
    for (const Case& C : Cases) {
        Archive->SetStoreOptions(C.Options);
        EXPECT_EQ(Archive->MakeStoredName(C.Name), C.Stored) << C.Name;
    }
    // DOS mode names files below the base directory by their (here: long) short names.
    Folder.Write("long name.txt", "x");
    Archive->SetStoreOptions(soStripDrive);
    Archive->SetDOSMode(true);
    // The bare name is stored with its full path in this mode, and substr(3) removes the drive
    // letter, the colon and the backslash that soStripDrive takes off.
    EXPECT_EQ(Archive->MakeStoredName("long name.txt"), Folder.Internal("long name.txt").substr(3));
}

TEST_F(ArchiveEngine, BaseDirectoryKeepsOnlyADriveRootsBackslash) {
    Archive->SetBaseDirectory("Z:\\");
    EXPECT_EQ(Archive->BaseDirectory(), "Z:\\");
    Archive->SetBaseDirectory(Folder.Internal() + "\\");
    EXPECT_EQ(Archive->BaseDirectory(), Folder.Internal());
    Archive->SetBaseDirectory("");
    EXPECT_EQ(Archive->BaseDirectory(), "");
}

TEST(ArchiveOnFile, OpensASpanStreamOnAFullPathAndRunsWithoutHandlers) {
    TTempFolder Folder;
    EXPECT_THROW(TListArchive("relative.arc", fmCreate), EAbException);
    TListArchive Archive(Folder.Internal("new.arc"), fmCreate);
    EXPECT_TRUE(Archive.OwnsStream());
    EXPECT_EQ(Archive.Mode(), fmCreate);
    EXPECT_EQ(Archive.BaseDirectory(), ExcludeTrailingPathDelimiter(ExtractFilePath(ExecutableFileName())));
    // Opening with fmCreate makes no file yet. It appears at the first save, when SaveArchive
    // replaces the span stream with a file stream.
    EXPECT_FALSE(FileExists(Folder.Internal("new.arc")));

    // Without handlers every preset answer stands: confirmed, not aborted,
    // failures pass silently.
    Folder.Write("a.txt", "x");
    Archive.SetStoreOptions(soStripDrive | soStripPath);
    Archive.AddFiles(Folder.Internal("a.txt"), 0);
    // The second add is a duplicate. With no failure handler it changes nothing and raises
    // nothing, so the count below is still 1.
    Archive.AddFiles(Folder.Internal("a.txt"), 0);
    Archive.Save();
    EXPECT_EQ(Archive.Count(), 1);
    EXPECT_FALSE(Archive.IsDirty());
    EXPECT_EQ(Folder.Read("new.arc"), "a.txt\n");
    Archive.CheckProgress(50);
    // The base directory starts as the program's own folder, so it is moved first; the relative
    // "copy.txt" would otherwise be extracted there.
    Archive.SetBaseDirectory(Folder.Internal());
    Archive.ExtractAt(0, "copy.txt");
    EXPECT_EQ(Folder.Read("copy.txt"), "data of a.txt");
}

} // namespace

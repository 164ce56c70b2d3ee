// The zip kit component: opening, creating and closing archives through
// FileName, the order of its events, auto-save, extraction into the current
// directory, its initial settings and the hand-over of settings to the open
// archive.
#include "zipkit/ZipKit.h"
#include "archive/Archive.h"
#include "archive/Errors.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "tests/support/PeerToolsSkip.h"
#include "tests/support/TempFolder.h"
#include "zip/ZipItem.h"
#include "zipkit/ArchiveKind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Turns a host path into the form the kit's methods take. Expected values go through it too, so
// comparisons with BaseDirectory() see one spelling.
std::string Internal(const std::string& HostName) {
    return InternalPath(HostName).value();
}

// Makes the test's folder the current directory for the scope.
class TCurrentDirectory {
public:
    // The old directory is saved in the initialiser, before the body changes it. Declare an object
    // of this class after its TTempFolder: destruction runs in reverse, so the process has left
    // the folder by the time it is removed.
    explicit TCurrentDirectory(const std::filesystem::path& Folder)
        : FSaved(std::filesystem::current_path()) {
        std::filesystem::current_path(Folder);
    }
    ~TCurrentDirectory() { std::filesystem::current_path(FSaved); }

private:
    std::filesystem::path FSaved;
};

// Keeps the reported percentages in order, so that a test can compare the whole sequence and not
// just the last value.
class TMeter : public TAbMeterLink {
public:
    void ShowProgress(uint8_t Progress) override { Shown.push_back(Progress); }
    void ResetMeter() override { ++Resets; }
    std::vector<uint8_t> Shown;
    int Resets = 0;
};

// Both handlers are set before SetFileName, because opening is what raises the events.
TEST(ZipKit, OpeningAnExistingZipLoadsItThenReportsTheChange) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("vorn_bd.save", "INSERT INTO ELEVE VALUES(1)\r\n");
    ASSERT_EQ(Folder.Run("zip -q a.zip vorn_bd.save"), 0);
    TAbZipKit Kit;
    std::vector<std::string> Events;
    // Comparing Sender with the kit's address tells an event raised in the kit's name from one
    // that passes the inner archive as its sender.
    Kit.OnLoad = [&](TObject* Sender) { Events.push_back(Sender == &Kit ? "load" : "load from archive"); };
    Kit.OnChange = [&](TObject* Sender) {
        Events.push_back(Sender == &Kit ? "change" : "change from archive");
    };
    Kit.SetFileName(Internal(Folder / "a.zip"));
    EXPECT_EQ(Events, (std::vector<std::string>{"load", "change"}));
    EXPECT_EQ(Kit.ArchiveType(), akZip);
    // An assertion, so that an empty archive ends the test here instead of reaching GetItem(0).
    ASSERT_EQ(Kit.Archive()->Count(), 1);
    EXPECT_EQ(Kit.GetItem(0)->StoredName(), "vorn_bd.save");
}

TEST(ZipKit, FilesOfNoKnownKindOpenNothing) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("f.txt", "x");
    Folder.Write("text.sav", "no archive at all, long enough to be probed for one");
    ASSERT_EQ(Folder.Run("cp f.txt plain.zip"), 0);
    // Two existing files whose content is no archive, one of them with a zip's extension, then two
    // missing files whose extensions give no kind to create.
    for (std::string Name : {"text.sav", "plain.zip", "new.exe", "new.sav"}) {
        TAbZipKit Kit;
        // Caught by hand because the message and the code are checked as well as the type.
        // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining names.
        try {
            Kit.SetFileName(Internal(Folder / Name));
            ADD_FAILURE() << Name << " was opened";
        } catch (const EAbUnhandledType& E) {
            EXPECT_EQ(E.Message(), "Unhandled Archive Type");
            EXPECT_EQ(E.ErrorCode, 35);
        }
        EXPECT_EQ(Kit.Archive(), nullptr) << Name;
    }
    // The refusal must come before anything is written: the missing file is not created and the
    // one-byte plain.zip keeps its content.
    EXPECT_FALSE(Folder.Exists("new.exe"));
    EXPECT_EQ(Folder.Read("plain.zip"), "x");
}

// When its extension names no kind, or names one its content is not, a file
// is taken for what its content is: a zip named "a.sav" or "a.bin", a tar
// named "t.zip". A missing file whose name gives no kind is created as the
// kind asked for.
TEST(ZipKit, TheContentDecidesWhenTheNameDoesNot) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("f.txt", "x");
    ASSERT_EQ(
        Folder.Run("zip -q a.sav f.txt && cp a.sav a.bin && tar -cf t.zip f.txt && tar -czf g.sav f.txt"), 0);
    const struct {
        const char* Name;
        TAbArchiveType Kind;
    } Cases[] = {{"a.sav", akZip}, {"a.bin", akZip}, {"t.zip", akTar}, {"g.sav", akGzippedTar}};
    for (const auto& Case : Cases) {
        // The kind is asked for directly and then through an opened kit, so that detection and
        // opening cannot come to disagree unnoticed.
        EXPECT_EQ(DetectArchiveKind(Internal(Folder / Case.Name)), Case.Kind) << Case.Name;
        TAbZipKit Kit;
        Kit.OpenExisting(Internal(Folder / Case.Name), true);
        EXPECT_EQ(Kit.ArchiveType(), Case.Kind) << Case.Name;
        ASSERT_EQ(Kit.Count(), 1) << Case.Name;
        EXPECT_EQ(Kit.GetItem(0)->StoredName(), "f.txt") << Case.Name;
    }
    TAbZipKit Kit;
    // OpenExisting does not fall back to creating, even for a name that ends in .zip.
    EXPECT_THROW(Kit.OpenExisting(Internal(Folder / "none.zip"), true), EAbFileNotFound);
    Kit.OpenOrCreate(Internal(Folder / "new.sav"), akZip);
    EXPECT_EQ(Kit.ArchiveType(), akZip);
    // Here the name does give a kind, so it wins over the akZip argument and a tar is created.
    Kit.OpenOrCreate(Internal(Folder / "new.tar"), akZip);
    EXPECT_EQ(Kit.ArchiveType(), akTar);
    Kit.CloseArchive();
    // new.sav was still open when new.tar was asked for, so its presence on disk shows that going
    // on to another archive did not drop the unsaved one.
    EXPECT_TRUE(Folder.Exists("new.sav"));
}

// An archive opened to be read is never written, even where closing an
// archive opened for change saves it: an empty one is saved on close (a new
// file put in place), one opened read-only keeps its file.
TEST(ZipKit, AnArchiveOpenedReadOnlyIsNeverSaved) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    // A zip end record without entries: 4 signature bytes, 16 zero bytes, then the two-byte
    // comment length 4, low byte first, and the comment "kept". The lengths are passed explicitly
    // because a plain C string would stop at the first zero byte.
    const std::string Empty =
        std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x04\x00kept", 6);
    for (bool ReadOnly : {true, false}) {
        Folder.Write("e.sav", Empty);
        // The inode number shows whether a new file was put in place, which the content could not
        // show if a save wrote the same bytes again. It is read after Write, so each round
        // compares with its own file.
        const std::string Before = Folder.Output("stat -c %i e.sav");
        TAbZipKit Kit;
        Kit.OpenExisting(Internal(Folder / "e.sav"), ReadOnly);
        EXPECT_EQ(Kit.Count(), 0);
        Kit.CloseArchive();
        // With ReadOnly true the inode must be unchanged; with false it must differ, which proves
        // that the check can detect a save at all.
        EXPECT_EQ(Folder.Output("stat -c %i e.sav") == Before, ReadOnly);
        if (ReadOnly) {
            EXPECT_EQ(Folder.Read("e.sav"), Empty);
        }
    }
}

// A new archive leaves nothing on disk until its save puts the whole file in place.
TEST(ZipKit, AMissingZipIsCreatedEmptyAndSavedOnClose) {
    TTempFolder Folder;
    TAbZipKit Kit;
    Kit.SetFileName(Internal(Folder / "new.zip"));
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
    Kit.CloseArchive();
    // An end record alone, 4 + 18 = 22 bytes: no entries and no comment.
    EXPECT_EQ(Folder.Read("new.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(Kit.FileName(), "");
    EXPECT_EQ(Kit.Archive(), nullptr);
}

TEST(ZipKit, AnArchiveThatFailsToLoadIsClosedUntouched) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("f.txt", "contents");
    ASSERT_EQ(Folder.Run("zip -q bad.zip f.txt"), 0);
    std::string Bytes = Folder.Read("bad.zip");
    size_t Central = Bytes.find("PK\x01\x02");
    ASSERT_NE(Central, std::string::npos);
    // Changes the last byte of the first central directory signature from 2 to 9. The local header
    // and the end record stay intact, so the file still passes for a zip and the failure comes
    // from loading its directory, as EAbZipInvalid and not as an unhandled type.
    Bytes[Central + 3] = 9;
    Folder.Write("bad.zip", Bytes);
    TAbZipKit Kit;
    EXPECT_THROW(Kit.SetFileName(Internal(Folder / "bad.zip")), EAbZipInvalid);
    EXPECT_EQ(Kit.Archive(), nullptr);
    // Closing after the failed open must do nothing; a half-loaded archive still held here could
    // be saved over the file compared below.
    Kit.CloseArchive();
    EXPECT_EQ(Folder.Read("bad.zip"), Bytes);
}

TEST(ZipKit, ABareNameIsRefused) {
    TTempFolder Folder;
    // If the bare name were accepted, the new archive would land in the temporary folder and go
    // away with it.
    TCurrentDirectory Inside(Folder.Path());
    TAbZipKit Kit;
    try {
        Kit.SetFileName("new.zip");
        FAIL() << "a bare name was accepted";
    } catch (const EAbException& E) {
        EXPECT_EQ(E.Message(), "Full Path Required");
    }
    EXPECT_EQ(Kit.Archive(), nullptr);
}

TEST(ZipKit, AutoSaveWritesTheArchiveBeforeAddFilesReturns) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("vorn_bd.save", std::string(5000, 'v'));
    TAbZipKit Kit;
    // soStripPath reduces the full path given to AddFiles to the bare name that unzip lists below.
    Kit.SetStoreOptions(soStripDrive | soStripPath | soRemoveDots);
    Kit.SetAutoSave(true);
    Kit.SetFileName(Internal(Folder / "VORN+.zip"));
    int Changes = 0;
    // Set after SetFileName so that the change reported by opening is not counted: adding and
    // saving together must report one change.
    Kit.OnChange = [&](TObject*) { ++Changes; };
    Kit.AddFiles(Internal(Folder / "vorn_bd.save"), 0);
    EXPECT_EQ(Changes, 1);
    // An outside tool reads the file while the kit still has it open, so the save must have
    // happened inside AddFiles.
    EXPECT_EQ(Folder.Output("unzip -Z1 VORN+.zip"), "vorn_bd.save\n");
    EXPECT_EQ(Folder.Output("unzip -p VORN+.zip vorn_bd.save"), std::string(5000, 'v'));
    std::string Written = Folder.Read("VORN+.zip");
    Kit.CloseArchive();
    EXPECT_EQ(Folder.Read("VORN+.zip"), Written);
}

// An item replaced with the kit's own settings takes the new file's time:
// the exact time that Info-ZIP stored for the old content does not stay to be
// read in its place.
TEST(ZipKit, AReplacedItemKeepsNoExactTimeOfItsOldContent) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("a.txt", "old");
    ASSERT_EQ(Folder.Run("touch -d '2001-02-03 04:05:06' a.txt && zip -q a.zip a.txt"), 0);
    Folder.Write("a.txt", "new");
    // The time is set after the write, which would otherwise leave the current time on the file.
    ASSERT_EQ(Folder.Run("touch -d '2020-06-07 08:09:10' a.txt"), 0);
    {
        // Being inside the folder lets the bare "a.txt" be found and stored under the name the old
        // item has, so that it replaces that item. The scope ends before the archive is inspected.
        TCurrentDirectory Here(Folder.Path());
        TAbZipKit Kit;
        Kit.SetStoreOptions(Kit.StoreOptions() | soReplace);
        Kit.SetFileName(Internal(Folder / "a.zip"));
        // The old item must carry an exact time to begin with, or the test would pass without
        // showing anything.
        ASSERT_TRUE(dynamic_cast<TAbZipItem*>(Kit.GetItem(0))->ModificationTime().has_value());
        Kit.AddFiles("a.txt", 0);
        Kit.CloseArchive();
    }
    EXPECT_EQ(Folder.Output("unzip -p a.zip a.txt"), "new");
    ASSERT_EQ(Folder.Run("mkdir out && unzip -q a.zip -d out"), 0);
    // unzip prefers a stored exact time to the item's DOS time, so a leftover field would give
    // 2001 here. Minutes are enough to tell the two dates apart.
    EXPECT_EQ(Folder.Output("date -r out/a.txt '+%Y-%m-%d %H:%M'"), "2020-06-07 08:09\n");
}

TEST(ZipKit, ExtractionWithoutBaseDirectoryWritesIntoTheCurrentDirectory) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("docs/vorn_bd.save", "new contents");
    ASSERT_EQ(Folder.Run("zip -q a.zip docs/vorn_bd.save"), 0);
    Folder.Write("vorn_bd.save", "old contents");
    TCurrentDirectory Inside(Folder.Path());
    TAbZipKit Kit;
    // Without eoRestorePath the item docs/vorn_bd.save is written as plain vorn_bd.save, right
    // over the old file in the current directory.
    Kit.SetExtractOptions(0);
    Kit.SetFileName(Internal(Folder / "a.zip"));
    Kit.ExtractFiles("*.*");
    EXPECT_EQ(Folder.Read("vorn_bd.save"), "new contents");
    // The first extraction ran with no handler and overwrote the file; from here on the handler
    // declines, so the same call must leave "kept" alone.
    Kit.OnConfirmOverwrite = [](std::string&, bool& Confirm) { Confirm = false; };
    Folder.Write("vorn_bd.save", "kept");
    Kit.ExtractFiles("*.*");
    EXPECT_EQ(Folder.Read("vorn_bd.save"), "kept");
}

TEST(ZipKit, StartsWithItsDocumentedSettings) {
    TAbZipKit Kit;
    EXPECT_FALSE(Kit.AutoSave());
    EXPECT_EQ(Kit.BaseDirectory(), "");
    EXPECT_EQ(Kit.CompressionMethodToUse(), smBestMethod);
    EXPECT_EQ(Kit.DeflationOption(), doNormal);
    EXPECT_EQ(Kit.EncryptionMethod(), emTraditional);
    EXPECT_FALSE(Kit.DOSMode());
    EXPECT_EQ(Kit.ExtractOptions(), eoCreateDirs);
    EXPECT_EQ(Kit.SpanningThreshold(), 0);
    EXPECT_FALSE(Kit.Logging());
    EXPECT_EQ(Kit.PasswordRetries(), 3);
    EXPECT_EQ(Kit.StoreOptions(), soStripDrive | soRemoveDots);
    // Setting the version is accepted but has no effect on what Version() returns.
    Kit.SetVersion("9.99");
    EXPECT_EQ(Kit.Version(), "3.05");
}

TEST(ZipKit, SettingsReachTheOpenArchiveAndMetersDriveProgress) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    for (const char* Name : {"a.txt", "b.txt", "c.txt"}) Folder.Write(Name, Name);
    ASSERT_EQ(Folder.Run("zip -q a.zip a.txt b.txt c.txt && mkdir out"), 0);
    TAbZipKit Kit;
    // Held by pointer so that the meter can be destroyed while the kit is still alive.
    auto Meter = std::make_unique<TMeter>();
    Kit.SetArchiveProgressMeter(Meter.get());
    Kit.SetFileName(Internal(Folder / "a.zip"));
    // The trailing separator is dropped, so the kit and its archive both report the folder without
    // it.
    Kit.SetBaseDirectory(Internal(Folder / "out") + "\\");
    EXPECT_EQ(Kit.BaseDirectory(), Internal(Folder / "out"));
    EXPECT_EQ(Kit.Archive()->BaseDirectory(), Kit.BaseDirectory());
    Kit.SetStoreOptions(soStripPath);
    EXPECT_EQ(Kit.Archive()->StoreOptions(), soStripPath);
    Kit.SetEncryptionMethod(emAes256);
    EXPECT_EQ(static_cast<TAbZipArchive&>(*Kit.Archive()).EncryptionMethod(), emAes256);
    // Discards whatever was reported before the extraction, leaving its own sequence to compare.
    Meter->Shown.clear();
    Kit.ExtractFiles("*.*");
    // Three items of equal size give 100/3 and 200/3 rounded down, 33 and 66, then 100; one more
    // 100 ends the run.
    EXPECT_EQ(Meter->Shown, (std::vector<uint8_t>{33, 66, 100, 100}));
    EXPECT_EQ(Folder.Read("out/b.txt"), "b.txt");
    Meter.reset();
    // The kit must let go of a destroyed meter by itself, or later progress would go through a
    // dangling pointer.
    EXPECT_EQ(Kit.ArchiveProgressMeter(), nullptr);
    EXPECT_THROW(Kit.SetBaseDirectory(Internal(Folder / "missing")), EAbNoSuchDirectory);
}

TEST(ZipKit, ZipOnlySettingsAreRefusedWhileATarIsOpen) {
    TTempFolder Folder;
    TAbZipKit Kit;
    Kit.SetFileName(Internal(Folder / "new.tar"));
    EXPECT_EQ(Kit.ArchiveType(), akTar);
    // These settings belong to zip archives, so with a tar open each setter fails with a cast
    // error instead of silently storing the value.
    EXPECT_THROW(Kit.SetPassword("secret"), EInvalidCast);
    EXPECT_THROW(Kit.SetCompressionMethodToUse(smStored), EInvalidCast);
    EXPECT_THROW(Kit.SetEncryptionMethod(emAes256), EInvalidCast);
    EXPECT_THROW(Kit.SetOnRequestNthDisk({}), EInvalidCast);
    Kit.CloseArchive();
    EXPECT_THROW(Kit.ExtractFiles("*.*"), EAbNoArchive);
    EXPECT_THROW(Kit.AddFiles("*.*", 0), EAbNoArchive);
}

} // namespace

// With RefuseUnsafeNames, an item whose stored name would leave the base
// directory is not extracted and its failure carries EAbUnsafeName, the
// other items still come out; without it the engine drops the parts that
// would leave. Either way nothing lands outside.
TEST(ZipKit, UnsafeNamesAreRefusedOnRequestAndNeverLeaveTheBase) {
    SKIP_WITHOUT_PEER_TOOLS();
    for (bool Refuse : {true, false}) {
        SCOPED_TRACE(Refuse);
        TTempFolder Folder;
        // Python's zipfile stores these names as given, "../" included. Each item's content is its
        // own name.
        ASSERT_EQ(Folder.Run("python3 -c \"import zipfile\n"
                             "with zipfile.ZipFile('h.zip','w') as z:\n"
                             " [z.writestr(n, n) for n in ('../x', 'a/../../y', 'good.txt')]\""),
                  0);
        // Two levels deep, so that an escape would still land inside the temporary folder: from
        // base/out, "../x" leads to base/x and "a/../../y" to base/y.
        std::filesystem::create_directories(Folder.Path() / "base/out");
        TAbZipKit Kit;
        // eoRestorePath is what makes the stored folders count; with the paths stripped, no name
        // could lead out of the base directory.
        Kit.SetExtractOptions(eoCreateDirs | eoRestorePath);
        Kit.SetRefuseUnsafeNames(Refuse);
        std::vector<std::string> Refused;
        // The refusal arrives through this event and does not leave ExtractAt as an exception, so
        // the loop below goes on to good.txt.
        Kit.OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType Process, TAbErrorClass,
                                       int32_t, std::exception_ptr Failure) {
            EXPECT_EQ(Process, prExtract);
            EXPECT_THROW(std::rethrow_exception(Failure), EAbUnsafeName);
            Refused.push_back(Item->StoredName());
        };
        Kit.OpenExisting(Internal(Folder / "h.zip"), true);
        Kit.SetBaseDirectory(Internal(Folder / "base/out"));
        for (int32_t I = 0; I < Kit.Count(); ++I) Kit.ExtractAt(I);
        // Searching from base, one level above the extraction folder, also brings up files that
        // escaped it. Without refusal "../x" becomes x and "a/../../y" becomes a/y.
        EXPECT_EQ(Folder.Output("cd base && find . -type f | sort"),
                  Refuse ? "./out/good.txt\n" : "./out/a/y\n./out/good.txt\n./out/x\n");
        const std::vector<std::string> Expected = {"../x", "a/../../y"};
        EXPECT_EQ(Refused, Refuse ? Expected : std::vector<std::string>());
        EXPECT_FALSE(Folder.Exists("x"));
        EXPECT_FALSE(Folder.Exists("base/y"));
    }
}

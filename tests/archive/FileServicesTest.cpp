// Archive file services on real files in a temporary folder: collection by
// mask, short names, directory creation, temporary names, sizes, attributes,
// dates, drives and the pad lock.
#include "archive/FileServices.h"
#include "archive/DriveServices.h"
#include "archive/Errors.h"
#include "archive/FileCollection.h"
#include "archive/PadLock.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/Threads.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class ArchiveFiles : public ::testing::Test {
protected:
    void Touch(const std::string& Leaf, const std::string& Bytes = "x") {
        fs::create_directories((Host / Leaf).parent_path());
        std::ofstream(Host / Leaf, std::ios::binary) << Bytes;
    }
    std::vector<std::string> Lines(const TStringList& List) {
        std::vector<std::string> Result;
        for (int32_t I = 0; I < List.Count(); ++I) Result.push_back(List[I].substr(Dir.size()));
        return Result;
    }

    const TTempFolder Temp;
    const fs::path Host = Temp.Path();
    const std::string Dir = Temp.Internal() + "\\";
};

using Strings = std::vector<std::string>;

TEST_F(ArchiveFiles, CollectFilesOwnMatchesFirstThenSubfoldersDepthFirst) {
    for (const char* Leaf :
         {"b.txt", "A.TXT", "c.dat", "z/1.txt", "z/y/2.txt", "m/3.txt", ".h/4.txt", "m/.5.txt"})
        Touch(Leaf);
    TStringList List;
    CollectFiles(Dir + "*.txt", 0, List, true);
    EXPECT_EQ(Lines(List), (Strings{"A.TXT", "b.txt", "m\\3.txt", "z\\1.txt", "z\\y\\2.txt"}));

    List.Clear();
    CollectFiles(Dir + "*.txt", faHidden, List, false);
    EXPECT_EQ(Lines(List), (Strings{"A.TXT", "b.txt"}));

    List.Clear();
    CollectFilesMulti(" " + Dir + "c.dat ;\t" + Dir + "b.txt;;", 0, List, false);
    EXPECT_EQ(Lines(List), (Strings{"c.dat", "b.txt"}));

    // A recursive search lists each folder once, yet every entry keeps the
    // filter of its own search: the files' filter for matches (a folder
    // matches only with the directory bit), folders only for the descent
    // (hidden folders stay out whatever the files' filter).
    Touch("d.txt/6.txt");
    const struct {
        int32_t Filter;
        Strings Expected;
    } Cases[] = {
        {faHidden, {"A.TXT", "b.txt", "d.txt\\6.txt", "m\\.5.txt", "m\\3.txt", "z\\1.txt", "z\\y\\2.txt"}},
        {faDirectory, {"A.TXT", "b.txt", "d.txt", "d.txt\\6.txt", "m\\3.txt", "z\\1.txt", "z\\y\\2.txt"}},
    };
    for (const auto& C : Cases) {
        List.Clear();
        CollectFiles(Dir + "*.txt", C.Filter, List, true);
        Strings Got = Lines(List);
        EXPECT_EQ(Got, C.Expected) << C.Filter;
    }

    List.Clear();
    CollectFilesMulti("", 0, List, false);
    CollectFiles(Dir + "missing\\*.*", faAnyFile, List, true);
    EXPECT_EQ(List.Count(), 0);
}

// Many masks of one call share each folder's listing, yet every piece gives
// what it gives alone, pieces in the list's order: names looked up with case
// folded, wildcards, the same piece twice, two folders taken in turns, a
// recursive list, and a missing name, a hidden file and a folder that the
// files' filter leaves out.
// Windows' names ignore case: there A.txt and a.txt are one file.
TEST_F(ArchiveFiles, CollectFilesMultiKeepsEachPieceAndItsOrder) {
#ifdef _WIN32
    constexpr bool CaseBlind = true;
#else
    constexpr bool CaseBlind = false;
#endif
    for (const std::string Leaf : {"p/f2.txt", "p/f1.txt", "p/A.txt", "p/a.txt", "p/.h.txt", "p/x.dat",
                                   "p/s/f1.txt", "q/f1.txt", "q/f2.txt", "q/s/t/f2.txt"})
        if (!CaseBlind || Leaf != "p/a.txt") Touch(Leaf);
    fs::create_directory(Host / "p" / "d.txt");
    const std::string P = Dir + "p\\", Q = Dir + "q\\";
    const struct {
        std::string Masks;
        bool Recurse;
        Strings Expected;
    } Cases[] = {
        {P + "f2.txt;" + P + "F1.TXT;" + P + "a.txt;" + P + "x.dat",
         false,
         {"p\\f2.txt", "p\\f1.txt", "p\\A.txt", "p\\a.txt", "p\\x.dat"}},
        {Q + "f1.txt;" + P + "f1.txt;" + Q + "f2.txt;" + P + "f2.txt;" + P + "f1.txt",
         false,
         {"q\\f1.txt", "p\\f1.txt", "q\\f2.txt", "p\\f2.txt", "p\\f1.txt"}},
        {P + "missing.txt;" + P + ".h.txt;" + P + "d.txt;" + P + "*.txt;" + P + "x.dat",
         false,
         {"p\\A.txt", "p\\a.txt", "p\\f1.txt", "p\\f2.txt", "p\\x.dat"}},
        {P + "f1.txt;" + Q + "f2.txt;" + Dir + "f1.txt",
         true,
         {"p\\f1.txt", "p\\s\\f1.txt", "q\\f2.txt", "q\\s\\t\\f2.txt", "p\\f1.txt", "p\\s\\f1.txt",
          "q\\f1.txt"}},
    };
    for (const auto& C : Cases) {
        TStringList List;
        CollectFilesMulti(C.Masks, 0, List, C.Recurse);
        Strings Expected = C.Expected;
        if (CaseBlind) std::erase(Expected, "p\\a.txt");
        EXPECT_EQ(Lines(List), Expected) << C.Masks;
    }
}

TEST_F(ArchiveFiles, ShortPathNameWalksEveryComponent) {
    Touch("sub/File.txt");
    EXPECT_EQ(ShortPathName(Dir + "SUB\\file.TXT"), Dir + "sub\\File.txt");
    try {
        ShortPathName(Dir + "nosuch\\f.txt");
        FAIL();
    } catch (const EAbFileNotFound&) {
        FAIL() << "a missing folder is not a missing file";
    } catch (const EAbException& E) {
        EXPECT_EQ(E.Message(), "Path not found");
        EXPECT_EQ(E.ErrorCode, 0);
    }
    EXPECT_THROW(ShortPathName(Dir + "sub\\missing.txt"), EAbFileNotFound);
    EXPECT_THROW(ShortPathName(Dir + "sub"), EAbFileNotFound); // a folder is not a file
    EXPECT_THROW(ShortPathName(Dir + "\\\\x"), EAbException);
    EXPECT_THROW(ShortPathName(""), EAbFileNotFound);
    EXPECT_THROW(ShortPathName("C:\\x\\y"), EAbException);
}

TEST_F(ArchiveFiles, ForceDirectoryPathCreatesEveryLevel) {
    ForceDirectoryPath(Dir + "a\\b\\c");
    EXPECT_TRUE(IsExistingDirectory(Dir + "a\\b\\c"));
    ForceDirectoryPath(Dir + "a\\b\\c\\");
    Touch("file");
    EXPECT_THROW(ForceDirectoryPath(Dir + "file\\sub"), EInOutError);
    EXPECT_FALSE(fs::exists(Host / "file" / "sub"));
    EXPECT_THROW(ForceDirectoryPath(""), EInOutError);
    EXPECT_FALSE(IsExistingDirectory(Dir + "*"));
    EXPECT_FALSE(IsExistingDirectory(Dir + "file"));
}

TEST_F(ArchiveFiles, TempFileNames) {
    const std::string Created = TempFileName(Dir, true);
    EXPECT_EQ(Created.rfind(Dir + "VMS", 0), 0u);
    EXPECT_TRUE(FileExists(Created));
    EXPECT_NE(TempFileName(Dir, true), Created);
    EXPECT_EQ(TempFileName(Dir, false), Dir + "VMS1.tmp");
    EXPECT_FALSE(FileExists(Dir + "VMS1.tmp"));
    EXPECT_EQ(TempFileName(Dir + "missing", false).rfind(Dir, 0), std::string::npos);
}

TEST_F(ArchiveFiles, SizesAttributesAndDates) {
    Touch("f.bin", std::string(1234, 'x'));
    EXPECT_EQ(FileSizeOf(Dir + "f.bin"), 1234);
    EXPECT_EQ(FileSizeOf(Dir + "missing"), -1);
    EXPECT_EQ(ReadFileAttributes(Dir + "f.bin"), faArchive);
    EXPECT_EQ(WriteFileAttributes(Dir + "f.bin", faReadOnly), 0);
    EXPECT_EQ(ReadFileAttributes(Dir + "f.bin"), faArchive | faReadOnly);
    EXPECT_EQ(WriteFileAttributes(Dir + "f.bin", 0), 0);
    EXPECT_EQ(SetFileDosDateTime(Dir + "f.bin", 0x5A8F6BDD), 0);
    TFileStream File(Dir + "f.bin", fmOpenReadWrite);
    EXPECT_EQ(FileDosDateTime(File), 0x5A8F6BDDu);
    FlushToDisk(File);
    EXPECT_GE(NowAsDosDateTime(), 0x5A8F6BDDu);
}

// The POSIX backend's one drive, Z:, the file-system root.
TEST_F(ArchiveFiles, Drives) {
#ifdef _WIN32
    GTEST_SKIP() << "the POSIX backend's drive mapping; Windows has its own drives";
#endif
    EXPECT_EQ(DriveLetterOf(Dir), 'Z');
    EXPECT_EQ(DriveLetterOf("\\\\srv\\share\\f"), 'A');
    EXPECT_FALSE(IsRemovableDrive(Dir));
    EXPECT_GT(DriveFreeSpace(Dir + "not-yet\\new.zip"), 0);
    EXPECT_EQ(DriveFreeSpace("relative\\a.zip"), -1);
    EXPECT_EQ(DriveFreeSpace("a.zip"), -1);
    EXPECT_EQ(DriveFreeSpace("C:\\a.zip"), -1);
    EXPECT_EQ(DriveFreeSpace("\\\\srv\\share\\a.zip"), 0x7FFFFFFF);
    EXPECT_NE(WriteVolumeName("PKBACK# 001 and more", 'Z'), 0);
}

TEST(PadLock, TakenOnlyWhenThreadsRun) {
    TAbPadLock Lock;
    Lock.Enter();
    EXPECT_EQ(Lock.Count(), 0);
    Lock.Leave();
    EXPECT_EQ(Lock.Count(), 0);

    // Once a thread has started the lock counts and is recursive; an extra Leave is harmless.
    NoteThreadStarted();
    Lock.Enter();
    Lock.Enter();
    EXPECT_EQ(Lock.Count(), 2);
    Lock.Leave();
    Lock.Leave();
    Lock.Leave();
    EXPECT_EQ(Lock.Count(), 0);
}

} // namespace

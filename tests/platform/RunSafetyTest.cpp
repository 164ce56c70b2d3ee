// The services a merge run relies on for its safety, on real files: the
// folder lock, entry kinds seen without following links, a copy that never
// opens a FIFO or a link, durable writes, and the removal of a work tree that
// never reaches outside it.
#include "platform/DurableFiles.h"
#include "platform/Exceptions.h"
#include "platform/FileKind.h"
#include "platform/FolderLock.h"
#include "platform/FolderTree.h"
#include "platform/HostPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class RunSafety : public ::testing::Test {
protected:
    void Write(const fs::path& Path, const std::string& Bytes) {
        std::ofstream(Path, std::ios::binary) << Bytes;
    }
    std::string Read(const fs::path& Path) {
        std::ifstream In(Path, std::ios::binary);
        return {std::istreambuf_iterator<char>(In), {}};
    }
    const TTempFolder Temp;
    const fs::path Host = Temp.Path();
    const std::string Dir = Temp.Internal() + "\\";
};

TEST_F(RunSafety, AFolderLockIsHeldByOneHolderAtATime) {
    {
        const TFolderLock First(Dir);
        ASSERT_TRUE(First.Locked());
        const TFolderLock Second(Dir);
        EXPECT_FALSE(Second.Locked());
        EXPECT_EQ(Second.ErrorCode(), 32);
    }
    EXPECT_TRUE(TFolderLock(Dir).Locked());
    const TFolderLock Missing(Dir + "missing");
    EXPECT_FALSE(Missing.Locked());
    EXPECT_EQ(Missing.ErrorCode(), 2);
    EXPECT_TRUE(fs::is_empty(Host));
}

TEST_F(RunSafety, OnlyRegularFilesAreCopied) {
    Write(Host / "a.sav", "backup");
    fs::create_directory(Host / "folder.sav");
    ASSERT_EQ(::mkfifo((Host / "fifo.sav").c_str(), 0600), 0);
    fs::create_symlink("a.sav", Host / "link.sav");
    fs::create_symlink("nowhere", Host / "dangling.sav");

    EXPECT_TRUE(IsRegularFile(Dir + "a.sav"));
    for (const char* Name : {"folder.sav", "fifo.sav", "link.sav", "dangling.sav"}) {
        SCOPED_TRACE(Name);
        EXPECT_FALSE(IsRegularFile(Dir + Name));
        EXPECT_TRUE(EntryExists(Dir + Name));
        // A FIFO without a writer must not hold the copy up.
        EXPECT_THROW(CopyRegularFile(Dir + Name, Dir + "copy"), EInOutError);
        EXPECT_FALSE(fs::exists(fs::symlink_status(Host / "copy")));
    }
    EXPECT_FALSE(EntryExists(Dir + "missing.sav"));

    CopyRegularFile(Dir + "a.sav", Dir + "copy");
    EXPECT_EQ(Read(Host / "copy"), "backup");
    // The copy never replaces a file.
    EXPECT_THROW(CopyRegularFile(Dir + "a.sav", Dir + "copy"), EInOutError);
}

TEST_F(RunSafety, ADurableWriteReplacesTheWholeFile) {
    WriteFileDurably(Dir + "journal", "first");
    WriteFileDurably(Dir + "journal", "second, longer");
    EXPECT_EQ(Read(Host / "journal"), "second, longer");
    EXPECT_EQ(DurableCompanionName(Dir + "journal"), Dir + "journal.new");
    EXPECT_FALSE(fs::exists(Host / "journal.new"));
    SyncFile(Dir + "journal");
    SyncFolder(Dir);
    EXPECT_THROW(WriteFileDurably(Dir + "missing\\journal", "x"), EInOutError);
}

TEST_F(RunSafety, RemovingATreeNeverFollowsItsLinks) {
    fs::create_directories(Host / "outside");
    Write(Host / "outside" / "keep", "keep");
    fs::create_directories(Host / "tree" / "sub" / "deeper");
    Write(Host / "tree" / "sub" / "deeper" / "file", "x");
    ASSERT_EQ(::mkfifo((Host / "tree" / "fifo").c_str(), 0600), 0);
    fs::create_directory_symlink(Host / "outside", Host / "tree" / "sub" / "to-outside");
    fs::create_symlink(Host / "outside" / "keep", Host / "tree" / "to-keep");

    EXPECT_TRUE(RemoveFolderTree(Dir + "tree\\"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Host / "tree")));
    EXPECT_EQ(Read(Host / "outside" / "keep"), "keep");
    EXPECT_TRUE(RemoveFolderTree(Dir + "tree"));
    // A link in the tree's own place is not a tree to empty.
    fs::create_directory_symlink(Host / "outside", Host / "tree");
    EXPECT_FALSE(RemoveFolderTree(Dir + "tree"));
    EXPECT_EQ(Read(Host / "outside" / "keep"), "keep");
}

} // namespace

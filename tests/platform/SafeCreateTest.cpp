// The no-follow folder walk and the temporary file committed by rename: links
// and special files are never followed or replaced, missing folders are made
// only when asked, and an uncommitted file leaves nothing behind.
#include "platform/SafeCreate.h"

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/HostPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class SafeCreate : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Host / "outside"); }
    std::string Read(const std::string& Leaf) const {
        std::ifstream In(Host / Leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    int32_t ErrorOf(const std::vector<std::string>& Components, bool Create) const {
        try {
            TNoFollowFolder Folder(Base, Components, Create);
        } catch (const EInOutError& E) {
            return E.ErrorCode;
        }
        return 0;
    }

    const TTempFolder Temp;
    const fs::path Host = Temp.Path();
    const std::string Base = Temp.Internal();
};

TEST_F(SafeCreate, TheWalkNeverFollowsALink) {
    fs::create_directory_symlink(Host / "outside", Host / "link");
    std::ofstream(Host / "file") << "x";
    EXPECT_EQ(ErrorOf({"link"}, true), 5);
    EXPECT_EQ(ErrorOf({"link", "deeper"}, true), 5);
    EXPECT_EQ(ErrorOf({"file", "deeper"}, true), 5);
    EXPECT_EQ(ErrorOf({".."}, true), 5);
    EXPECT_EQ(ErrorOf({"a", "b"}, false), 3);
    EXPECT_FALSE(fs::exists(Host / "a"));
    EXPECT_EQ(ErrorOf({"a", "b"}, true), 0);
    EXPECT_TRUE(fs::is_directory(Host / "a" / "b"));
    EXPECT_TRUE(fs::is_empty(Host / "outside"));
}

TEST_F(SafeCreate, ATemporaryFileAppearsOnlyWhenCommitted) {
    TNoFollowFolder Folder(Base, {}, false);
    {
        auto Temp = Folder.NewTempFile();
        Temp->WriteBuffer("abandoned", 9);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(Host), {}), 1);

    std::ofstream(Host / "target") << "old";
    auto Temp = Folder.NewTempFile();
    Temp->WriteBuffer("new", 3);
    Temp->SetDosDateTime(UnixToDosDateTime(1000000000));
    Temp->SetReadOnly(true);
    Temp->Commit("target");
    EXPECT_EQ(Temp->TempName().rfind("VMS", 0), 0u);
    Temp.reset();
    EXPECT_EQ(Read("target"), "new");
    struct stat Info;
    ASSERT_EQ(::stat((Host / "target").c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0222, 0u);
    EXPECT_EQ(UnixToDosDateTime(Info.st_mtime), UnixToDosDateTime(1000000000));
    EXPECT_EQ(std::distance(fs::directory_iterator(Host), {}), 2);
}

// Permission bits and the exact time go on through the descriptor; set-id and
// sticky bits never do.
TEST_F(SafeCreate, ACommittedFileGetsOnlyPermissionBitsAndTheExactTime) {
    const struct {
        uint32_t Mode;
        uint32_t Expected;
        int64_t Time;
    } Cases[] = {
        {0100755, 0755, 1614834367}, {0104755, 0755, 1000000001}, {0102750, 0750, 1},
        {01777, 0777, 1700000003},   {0100400, 0400, 1614834368},
    };
    TNoFollowFolder Folder(Base, {}, false);
    for (const auto& Case : Cases) {
        const std::string Name = "mode" + std::to_string(Case.Mode);
        SCOPED_TRACE(Name);
        auto Temp = Folder.NewTempFile();
        Temp->WriteBuffer("x", 1);
        Temp->SetModificationTime(Case.Time);
        Temp->SetUnixPermissions(Case.Mode);
        Temp->Commit(Name);
        struct stat Info;
        ASSERT_EQ(::stat((Host / Name).c_str(), &Info), 0);
        EXPECT_EQ(Info.st_mode & 07777, Case.Expected);
        EXPECT_EQ(Info.st_mtim.tv_sec, Case.Time);
    }
}

TEST_F(SafeCreate, OnlyARegularFileIsReplaced) {
    std::ofstream(Host / "precious") << "precious";
    fs::create_symlink(Host / "precious", Host / "link");
    ASSERT_EQ(::mkfifo((Host / "pipe").c_str(), 0600), 0);
    fs::create_directory(Host / "folder");
    TNoFollowFolder Folder(Base, {}, false);
    for (const char* Name : {"link", "pipe", "folder"}) {
        SCOPED_TRACE(Name);
        EXPECT_THROW(Folder.RequireReplaceable(Name), EInOutError);
        auto Temp = Folder.NewTempFile();
        Temp->WriteBuffer("new", 3);
        EXPECT_THROW(Temp->Commit(Name), EInOutError);
    }
    EXPECT_EQ(Read("precious"), "precious");
    EXPECT_TRUE(fs::is_symlink(Host / "link"));
    EXPECT_TRUE(fs::is_fifo(Host / "pipe"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Host), {}), 5);
}

} // namespace

// Sharing between processes: a deny-write open locks the file against
// writers and other deny-write opens of another process, an update lock
// notices a file replaced by a rename, and unnamed temporary files never show
// in their folder. "Another process" is a forked child that holds an open
// until the test lets it go.
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/Streams.h"
#include "platform/TempFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Sharing : public ::testing::Test {
protected:
    void TearDown() override { Release(); }
    void Write(const std::string& Leaf, const std::string& Bytes) {
        std::ofstream(Host / Leaf, std::ios::binary) << Bytes;
    }
    std::string Contents(const std::string& Leaf) {
        std::ifstream In(Host / Leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    // Opens Name with Mode in a child process that keeps it open until Release.
    void HoldInOtherProcess(const std::string& Name, uint16_t Mode) {
        int Ready[2], Go[2];
        ASSERT_EQ(::pipe(Ready), 0);
        ASSERT_EQ(::pipe(Go), 0);
        Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            ::close(Ready[0]);
            ::close(Go[1]);
            int32_t Code = 0;
            auto File = TFileStream::TryOpen(Name, Mode, Code);
            const char Byte = File ? 1 : 0;
            char Ignored;
            if (::write(Ready[1], &Byte, 1) == 1) (void)!::read(Go[0], &Ignored, 1);
            ::_exit(0);
        }
        ::close(Ready[1]);
        ::close(Go[0]);
        GoPipe = Go[1];
        char Byte = 0;
        ASSERT_EQ(::read(Ready[0], &Byte, 1), 1);
        ::close(Ready[0]);
        ASSERT_EQ(Byte, 1) << "the other process could not open " << Name;
    }
    void Release() {
        if (Child <= 0) return;
        ::close(GoPipe);
        ::waitpid(Child, nullptr, 0);
        Child = -1;
    }
    int32_t OpenCode(const std::string& Name, uint16_t Mode) {
        int32_t Code = -1;
        TFileStream::TryOpen(Name, Mode, Code);
        return Code;
    }

    const TTempFolder Temp;
    const fs::path Host = Temp.Path();
    const std::string Dir = Temp.Internal() + "\\";
    pid_t Child = -1;
    int GoPipe = -1;
};

TEST_F(Sharing, ADenyWriteOpenKeepsWritersAndLockersOfOtherProcessesOut) {
    Write("a.zip", "old bytes");
    HoldInOtherProcess(Dir + "a.zip", fmOpenRead | fmShareDenyWrite);
    struct {
        uint16_t Mode;
        int32_t Code;
    } Cases[] = {
        {fmOpenRead | fmShareDenyNone, 0},
        {fmOpenRead | fmShareDenyRead, 0},
        {fmOpenRead | fmShareDenyWrite, 32},
        {fmOpenRead | fmShareExclusive, 32},
        {fmOpenWrite | fmShareDenyNone, 32},
        {fmOpenReadWrite | fmShareDenyNone, 32},
        {fmCreate, 32},
    };
    for (const auto& Case : Cases) EXPECT_EQ(OpenCode(Dir + "a.zip", Case.Mode), Case.Code) << Case.Mode;
    // The refused create truncated nothing; the error names the sharing violation.
    EXPECT_EQ(Contents("a.zip"), "old bytes");
    try {
        TFileStream File(Dir + "a.zip", fmOpenReadWrite | fmShareDenyWrite);
        ADD_FAILURE() << "opened a locked file";
    } catch (const EFOpenError& E) {
        EXPECT_NE(E.Message().find("Le fichier est utilisé par un autre processus"), std::string::npos);
    }

    Release();
    EXPECT_EQ(OpenCode(Dir + "a.zip", fmOpenReadWrite | fmShareDenyWrite), 0);
}

TEST_F(Sharing, AWriterInAnotherProcessTakesNoLock) {
    Write("a.zip", "old bytes");
    HoldInOtherProcess(Dir + "a.zip", fmOpenReadWrite | fmShareDenyNone);
    EXPECT_EQ(OpenCode(Dir + "a.zip", fmOpenReadWrite | fmShareDenyNone), 0);
    EXPECT_EQ(OpenCode(Dir + "a.zip", fmOpenRead | fmShareDenyWrite), 0);
}

TEST_F(Sharing, AnUpdateLockIsRefusedWhileHeldElsewhereOrOnceTheFileWasReplaced) {
    Write("a.zip", "old");
    Write("new.tmp", "new");
    {
        TFileStream Loaded(Dir + "a.zip", fmOpenRead | fmShareDenyNone);
        HoldInOtherProcess(Dir + "a.zip", fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(LockForUpdate(Loaded), 32);
        Release();
        EXPECT_EQ(LockForUpdate(Loaded), 0);
    }
    TFileStream Loaded(Dir + "a.zip", fmOpenRead | fmShareDenyNone);
    ASSERT_TRUE(ReplaceFile(Dir + "new.tmp", Dir + "a.zip"));
    EXPECT_EQ(LockForUpdate(Loaded), 32);
    // An open of the name now locks the new file, not the replaced one.
    TFileStream Again(Dir + "a.zip", fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(LockForUpdate(Again), 0);
}

TEST_F(Sharing, ReplacingThroughALinkKeepsTheLinkAndTheOpenStreamFollows) {
    Write("target.zip", "old");
    fs::create_symlink("target.zip", Host / "link.zip");
    EXPECT_EQ(ResolveLinks(Dir + "link.zip"), Dir + "target.zip");
    EXPECT_EQ(ResolveLinks(Dir + "target.zip"), Dir + "target.zip");

    fs::permissions(Host / "target.zip",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Write("new.tmp", "new");
    TFileStream New(Dir + "new.tmp", fmOpenReadWrite | fmShareExclusive);
    CopyFileMode(Dir + "link.zip", New);
    ASSERT_TRUE(ReplaceFile(New, ResolveLinks(Dir + "link.zip")));
    EXPECT_EQ(New.FileName(), Dir + "target.zip");
    EXPECT_TRUE(fs::is_symlink(Host / "link.zip"));
    EXPECT_EQ(Contents("link.zip"), "new");
    EXPECT_EQ(fs::status(Host / "target.zip").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Sharing, UnnamedTemporaryFilesNeverShowInTheirFolder) {
    auto File = OpenUnnamedTempFile(Dir, "VMS");
    EXPECT_EQ(File->FileName().rfind(Dir + "VMS", 0), 0u);
    File->WriteBuffer("data", 4);
    File->SetPosition(0);
    char Back[4];
    File->ReadBuffer(Back, 4);
    EXPECT_EQ(std::string(Back, 4), "data");
    EXPECT_TRUE(fs::is_empty(Host));
}

} // namespace

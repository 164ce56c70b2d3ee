// Failures of the system are never taken for an answer: an existence check is
// "absent" only when nothing is there, a listing is whole or raises, a read
// error is no end of file, a write error no short write, and every error
// carries its code and the name concerned. The failures are real ones: a
// link loop, a name too long, a folder read as a file, the always-full device.
#include "platform/Drives.h"
#include "platform/Exceptions.h"
#include "platform/FileKind.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"
#include "platform/HostPaths.h"
#include "platform/SafeCreate.h"
#include "platform/Streams.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

class FailureReporting : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(Host / "file", std::ios::binary) << "contents";
        fs::create_directory(Host / "sub");
        fs::create_symlink("loop", Host / "loop");
    }
    const TTempFolder Temp;
    const fs::path Host = Temp.Path();
    const std::string Dir = Temp.Internal() + "\\";
};

// The code and name of the EInOutError that Call raises; code 0 when it raises none.
std::pair<int32_t, std::string> Raised(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const EInOutError& E) {
        return {E.ErrorCode, E.FileName};
    }
    return {0, ""};
}

const std::string TooLong(NAME_MAX + 1, 'n');

TEST(OSErrors, CodesAndMessagesNameTheFault) {
    const struct {
        int Errno;
        int32_t Code, Read, Write;
    } Cases[] = {
        {ENOENT, 2, 2, 2},         {ENOTDIR, 3, 3, 3},  {ENOSPC, 112, 112, 112},
        {EDQUOT, 112, 112, 112},   {EIO, 1117, 30, 29}, {ENAMETOOLONG, 206, 206, 206},
        {ELOOP, 1921, 1921, 1921}, {EACCES, 5, 5, 5},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(WindowsErrorCode(C.Errno), C.Code) << C.Errno;
        EXPECT_EQ(ReadFaultCode(C.Errno), C.Read) << C.Errno;
        EXPECT_EQ(WriteFaultCode(C.Errno), C.Write) << C.Errno;
        EXPECT_EQ(IsAbsentError(C.Errno), C.Errno == ENOENT || C.Errno == ENOTDIR) << C.Errno;
        EXPECT_EQ(SystemErrorMessage(C.Code).find("Erreur d'entrée/sortie"), std::string::npos)
            << C.Code << " has a text of its own";
    }
    try {
        RaiseOSError(112, "Z:\\classes\\a.sav");
    } catch (const EInOutError& E) {
        EXPECT_STREQ(E.what(), "Espace insuffisant sur le disque : Z:\\classes\\a.sav");
        EXPECT_EQ(E.FileName, "Z:\\classes\\a.sav");
    }
}

// Each check answers false only when nothing is there; a lookup that fails
// otherwise raises with its code and the name it was given.
TEST_F(FailureReporting, ExistenceChecksAreExistsAbsentOrRaise) {
    const std::pair<const char*, std::function<bool(const std::string&)>> Checks[] = {
        {"FileExists", FileExists},
        {"DirectoryExists", DirectoryExists},
        {"EntryExists", EntryExists},
        {"IsRegularFile", IsRegularFile},
        {"FileGetAttr", [](const std::string& Name) { return FileGetAttr(Name) != -1; }},
        {"KindOf",
         [this](const std::string& Name) {
             const std::string Leaf = Name.substr(Dir.size());
             return TNoFollowFolder(Dir, {}, false).KindOf(Leaf) != TNoFollowFolder::TEntryKind::None;
         }},
    };
    const struct {
        std::string Leaf;
        int32_t Code; // 0: answered false
    } Cases[] = {{"missing", 0}, {"file\\below", 0}, {TooLong, 206}, {"loop\\x", 1921}};
    for (const auto& Named : Checks) {
        const std::string Label = Named.first;
        const auto& Check = Named.second;
        for (const auto& C : Cases) {
            if (Label == "KindOf" && C.Leaf.find('\\') != std::string::npos) continue;
            const std::string Name = Dir + C.Leaf;
            bool Answer = true;
            const auto Got = Raised([&] { Answer = Check(Name); });
            EXPECT_EQ(Got.first, C.Code) << Label << " " << C.Leaf.substr(0, 20);
            if (C.Code == 0) EXPECT_FALSE(Answer) << Label << " " << C.Leaf;
            if (C.Code != 0) EXPECT_EQ(Got.second, Name) << Label;
        }
    }
    EXPECT_TRUE(EntryExists(Dir + "loop"));
    EXPECT_FALSE(IsRegularFile(Dir + "loop"));
    EXPECT_EQ(Raised([&] { FileExists(Dir + "loop"); }).first, 1921) << "a looping link is no answer";
    EXPECT_EQ(Raised([&] { ResolveLinks(Dir + "loop"); }).first, 1921);
    EXPECT_EQ(ResolveLinks(Dir + "missing"), Dir + "missing");
}

// A folder that is not there lists nothing; one that cannot be read raises.
TEST_F(FailureReporting, ListingsAreWholeOrRaise) {
    const struct {
        std::string Folder;
        int32_t Code;
    } Cases[] = {{"missing\\", 0}, {"file\\", 0}, {TooLong + "\\", 206}, {"loop\\", 1921}};
    for (const auto& C : Cases) {
        const std::string Folder = Dir + C.Folder;
        EXPECT_EQ(Raised([&] { EXPECT_TRUE(FindFiles(Folder + "*", faAnyFile).empty()); }).first, C.Code);
        EXPECT_EQ(Raised([&] { EXPECT_TRUE(TFolderListing(Folder).Find("*", faAnyFile).empty()); }).first,
                  C.Code);
    }
    // A link in the folder that leads round in a circle cannot be described: no list without it.
    const auto [Code, Named] = Raised([&] { FindFiles(Dir + "*", faAnyFile); });
    EXPECT_EQ(Code, 1921);
    EXPECT_EQ(Named, Dir + "loop");
    TFolderListing Listing(Dir);
    EXPECT_EQ(Listing.Find("file", 0).size(), 1u);
    EXPECT_EQ(Raised([&] { Listing.Find("loop", faAnyFile); }).first, 1921);

    // Removing a tree removes links without following them.
    fs::create_directories(Host / "tree" / "deep");
    fs::create_symlink(Host / "file", Host / "tree" / "deep" / "link");
    fs::create_symlink("cycle", Host / "tree" / "cycle");
    EXPECT_TRUE(RemoveFolderTree(Dir + "tree"));
    EXPECT_FALSE(fs::exists(Host / "tree"));
    EXPECT_TRUE(fs::exists(Host / "file"));
    EXPECT_TRUE(RemoveFolderTree(Dir + "tree"));
    EXPECT_FALSE(RemoveFolderTree(Dir + "file"));
    EXPECT_EQ(LastOSError(), 3);
}

TEST_F(FailureReporting, StreamsRaiseInsteadOfEndingShort) {
    // A folder read as a file: an error, not an empty file.
    const int Folder = ::open(Host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(Folder, 0);
    const auto Read = TFileStream::Adopt(Dir + "sub", Folder);
    char Buffer[16];
    EXPECT_EQ(Raised([&] { Read->Read(Buffer, sizeof Buffer); }), std::make_pair(int32_t{5}, Dir + "sub"));
    EXPECT_EQ(Read->Seek(-1, soFromBeginning), -1) << "before the start is refused, not raised";

    // The always-full device: a full disk, named, never a short count.
    const int Full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(Full, 0);
    const auto Write = TFileStream::Adopt("Z:\\dev\\full", Full);
    EXPECT_EQ(Raised([&] { Write->Write("x", 1); }),
              std::make_pair(int32_t{112}, std::string("Z:\\dev\\full")));
    EXPECT_EQ(Raised([&] { Write->WriteBuffer("x", 1); }).first, 112);
    EXPECT_FALSE(CopyFile(Dir + "file", "Z:\\dev\\full"));
    EXPECT_EQ(LastOSError(), 112);

    TFileStream ReadOnly(Dir + "file", fmOpenRead);
    EXPECT_NE(Raised([&] { ReadOnly.Write("x", 1); }).first, 0) << "writing a file opened to read";
    EXPECT_EQ(Raised([&] { DiskFreeBytes(Dir + "missing"); }).first, 2);
}

// Only fmCreate creates or truncates; every other mode leaves a missing file
// missing and an existing one as it was.
TEST_F(FailureReporting, OpeningNeverCreatesOrTruncates) {
    for (const uint16_t Mode :
         {uint16_t{fmOpenRead}, uint16_t{fmOpenRead | fmShareDenyWrite}, uint16_t{fmOpenWrite},
          uint16_t{fmOpenReadWrite | fmShareExclusive}, uint16_t{fmOpenReadWrite | fmShareDenyNone}}) {
        try {
            TFileStream Missing(Dir + "missing", Mode);
            ADD_FAILURE() << "opened a missing file, mode " << Mode;
        } catch (const EFOpenError& E) {
            EXPECT_EQ(E.ErrorCode, 2);
            EXPECT_EQ(E.FileName, Dir + "missing");
        }
        EXPECT_FALSE(fs::exists(Host / "missing")) << Mode;
        TFileStream Existing(Dir + "file", Mode);
        Existing.Close();
        EXPECT_EQ(fs::file_size(Host / "file"), 8u) << Mode;
    }
    TFileStream Created(Dir + "file", fmCreate);
    EXPECT_EQ(Created.Size(), 0);
}

} // namespace

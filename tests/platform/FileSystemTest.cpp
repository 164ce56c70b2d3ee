// File services on real files in a temporary folder: search order and filters,
// renames that never replace, copies, deletes, attributes, DOS times, full
// names, temporary names and drives.
#include "platform/FileSystem.h"
#include "platform/DateTime.h"
#include "platform/Drives.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FileSearch.h"
#include "platform/HostPaths.h"
#include "platform/Streams.h"
#include "platform/TempFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Each test works in a temporary folder of its own, known by two names: Host for the standard
// library, which lays out files and checks results, and Dir for the services under test. Keeping
// the two apart means a service is seldom judged by its own answer. Dir ends in a backslash, so a
// leaf or mask can be appended directly.
class FileSystem : public ::testing::Test {
protected:
    void Touch(const std::string& Leaf, const std::string& Bytes = "x") {
        std::ofstream(Host / Leaf, std::ios::binary) << Bytes;
    }
    // A file that cannot be opened reads as "", so an empty result does not prove that the file
    // exists.
    std::string Contents(const std::string& Leaf) {
        std::ifstream In(Host / Leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    // Keeps the order FindFiles returned, so comparing against a list checks the sorting as well
    // as the matches.
    std::vector<std::string> Names(const std::string& Mask, int32_t Filter) {
        std::vector<std::string> Result;
        for (const TSearchRec& Rec : FindFiles(Dir + Mask, Filter)) Result.push_back(Rec.Name);
        return Result;
    }

    // Must stay the first member: Host and Dir are initialised from it, in order of declaration.
    const TTempFolder Temp;
    const fs::path Host = Temp.Path();
    const std::string Dir = Temp.Internal() + "\\";
};

using Strings = std::vector<std::string>;

TEST_F(FileSystem, SearchOrderMasksAndFilters) {
    for (const char* Leaf : {"b.SAV", "a.sav", "B.sav", "c.save", "x.sav.zip", ".hidden.sav", "readme"})
        Touch(Leaf);
    fs::create_directory(Host / "dir.sav");
    fs::create_directory(Host / ".git");
    ::mkfifo((Host / "pipe.sav").c_str(), 0600);
    // A link to nothing: no list below contains it, not even the one for faAnyFile.
    fs::create_symlink(Host / "gone", Host / "dangling.sav");

    // Case is ignored in sorting, and names equal but for case fall back to byte order: "B.sav"
    // (0x42) before "b.SAV" (0x62). The mask must cover the whole name, so c.save and x.sav.zip
    // stay out.
    EXPECT_EQ(Names("*.sav", 0), (Strings{"a.sav", "B.sav", "b.SAV"}));
    // A filter bit adds a kind of entry to the plain files; it does not restrict the search to
    // that kind.
    EXPECT_EQ(Names("*.sav", faHidden), (Strings{".hidden.sav", "a.sav", "B.sav", "b.SAV"}));
    EXPECT_EQ(Names("*.sav", faDirectory), (Strings{"a.sav", "B.sav", "b.SAV", "dir.sav"}));
    EXPECT_EQ(Names("*.sav", faAnyFile),
              (Strings{".hidden.sav", "a.sav", "B.sav", "b.SAV", "dir.sav", "pipe.sav"}));
    // "*.*" also takes names without a dot, such as readme. The entries "." and ".." do not count
    // as hidden, whereas .git does and needs faHidden.
    EXPECT_EQ(Names("*.*", faDirectory),
              (Strings{".", "..", "a.sav", "B.sav", "b.SAV", "c.save", "dir.sav", "readme", "x.sav.zip"}));
    EXPECT_EQ(Names("*", 0), (Strings{"a.sav", "B.sav", "b.SAV", "c.save", "readme", "x.sav.zip"}));
    EXPECT_EQ(Names("?.SAV", 0), (Strings{"a.sav", "B.sav", "b.SAV"}));
    EXPECT_EQ(Names("README", 0), (Strings{"readme"}));
    EXPECT_EQ(Names("", faAnyFile), Strings{});
    EXPECT_TRUE(FindFiles(Dir + "missing\\*.*", faAnyFile).empty());
    EXPECT_TRUE(FindFiles("C:\\*.*", faAnyFile).empty());

    const auto Found = FindFiles(Dir + "dir.sav", faDirectory);
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_EQ(Found[0].Attr, faDirectory);
    EXPECT_EQ(Found[0].ShortName, "");
}

// A listing serves many searches of one folder; each must find what a search
// of its own finds, in the same order. The names crowd the folded order's
// edges: case variants, and the bytes between "Z" and "a" that fold to nothing.
TEST_F(FileSystem, AFolderListingFindsWhatASearchFinds) {
    // Each file holds its own name, so names of different length also differ in Size. "a.sav~"
    // extends "a.sav": a lookup by prefix would wrongly return it.
    for (const char* Leaf : {"b.SAV", "a.sav", "B.sav", "A.SAV", "a.sav~", "[a.sav", "_a.sav", "`a.sav",
                             "Z.sav", "zz", ".hidden.sav", "readme", "README", "\xC3\xA9.sav"})
        Touch(Leaf, Leaf);
    fs::create_directory(Host / "dir.sav");
    fs::create_directory(Host / "DIR.SAV");
    ::mkfifo((Host / "pipe.sav").c_str(), 0600);
    fs::create_symlink(Host / "gone", Host / "dangling.sav");
    fs::create_symlink(Host / "b.SAV", Host / "link.sav");
    TFolderListing Listing(Dir);
    for (const char* Mask : {"a.sav",   "A.SAV",        "b.sav",        "readme",   "README",
                             "dir.sav", "pipe.sav",     "dangling.sav", "link.sav", ".hidden.sav",
                             "[a.sav",  "_A.SAV",       "`a.sav",       "z.SAV",    "zz",
                             "missing", "\xC3\x89.sav", "\xC3\xA9.sav", "*.sav",    "?.sav",
                             "*",       "*.*",          "a*",           ".",        "..",
                             ""})
        for (const int32_t Filter :
             {int32_t{0}, int32_t{faHidden}, int32_t{faDirectory}, int32_t{faAnyFile}}) {
            // FindFiles is the yardstick, whatever it answers for a mask. One Listing serves all
            // the rounds, so what it keeps from an earlier search must not distort a later one.
            const std::vector<TSearchRec> Expected = FindFiles(Dir + Mask, Filter),
                                          Got = Listing.Find(Mask, Filter);
            // Stops the test on a difference, since the loop below indexes Expected by the size of
            // Got.
            ASSERT_EQ(Got.size(), Expected.size()) << Mask << " " << Filter;
            for (size_t I = 0; I < Got.size(); ++I) {
                EXPECT_EQ(Got[I].Name, Expected[I].Name) << Mask << " " << Filter;
                EXPECT_EQ(Got[I].Attr, Expected[I].Attr) << Got[I].Name;
                EXPECT_EQ(Got[I].Size, Expected[I].Size) << Got[I].Name;
                EXPECT_EQ(Got[I].Time, Expected[I].Time) << Got[I].Name;
            }
        }
    EXPECT_EQ(Listing.Find("a.sav", 0).size(), 2u);

    // An entry is read when first searched for: one gone by then is not found.
    TFolderListing Later(Dir);
    // The removal has to fall between building Later and its first search. Listing would not serve
    // here, having already looked up zz.
    fs::remove(Host / "zz");
    EXPECT_TRUE(Later.Find("zz", 0).empty());
    EXPECT_TRUE(TFolderListing(Dir + "missing\\").Find("*", faAnyFile).empty());
    EXPECT_TRUE(TFolderListing("C:\\").Find("*", faAnyFile).empty());
}

TEST_F(FileSystem, SearchReportsSizeTimeAndAttributes) {
    Touch("f.bin", "12345");
    fs::permissions(Host / "f.bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto Found = FindFiles(Dir + "F.BIN", 0);
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_EQ(Found[0].Size, 5);
    EXPECT_EQ(Found[0].Attr, faArchive | faReadOnly);
    EXPECT_EQ(Found[0].Time, UnixToDosDateTime(std::time(nullptr)))
        << "may flake only across a 2-second tick";
}

TEST(SearchMask, CaseFoldedWildcards) {
    // The row of 200 letters guards against runaway backtracking: there is no "b" to find, and
    // trying every placement of the five "a"s would take about 2.5 billion attempts. The last two
    // rows show that "?" takes a single byte and that only ASCII letters are folded: 0xC9 and 0xE9
    // stay different.
    const struct {
        std::string Name;
        std::string Mask;
        bool Matches;
    } Cases[] = {
        {"readme", "*.*", true},
        {"A.TXT", "*.txt", true},
        {"a.txtx", "*.txt", false},
        {"ab", "*a*b", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"", "*", true},
        {"x", "", false},
        {std::string(200, 'a'), "*a*a*a*a*a*b", false},
        {"\xE9.sav", "?.SAV", true},
        {"\xC9", "\xE9", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(SearchMaskMatches(C.Name, C.Mask), C.Matches) << C.Name << " " << C.Mask;
}

TEST_F(FileSystem, RenameNeverReplaces) {
    Touch("a.sav", "A");
    Touch("b.zip", "B");
    // The POSIX rename call would silently replace b.zip, so both contents are checked after the
    // refusal.
    EXPECT_FALSE(RenameFile(Dir + "a.sav", Dir + "b.zip"));
    EXPECT_EQ(Contents("a.sav"), "A");
    EXPECT_EQ(Contents("b.zip"), "B");
    EXPECT_TRUE(RenameFile(Dir + "a.sav", Dir + "a.zip"));
    EXPECT_EQ(Contents("a.zip"), "A");
    EXPECT_FALSE(RenameFile(Dir + "a.sav", Dir + "c.zip"));
    EXPECT_FALSE(RenameFile(Dir + "a.zip", "C:\\a.zip"));
    EXPECT_FALSE(RenameFile(Dir + "a.zip", ""));
}

TEST_F(FileSystem, ReplaceTakesTheTargetsPlace) {
    Touch("new", "N");
    Touch("old", "O");
    EXPECT_TRUE(ReplaceFile(Dir + "new", Dir + "old"));
    EXPECT_EQ(Contents("old"), "N");
    EXPECT_FALSE(FileExists(Dir + "new"));
    // The source is gone after the first call; a failed replacement must leave the target as it
    // was.
    EXPECT_FALSE(ReplaceFile(Dir + "new", Dir + "old"));
    EXPECT_EQ(Contents("old"), "N");
}

TEST_F(FileSystem, CopyDeleteAndDirectories) {
    Touch("src", "payload");
    // Longer than the new contents on purpose: without truncation the copy would read "payload
    // longer".
    Touch("dst", "old and longer");
    EXPECT_TRUE(CopyFile(Dir + "src", Dir + "dst"));
    EXPECT_EQ(Contents("dst"), "payload");
    // Opening the target for writing would empty the source before it was read, hence the refusal
    // and the check of the contents.
    EXPECT_FALSE(CopyFile(Dir + "src", Dir + "src"));
    EXPECT_EQ(Contents("src"), "payload");
    EXPECT_FALSE(CopyFile(Dir + "missing", Dir + "x"));
    EXPECT_FALSE(fs::exists(Host / "x"));

    EXPECT_TRUE(CreateDir(Dir + "sub"));
    EXPECT_FALSE(CreateDir(Dir + "sub"));
    EXPECT_TRUE(DirectoryExists(Dir + "sub"));
    EXPECT_FALSE(FileExists(Dir + "sub"));
    EXPECT_TRUE(FileExists(Dir + "src"));
    EXPECT_FALSE(DeleteFile(Dir + "sub"));
    EXPECT_TRUE(RemoveDir(Dir + "sub"));
    EXPECT_TRUE(DeleteFile(Dir + "src"));
    EXPECT_FALSE(DeleteFile(Dir + "src"));
    EXPECT_FALSE(FileExists(Dir + "src"));
    // Names that lead to no file must give false, as an exception would fail the test. The
    // explicit length 3 keeps the NUL inside the last name; otherwise it would end after "a".
    for (const std::string& Odd :
         std::vector<std::string>{"", "\\", "..", "C:\\x", "\\\\srv\\share\\x", "*", std::string("a\0b", 3)})
        EXPECT_FALSE(FileExists(Odd)) << Odd;
}

TEST_F(FileSystem, AttributesTouchOnlyTheWriteBit) {
    Touch("f");
    Touch(".dot");
    EXPECT_EQ(FileGetAttr(Dir + "f"), faArchive);
    EXPECT_EQ(FileGetAttr(Dir + ".dot"), faArchive | faHidden);
    EXPECT_EQ(FileGetAttr(Dir), faDirectory);
    EXPECT_EQ(FileGetAttr(Dir + "missing"), -1);
    // Returns 0 although only faReadOnly takes effect. The next check shows faHidden was not
    // stored: that attribute comes from the leading dot of the name.
    EXPECT_EQ(FileSetAttr(Dir + "f", faReadOnly | faHidden | faSysFile), 0);
    EXPECT_EQ(FileGetAttr(Dir + "f"), faArchive | faReadOnly);
    // Strips the three read bits and expects nothing to remain, so no write bit may survive for
    // owner, group or others.
    EXPECT_EQ(fs::status(Host / "f").permissions() & fs::perms::all & ~fs::perms::owner_read &
                  ~fs::perms::group_read & ~fs::perms::others_read,
              fs::perms::none);
    EXPECT_EQ(FileSetAttr(Dir + "f", faArchive), 0);
    EXPECT_EQ(FileGetAttr(Dir + "f"), faArchive);
    EXPECT_NE(FileSetAttr(Dir + "missing", 0), 0);
}

TEST_F(FileSystem, DosTimesRoundTrip) {
    Touch("f");
    // The lowest and highest stamps the packing yields, and one between. All are whole 2-second
    // steps, so they can come back exactly.
    const uint32_t Times[] = {0x00210000, 0x5A8F6BDD, 0xFF9FBF7D};
    for (const uint32_t Time : Times) {
        ASSERT_EQ(FileSetDate(Dir + "f", Time), 0);
        TFileStream File(Dir + "f", fmOpenRead);
        EXPECT_EQ(FileGetDate(File), Time) << std::hex << Time;
    }
    EXPECT_EQ(FileSetDate(Dir + "missing", Times[1]), 2);
    TFileStream File(Dir + "f", fmOpenReadWrite);
    File.WriteBuffer("abc", 3);
    FlushFile(File);
}

// The expected values hold for UTC only, so the zone is set, and tzset called, before the first
// conversion.
TEST(DateTime, PackingClampsAndRoundsDown) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(UnixToDosDateTime(0), 0x00210000u);                   // 1970 -> 1980-01-01
    // The date word is month 1 * 32 + day 1 = 0x0021, with year 0 meaning 1980. Seconds are stored
    // halved: 59 / 2 = 29 = 0x1D, which unpacks to 58.
    EXPECT_EQ(UnixToDosDateTime(315532800 + 59), 0x0021001Du);      // 1980-01-01 00:00:59 -> :58
    // The year has seven bits, so it ends at 1980 + 127 = 2107; later times clamp to the last
    // stamp.
    EXPECT_EQ(UnixToDosDateTime(int64_t{5000000000}), 0xFF9FBF7Du); // 2128 -> 2107-12-31 23:59:58
    EXPECT_EQ(DosDateTimeToUnix(0x0021001D), 315532800 + 58);
    EXPECT_EQ(DateTimeText(315532800 + 3661), "01/01/1980 01:01:01");
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(FileSystem, FullNamesAndCurrentDirectory) {
    // The current directory belongs to the whole process, so it is put back before the test ends.
    const std::string Saved = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(Dir));
    const std::string Here = ExcludeTrailingPathDelimiter(Dir);
    // ".." stops at the root, "z:a" is relative to the current folder, and a trailing backslash is
    // kept. C: and share names are resolved as text alone, though no such drive exists here.
    const struct {
        std::string Name, Full;
    } Cases[] = {
        {"a.zip", Here + "\\a.zip"},     {".\\x\\..\\a.zip", Here + "\\a.zip"},
        {"sub/f", Here + "\\sub\\f"},    {"\\etc\\passwd", "Z:\\etc\\passwd"},
        {"Z:\\a\\..\\..\\b", "Z:\\b"},   {"z:a", Here + "\\a"},
        {"C:\\dir\\.\\f", "C:\\dir\\f"}, {"\\\\srv\\share\\a\\..\\f", "\\\\srv\\share\\f"},
        {"Z:\\dir\\", "Z:\\dir\\"},      {"", ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(ExpandFileName(C.Name), C.Full) << C.Name;
    EXPECT_EQ(GetCurrentDir(), Here);
    EXPECT_FALSE(SetCurrentDir("C:\\"));
    ASSERT_TRUE(SetCurrentDir(Saved));
    EXPECT_EQ(ExtractFileName(ExecutableFileName()), "platform_tests");
}

TEST(FileNames, Parts) {
    EXPECT_EQ(ExtractFilePath("Z:\\a\\b.txt"), "Z:\\a\\");
    EXPECT_EQ(ExtractFilePath("C:b.txt"), "C:");
    EXPECT_EQ(ExtractFileName("Z:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(ExtractFileName("b"), "b");
    // A dot in a folder's name does not start an extension.
    EXPECT_EQ(ExtractFileExt("Z:\\a.dir\\b"), "");
    EXPECT_EQ(ExtractFileExt("Classe A.SAV"), ".SAV");
    EXPECT_EQ(ChangeFileExt("Classe A.SAV", ".zip"), "Classe A.zip");
    EXPECT_EQ(ChangeFileExt("readme", ".zip"), "readme.zip");
    EXPECT_EQ(IncludeTrailingPathDelimiter("Z:\\a"), "Z:\\a\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("Z:\\a\\"), "Z:\\a");
}

TEST_F(FileSystem, TemporaryNamesAreExclusive) {
    // Fixes the permissions a new file gets: under a caller's mask of 077 the last check, which
    // wants access for others, would fail.
    const mode_t Mask = ::umask(022);
    std::set<std::string> Seen;
    for (int I = 0; I < 20; ++I) {
        const std::string Name = CreateUniqueTempFile(Dir, "VMSX");
        EXPECT_TRUE(Seen.insert(Name).second);
        EXPECT_EQ(Name.rfind(Dir + "VMS", 0), 0u) << Name;
        EXPECT_EQ(ExtractFileExt(Name), ".tmp");
        EXPECT_TRUE(FileExists(Name));
    }
    // The number is written in upper-case hexadecimal, and a missing backslash is added after the
    // folder.
    EXPECT_EQ(TempFileNameNumbered(Dir, "VMS", 1), Dir + "VMS1.tmp");
    EXPECT_EQ(TempFileNameNumbered("Z:\\t", "VMS", 0xABC), "Z:\\t\\VMSABC.tmp");
    EXPECT_THROW(CreateUniqueTempFile(Dir + "missing", "VMS"), EInOutError);
    EXPECT_EQ(TempDirectory().back(), '\\');

    // Private in the shared temporary folder, usual permissions beside the user's files.
    const auto Others = fs::perms::group_all | fs::perms::others_all;
    // This file lies outside the fixture's folder, so the test has to delete it itself.
    const std::string Shared = CreateUniqueTempFile(TempDirectory(), "VMS");
    EXPECT_EQ(fs::status(*HostPath(Shared)).permissions() & Others, fs::perms::none);
    EXPECT_TRUE(DeleteFile(Shared));
    EXPECT_NE(fs::status(*HostPath(*Seen.begin())).permissions() & Others, fs::perms::none);
    ::umask(Mask);
}

TEST_F(FileSystem, Drives) {
    EXPECT_EQ(DriveKind("Z:\\"), dkFixed);
    EXPECT_EQ(DriveKind("c:\\"), dkNoRootDir);
    EXPECT_EQ(DriveKind(""), dkNoRootDir);
    EXPECT_GT(DiskFreeBytes(Dir), 0);
    // No such drive gives -1, which keeps it distinct from a full disk with 0 bytes free.
    EXPECT_EQ(DiskFreeBytes("C:\\"), -1);
    EXPECT_NE(SetVolumeLabel("Z:\\", "PKBACK# 001"), 0);
}

} // namespace

// cumulor-zip a, the writing side seen from outside: hidden files are added;
// two runs on one archive at the same moment never both succeed with a file
// lost; a spanned set of many small files reads back here and passes 7zz;
// names beyond ASCII reach Python's zipfile intact, new ones flagged as UTF-8
// and DOS ones byte for byte; a save through a link keeps the link and the
// file's permission bits; many named files give the items and errors of one
// call per file; an item of the archive file is replaced by the file named;
// "DIR/" stores what "DIR" stores; two files never go under one stored name;
// a failed save leaves nothing behind.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

const std::string Tool = CUMULOR_ZIP_TOOL;

struct TResult {
    int Status;
    std::string Output;
};

TResult RunTool(const TTempFolder& Folder, const std::string& Arguments) {
    std::string Output = Folder.Output("'" + Tool + "' " + Arguments + " 2>&1; echo \"exit=$?\"");
    size_t At = Output.rfind("exit=");
    return {std::stoi(Output.substr(At + 5)), Output.substr(0, At)};
}

bool Listed(const std::string& Listing, const std::string& Name) {
    std::istringstream Lines(Listing);
    for (std::string Line; std::getline(Lines, Line);)
        if (Line.size() > Name.size() &&
            Line.compare(Line.size() - Name.size() - 1, std::string::npos, " " + Name) == 0)
            return true;
    return false;
}

bool HaveSevenZip() {
    return std::system("command -v 7zz >/dev/null 2>&1") == 0;
}

TEST(AddVerb, HiddenFilesAreAdded) {
    TTempFolder Folder;
    Folder.Write(".hidden", "secret");
    Folder.Write("plain.txt", "plain");
    TResult Add = RunTool(Folder, "a h.zip .hidden plain.txt");
    ASSERT_EQ(Add.Status, 0) << Add.Output;
    TResult List = RunTool(Folder, "l h.zip");
    EXPECT_TRUE(Listed(List.Output, ".hidden")) << List.Output;
    EXPECT_TRUE(Listed(List.Output, "plain.txt")) << List.Output;
    EXPECT_EQ(Folder.Run("unzip -p h.zip .hidden | grep -qx secret"), 0);
}

TEST(AddVerb, TwoRunsOnOneArchiveAtOnceNeverBothSucceedWithAFileLost) {
    TTempFolder Folder;
    Folder.Write("base.txt", "base");
    Folder.Write("one.txt", std::string(20000, '1'));
    Folder.Write("two.txt", std::string(20000, '2'));
    const std::string Quoted = "'" + Tool + "'";
    int BothSucceeded = 0, OneRefused = 0;
    for (int Trial = 0; Trial < 24; ++Trial) {
        std::filesystem::remove(Folder / "c.zip");
        // Every other trial starts from an existing archive, the others create it.
        const bool Existing = Trial % 2 == 0;
        if (Existing) {
            ASSERT_EQ(RunTool(Folder, "a c.zip base.txt").Status, 0);
        }
        ASSERT_EQ(Folder.Run("( { " + Quoted + " a c.zip one.txt >o1 2>&1; echo $? >s1; } & { " + Quoted +
                             " a c.zip two.txt >o2 2>&1; echo $? >s2; } & wait )"),
                  0);
        const TResult List = RunTool(Folder, "l c.zip");
        ASSERT_EQ(List.Status, 0) << List.Output;
        int Succeeded = 0;
        for (const char* Run : {"1", "2"}) {
            const bool Ok = Folder.Read(std::string("s") + Run) == "0\n";
            const std::string Name = std::string(Run) == "1" ? "one.txt" : "two.txt";
            if (Ok) {
                ++Succeeded;
                EXPECT_TRUE(Listed(List.Output, Name)) << "trial " << Trial << ": " << Name << " lost";
            } else {
                EXPECT_NE(Folder.Read(std::string("o") + Run).find("in use by another process"),
                          std::string::npos)
                    << Folder.Read(std::string("o") + Run);
            }
        }
        EXPECT_GE(Succeeded, 1) << "trial " << Trial;
        if (Existing) {
            EXPECT_TRUE(Listed(List.Output, "base.txt")) << "trial " << Trial;
        }
        BothSucceeded += Succeeded == 2;
        OneRefused += Succeeded == 1;
    }
    RecordProperty("BothSucceeded", BothSucceeded);
    RecordProperty("OneRefused", OneRefused);
}

TEST(AddVerb, ASpannedSetOfManySmallFilesReadsBackAndPassesSevenZip) {
    TTempFolder Folder;
    std::string Names;
    uint32_t State = 2026;
    for (int I = 0; I < 1500; ++I) {
        std::string Contents;
        const int Length = 20 + I % 180;
        for (int K = 0; K < Length; ++K) {
            State = State * 1103515245 + 12345;
            Contents.push_back(static_cast<char>('a' + (State >> 16) % 26));
        }
        const std::string Name = "f" + std::to_string(10000 + I) + ".txt";
        Folder.Write("src/" + Name, Contents);
        Names += " " + Name;
    }
    ASSERT_EQ(Folder.Run("cd src && '" + Tool + "' a ../set.zip -s 65536" + Names + " >/dev/null 2>&1"), 0);
    ASSERT_TRUE(Folder.Exists("set.z01"));
    for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path())) {
        if (Entry.is_regular_file()) {
            EXPECT_LE(Entry.file_size(), 65536u) << Entry.path();
        }
    }

    TResult List = RunTool(Folder, "l set.zip");
    ASSERT_EQ(List.Status, 0) << List.Output.substr(0, 500);
    EXPECT_EQ(std::count(List.Output.begin(), List.Output.end(), '\n'), 1500);
    TResult Test = RunTool(Folder, "t set.zip");
    EXPECT_EQ(Test.Status, 0) << Test.Output.substr(0, 500);
    TResult Extract = RunTool(Folder, "x set.zip -d out");
    EXPECT_EQ(Extract.Status, 0) << Extract.Output.substr(0, 500);
    EXPECT_EQ(Folder.Run("diff -r src out >/dev/null"), 0);

    if (!HaveSevenZip()) GTEST_SKIP() << "7zz is not installed: the peer check of the set is skipped";
    const std::string SevenZip = Folder.Output("7zz t set.zip 2>&1; echo \"exit=$?\"");
    EXPECT_NE(SevenZip.find("Everything is Ok"), std::string::npos) << SevenZip;
    EXPECT_EQ(SevenZip.find("Error"), std::string::npos) << SevenZip;
    EXPECT_NE(SevenZip.find("exit=0"), std::string::npos) << SevenZip;
}

// Named files reach the kit many to a call; the archive must hold what one
// call per file gave: the same items in the same order, a name given twice or
// in another case replacing the item, names taken as written (";", blanks at
// an end, a wildcard), full and relative names mixed, and "not added" for a
// name that brought no item, which fails the whole command before anything
// is written.
TEST(AddVerb, ManyNamedFilesGiveTheItemsAndErrorsOfOneCallPerFile) {
    TTempFolder Folder;
    const std::string Full = Folder / "full.txt";
    std::vector<std::string> Named{Full}, Stored{Full.substr(1)};
    for (const char* Sub : {"p", "q"})
        for (int I = 0; I < 150; ++I) {
            const std::string Name = std::string(Sub) + "/f" + std::to_string(1000 + I) + ".txt";
            Folder.Write(Name, Name);
            Named.push_back(Name);
            Stored.push_back(Name);
        }
    for (const char* Name : {"full.txt", "p/x;y.txt", "p/A.txt", " lead.txt", "trail.txt ", "p/st*r.txt"})
        Folder.Write(Name, Name);
    const struct {
        std::string Named;
        std::string Stored; // empty: no item of its own
    } More[] = {
        {"p/x;y.txt", "p/x;y.txt"}, {"p/A.txt", "p/A.txt"},
        {" lead.txt", " lead.txt"}, {"trail.txt ", "trail.txt "},
        {"./p/f1001.txt", ""},      {"p/st*r.txt", "p/st*r.txt"},
        {"full.txt", "full.txt"},   {Full, ""},
        {"q/f1149.txt", ""},
    };
    for (const auto& M : More) {
        Named.push_back(M.Named);
        if (!M.Stored.empty()) Stored.push_back(M.Stored);
    }
    std::string Arguments = "a o.zip";
    for (const std::string& Name : Named) Arguments += " '" + Name + "'";
    const TResult Add = RunTool(Folder, Arguments);
    EXPECT_EQ(Add.Status, 0) << Add.Output;
    std::string Listing;
    for (const std::string& Name : Stored) Listing += Name + "\n";
    EXPECT_EQ(Folder.Output("unzip -Z1 o.zip"), Listing);
    EXPECT_EQ(Folder.Output("unzip -p o.zip p/A.txt"), "p/A.txt");
    EXPECT_EQ(Folder.Output("unzip -p o.zip p/f1001.txt"), "p/f1001.txt");
    EXPECT_EQ(Folder.Output("unzip -p o.zip 'p/x[;]y.txt'"), "p/x;y.txt");

    // On the existing archive: the archive's own file brings no item, and the
    // archive stays as it was.
    const std::string Before = Folder.Read("o.zip");
    const TResult Again = RunTool(Folder, "a o.zip q/f1000.txt o.zip p/f1000.txt './p/f1002.txt'");
    EXPECT_EQ(Again.Status, 1);
    EXPECT_EQ(Again.Output, "cumulor-zip: o.zip: o.zip: not added\n");
    EXPECT_EQ(Folder.Read("o.zip"), Before);
    EXPECT_EQ(Folder.Run("unzip -tq o.zip >/dev/null"), 0);
}

// An item already in the archive file is replaced by the file named, also
// when its stored name is not that file's path from the current folder: a
// full name, or "../" from a subfolder where a file of the stored name waits.
TEST(AddVerb, ReplacingAnItemOfTheArchiveFileTakesTheFileNamed) {
    TTempFolder Folder;
    const std::string Full = Folder / "full.txt";
    Folder.Write("sub/up.txt", "not this one");
    const struct {
        std::string Folder; // where the tool runs
        std::string Named;
        std::string Source; // the file named, from the test's folder
        std::string Stored;
    } Cases[] = {
        {".", Full, "full.txt", Full.substr(1)},
        {"sub", "../up.txt", "up.txt", "up.txt"},
        {".", "plain.txt", "plain.txt", "plain.txt"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Named);
        for (const char* Contents : {"first", "second, longer"}) {
            Folder.Write(C.Source, Contents);
            ASSERT_EQ(Folder.Run("cd '" + C.Folder + "' && '" + Tool + "' a '" + (Folder / "o.zip") + "' '" +
                                 C.Named + "' >out.txt 2>&1"),
                      0)
                << Folder.Read(C.Folder + "/out.txt");
            EXPECT_EQ(Folder.Output("unzip -p o.zip '" + C.Stored + "'"), Contents);
        }
    }
    EXPECT_EQ(Folder.Output("unzip -Z1 o.zip"), Full.substr(1) + "\nup.txt\nplain.txt\n");
}

TEST(AddVerb, NamesBeyondAsciiReachPythonIntact) {
    TTempFolder Folder;
    Folder.Write("\xC3\xA9l\xC3\xA8ve.txt", "new");
    // An archive made under DOS: host 0, the name in CP850 (0x82 is e-acute).
    Folder.Write("make.py", "import zipfile\n"
                            "with zipfile.ZipFile('d.zip','w') as z:\n"
                            "    i=zipfile.ZipInfo('cafX.txt')\n"
                            "    i.create_system=0\n"
                            "    z.writestr(i,b'dos')\n"
                            "b=open('d.zip','rb').read().replace(b'cafX',b'caf\\x82')\n"
                            "open('d.zip','wb').write(b)\n");
    ASSERT_EQ(Folder.Run("python3 make.py"), 0);
    TResult Add = RunTool(Folder, "a d.zip \xC3\xA9l\xC3\xA8ve.txt");
    ASSERT_EQ(Add.Status, 0) << Add.Output;
    EXPECT_EQ(RunTool(Folder, "t d.zip").Status, 0);

    const std::string Bytes = Folder.Read("d.zip");
    size_t Count = 0;
    for (size_t At = Bytes.find("caf\x82.txt"); At != std::string::npos;
         At = Bytes.find("caf\x82.txt", At + 1))
        ++Count;
    EXPECT_EQ(Count, 2u) << "the DOS name is not the same in both records";
    Folder.Write("check.py", "import zipfile,sys\n"
                             "z=zipfile.ZipFile('d.zip')\n"
                             "assert z.testzip() is None\n"
                             "i=z.getinfo('\\u00e9l\\u00e8ve.txt')\n"
                             "assert i.flag_bits & 0x800\n"
                             "assert z.read(i)==b'new'\n"
                             "d=z.infolist()[0]\n"
                             "assert not d.flag_bits & 0x800 and z.read(d)==b'dos', d\n");
    EXPECT_EQ(Folder.Run("python3 check.py"), 0);
}

TEST(AddVerb, ASaveThroughALinkKeepsTheLinkAndTheFileMode) {
    TTempFolder Folder;
    Folder.Write("one.txt", "one");
    Folder.Write("two.txt", "two");
    std::filesystem::create_directory(Folder / "real");
    ASSERT_EQ(Folder.Run("zip -q real/a.zip one.txt && chmod 640 real/a.zip && ln -s real/a.zip link.zip"),
              0);
    TResult Add = RunTool(Folder, "a link.zip two.txt");
    ASSERT_EQ(Add.Status, 0) << Add.Output;
    EXPECT_TRUE(std::filesystem::is_symlink(Folder / "link.zip"));
    struct stat Info;
    ASSERT_EQ(::stat((Folder / "real/a.zip").c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 07777, 0640u);
    TResult List = RunTool(Folder, "l real/a.zip");
    EXPECT_TRUE(Listed(List.Output, "one.txt") && Listed(List.Output, "two.txt")) << List.Output;
    // Nothing was left beside either name.
    EXPECT_EQ(Folder.Output("ls real"), "a.zip\n");
}

} // namespace

namespace {

// The files under Folder, named relative to it, sorted.
std::string FilesUnder(const TTempFolder& Folder) {
    return Folder.Output("find . -mindepth 1 | sort");
}

} // namespace

// "DIR/", "DIR//", "./DIR/" and a full "…/DIR/" store what "DIR" (or its full
// path) stores: the folders and both same.txt files under them, nothing doubled.
TEST(AddVerb, AFolderWithTrailingOrRepeatedSlashesStoresTheSameNames) {
    TTempFolder Folder;
    for (const char* Name : {"tr/top.txt", "tr/a/same.txt", "tr/b/same.txt"}) Folder.Write(Name, Name);
    const std::string Relative = "tr/\ntr/a/\ntr/a/same.txt\ntr/b/\ntr/b/same.txt\ntr/top.txt\n";
    const std::string Full = (Folder / "tr").substr(1);
    const std::string Absolute = Full + "/\n" + Full + "/a/\n" + Full + "/a/same.txt\n" + Full + "/b/\n" +
                                 Full + "/b/same.txt\n" + Full + "/top.txt\n";
    const struct {
        std::string Named;
        std::string Stored;
    } Cases[] = {
        {"tr", Relative},
        {"tr/", Relative},
        {"tr//", Relative},
        {".//tr///", Relative},
        {Folder / "tr", Absolute},
        {Folder / "tr/", Absolute},
        {Folder / "tr//", Absolute},
    };
    for (const auto& Case : Cases) {
        std::filesystem::remove(Folder / "t.zip");
        const TResult Add = RunTool(Folder, "a t.zip -r '" + Case.Named + "'");
        EXPECT_EQ(Add.Status, 0) << Case.Named << ": " << Add.Output;
        EXPECT_EQ(Folder.Output("unzip -Z1 t.zip | sort"), Case.Stored) << Case.Named;
    }
}

// Two files that would go under one stored name (names that differ only in
// case, which the archive does not tell apart) fail the command before
// anything is written; the same file named twice is one item.
TEST(AddVerb, TwoFilesForOneStoredNameFailTheCommandAndWriteNothing) {
    TTempFolder Folder;
    Folder.Write("d/A.txt", "upper");
    Folder.Write("d/a.txt", "lower");
    for (const char* Arguments : {"a n.zip d/A.txt d/a.txt", "a n.zip d/a.txt d/A.txt", "a n.zip -r d"}) {
        const TResult Add = RunTool(Folder, Arguments);
        EXPECT_EQ(Add.Status, 1) << Arguments;
        EXPECT_NE(Add.Output.find("both cannot be stored"), std::string::npos) << Add.Output;
        EXPECT_FALSE(Folder.Exists("n.zip")) << Arguments;
    }
    ASSERT_EQ(RunTool(Folder, "a e.zip d/A.txt d/A.txt").Status, 0);
    EXPECT_EQ(Folder.Output("unzip -Z1 e.zip"), "d/A.txt\n");
    const std::string Before = Folder.Read("e.zip");
    EXPECT_EQ(RunTool(Folder, "a e.zip d/a.txt d/A.txt").Status, 1);
    EXPECT_EQ(Folder.Read("e.zip"), Before);
}

// A save that fails (here a span image name already taken) leaves no archive
// where there was none, and no temporary file beside it or in TMPDIR.
TEST(AddVerb, AFailedSaveOfANewArchiveLeavesNothingBehind) {
    TTempFolder Folder;
    std::string Big;
    for (int I = 0; I < 40000; ++I) Big += std::to_string(I * 7919 % 10007);
    Folder.Write("big.txt", Big);
    Folder.Write("new.z01", "someone else's");
    std::filesystem::create_directories(Folder / "tmp");
    const std::string Output = Folder.Output("TMPDIR='" + (Folder / "tmp") + "' '" + Tool +
                                             "' a -s 65536 new.zip -m stored big.txt 2>&1; echo \"exit=$?\"");
    EXPECT_NE(Output.find("exit=1"), std::string::npos) << Output;
    EXPECT_EQ(FilesUnder(Folder), "./big.txt\n./new.z01\n./tmp\n");
    EXPECT_EQ(Folder.Read("new.z01"), "someone else's");
}

// A file larger than an item may be (a sparse one, so the test stays small on
// disk) fails at once, and where there was no archive there is none after.
// More items than the classic end record counts: a Zip64 end record holds
// the count, and every reader finds them all.
TEST(AddVerb, SeventyThousandFilesGoInWithAZip64EndRecord) {
    TTempFolder Folder;
    constexpr int Count = 70000;
    for (int I = 0; I < Count; ++I) {
        if (I % 1000 == 0) std::filesystem::create_directories(Folder / ("d/" + std::to_string(I / 1000)));
        std::ofstream(Folder / ("d/" + std::to_string(I / 1000) + "/f" + std::to_string(I))) << I << '\n';
    }
    const TResult Add = RunTool(Folder, "a -q -r many.zip d");
    ASSERT_EQ(Add.Status, 0) << Add.Output;
    const TResult Test = RunTool(Folder, "t many.zip");
    EXPECT_EQ(Test.Status, 0) << Test.Output.substr(Test.Output.size() -
                                                    std::min<size_t>(Test.Output.size(), 500));
    // 70 folder entries and the top folder's beside the files.
    EXPECT_NE(Test.Output.find("(70071 items)"), std::string::npos);
    if (HaveSevenZip()) {
        EXPECT_EQ(Folder.Output("unzip -tqq many.zip && echo ok"), "ok\n");
        EXPECT_NE(Folder.Output("7zz t many.zip").find("Files: 70000"), std::string::npos);
    }
}

// A sparse file past 4 GiB with a few marked bytes beyond the 32-bit
// offsets: it needs Zip64 sizes, reads back whole, and the peers accept it.
TEST(AddVerb, AFilePastFourGigabytesGoesInWithZip64AndComesBackWhole) {
    TTempFolder Folder;
    constexpr uintmax_t Size = 4831838208; // 4.5 GiB
    // The extracted copy is written out in full.
    if (std::filesystem::space(Folder.Host()).available < 2 * Size)
        GTEST_SKIP() << "needs 9 GiB of free disk space for a 4.5 GiB file extracted";
    Folder.Write("big.bin", "");
    std::filesystem::resize_file(Folder / "big.bin", Size);
    {
        std::fstream Big(Folder / "big.bin", std::ios::in | std::ios::out | std::ios::binary);
        for (const uintmax_t At :
             {uintmax_t{0}, (uintmax_t{1} << 31) + 7, (uintmax_t{1} << 32) + 11, Size - 1}) {
            Big.seekp(static_cast<std::streamoff>(At));
            Big.put('M');
        }
    }
    const TResult Add = RunTool(Folder, "a -q big.zip big.bin");
    ASSERT_EQ(Add.Status, 0) << Add.Output;
    const TResult List = RunTool(Folder, "l big.zip");
    EXPECT_NE(List.Output.find("4831838208"), std::string::npos) << List.Output;
    const TResult Test = RunTool(Folder, "t big.zip");
    EXPECT_EQ(Test.Status, 0) << Test.Output;
    const TResult Extract = RunTool(Folder, "x -q big.zip -d out");
    ASSERT_EQ(Extract.Status, 0) << Extract.Output;
    EXPECT_EQ(Folder.Output("cmp big.bin out/big.bin && echo same"), "same\n");
    std::filesystem::remove(Folder / "out/big.bin");
    if (HaveSevenZip()) {
        EXPECT_EQ(Folder.Output("unzip -tqq big.zip && echo ok"), "ok\n");
        EXPECT_NE(Folder.Output("7zz l big.zip").find("4831838208"), std::string::npos);
    }
}

// cumulor-zip with the habits of Info-ZIP and 7-Zip users: help for every verb
// and option, zip's method and level numbers, d to delete (checked by unzip),
// names, wildcards and -x on x, a line per item unless -q, t's summary, l's
// method names, missing files named while the others are added, messages that
// say what went wrong in plain words, and "-r ." storing plain names.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// MakeArchive and the "-r ." test start this path from a subfolder through their own shell line,
// so it has to be valid from any folder.
const std::string Tool = CUMULOR_ZIP_TOOL;

// Separate streams matter here: several tests compare standard output and standard error each with
// an exact text.
struct TRun {
    int Exit;
    std::string Out;
    std::string Err;
};

TRun RunTool(const TTempFolder& Folder, const std::string& Arguments) {
    const int Status = Folder.Run("'" + Tool + "' " + Arguments + " >out.txt 2>err.txt; echo $? >exit.txt");
    EXPECT_EQ(Status, 0);
    return {std::stoi(Folder.Read("exit.txt")), Folder.Read("out.txt"), Folder.Read("err.txt")};
}

// 400 similar lines, 15,490 bytes in all, which Deflate shrinks by well over half, so any Deflate
// level is worth using and its name can be seen in the listing.
std::string Text() {
    std::string Result;
    for (int I = 0; I < 400; ++I) Result += "INSERT INTO ELEVE VALUES(" + std::to_string(I) + ",'Dupont')\n";
    return Result;
}

// Bytes that do not compress.
std::string Noise(size_t Size) {
    std::string Result;
    // The fixed seed makes the bytes the same in each call, and a shorter result is the beginning
    // of a longer one. A test can therefore search an archive for them.
    uint32_t State = 7;
    for (size_t I = 0; I < Size; ++I) {
        State = State * 1103515245 + 12345;
        Result.push_back(static_cast<char>(State >> 24));
    }
    return Result;
}

// The archive's item names, one per line, sorted.
std::string Names(const TTempFolder& Folder, const std::string& Archive) {
    // Sorting makes the comparison independent of the storing order, while an item stored twice
    // would still show as two lines.
    return Folder.Output("unzip -Z1 " + Archive + " | sort");
}

TEST(CumulorZipHabits, HelpDescribesEveryVerbAndEveryOption) {
    // Each option text has to appear both in the help of its verb and in the general help, so an
    // option added to the tool is covered only once it is entered here.
    const struct {
        const char* Verb;
        std::vector<const char*> Options;
    } Verbs[] = {
        {"l", {"-v"}},
        {"t", {"-p PASSWORD", "-q"}},
        {"x", {"NAME", "-d DIR", "-p PASSWORD", "-o", "-q", "-x PATTERN"}},
        {"a",
         {"-r", "--", "-m METHOD", "-l LEVEL", "-p PASSWORD", "--zipcrypto", "-s BYTES", "-q", "-x PATTERN"}},
        {"d", {"NAME", "-q"}},
        {"deflate", {"-l LEVEL", "--deflate64"}},
        {"inflate", {"--deflate64"}},
    };
    TTempFolder Folder;
    const TRun Help = RunTool(Folder, "--help");
    EXPECT_EQ(Help.Exit, 0);
    // These are literal pieces of the help text, including the two spaces between a level's number
    // and its name, so a new layout of the tables has to be followed here.
    for (const char* Values :
         {"stored or 0", "deflate or 8", "deflate64 or 9", "bzip2 or 12", "lzma or 14", "xz or 95",
          "zstd or 93", "0  stored", "1  superfast", "2  fast", "3-8  normal", "9  maximum", "Exit codes"})
        EXPECT_NE(Help.Out.find(Values), std::string::npos) << Values;
    for (const auto& Verb : Verbs) {
        SCOPED_TRACE(Verb.Verb);
        // The line feed and two spaces pin the verb to the start of a synopsis line. The space
        // after it matters as well: without it "d" would also be found in "deflate".
        EXPECT_NE(Help.Out.find(std::string("\n  cumulor-zip ") + Verb.Verb + " "), std::string::npos);
        // Help asked anywhere among a verb's options, as other archivers allow.
        for (const std::string& Arguments :
             {std::string(Verb.Verb) + " --help", std::string(Verb.Verb) + " -h"}) {
            const TRun One = RunTool(Folder, Arguments);
            EXPECT_EQ(One.Exit, 0) << Arguments << One.Err;
            EXPECT_EQ(One.Err, "");
            EXPECT_TRUE(One.Out.starts_with(std::string("usage: cumulor-zip ") + Verb.Verb + " ")) << One.Out;
            for (const char* Option : Verb.Options) {
                EXPECT_NE(One.Out.find(Option), std::string::npos) << Option;
                EXPECT_NE(Help.Out.find(Option), std::string::npos) << Option;
            }
        }
    }
    // Asking for help wins over the rest of a complete command: a.zip does not exist, yet the run
    // succeeds and creates no folder.
    EXPECT_EQ(RunTool(Folder, "x a.zip -d out --help").Exit, 0);
    EXPECT_FALSE(Folder.Exists("out"));
}

TEST(CumulorZipHabits, MethodAndLevelTakeZipsNumbersAndNames) {
    // The same number means different things to the two options: -m 9 is Deflate64 and -l 9 the
    // maximum level. Names are accepted in any case shown here, such as STORED or Maximum. "best"
    // is a method but not a level, and level 0 stores the file without any -m.
    const struct {
        const char* Settings;
        int Exit;
        const char* Shown; // the method in l, or a part of the message
    } Cases[] = {
        {"-m stored", 0, "Stored"},
        {"-m 0", 0, "Stored"},
        {"-m STORED", 0, "Stored"},
        {"-m deflate", 0, "Defl:N"},
        {"-m Deflate -l 9", 0, "Defl:X"},
        {"-m 8 -l 1", 0, "Defl:S"},
        {"-m deflated -l 2", 0, "Defl:F"},
        {"-m best -l 5", 0, "Defl:N"},
        {"-l Maximum", 0, "Defl:X"},
        {"-l superfast", 0, "Defl:S"},
        {"-l 0", 0, "Stored"},
        {"-m deflate64", 0, "Defl64"},
        {"-m 9", 0, "Defl64"},
        {"-m bzip2", 0, "BZip2"},
        {"-m LZMA", 0, "LZMA"},
        {"-m 95", 0, "XZ"},
        {"-m zstd -l 9", 0, "Zstd"},
        {"-m Deflate -l 9 -p pw", 0, "AES256/Defl:X"},
        {"-m xz -p pw", 0, "AES256/XZ"},
        {"-m stored -p pw", 0, "AES256/Stored"},
        {"-p pw --zipcrypto", 0, "Defl:N"},
        {"-m ppmd", 2, "bad value for -m"},
        {"-l 10", 2, "bad value for -l"},
        {"-l best", 2, "bad value for -l"},
    };
    TTempFolder Folder;
    Folder.Write("a.txt", Text());
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Settings);
        // An m.zip left by the previous case would be updated instead of created, and for a
        // refused setting it would make the check for no archive fail.
        std::filesystem::remove(Folder / "m.zip");
        const TRun Add = RunTool(Folder, std::string("a m.zip -q ") + Case.Settings + " a.txt");
        EXPECT_EQ(Add.Exit, Case.Exit) << Add.Err;
        // A refused value is a misuse of the command line, so no archive may appear and there is
        // nothing to list.
        if (Case.Exit != 0) {
            EXPECT_NE(Add.Err.find(Case.Shown), std::string::npos) << Add.Err;
            EXPECT_FALSE(Folder.Exists("m.zip"));
            continue;
        }
        // Info-ZIP's unzip reads neither LZMA, XZ nor Zstandard; 7-Zip reads them
        // all (the password serves the encrypted cases).
        EXPECT_EQ(Folder.Run("7zz t -ppw m.zip >/dev/null"), 0);
        const TRun List = RunTool(Folder, "l m.zip");
        // The spaces around the name keep the match to the whole column. "Defl:N" would not be
        // found in "AES256/Defl:N", so the row with --zipcrypto also proves that the traditional
        // encryption adds no prefix.
        EXPECT_NE(List.Out.find(std::string(" ") + Case.Shown + " "), std::string::npos) << List.Out;
    }
}

TEST(CumulorZipHabits, ListNamesTheMethod) {
    TTempFolder Folder;
    Folder.Write("a.txt", Text());
    // zip's own levels as seen through l. Its -1 and -2 are both shown as Defl:F, whereas the
    // tool's own level 1 gives Defl:S in the test above.
    const struct {
        const char* Level;
        const char* Shown;
    } Levels[] = {{"-0", "Stored"}, {"-1", "Defl:F"}, {"-2", "Defl:F"}, {"-6", "Defl:N"}, {"-9", "Defl:X"}};
    for (const auto& Level : Levels) {
        SCOPED_TRACE(Level.Level);
        // Starting without z.zip keeps zip from updating the archive of the previous level.
        std::filesystem::remove(Folder / "z.zip");
        ASSERT_EQ(Folder.Run(std::string("zip -q ") + Level.Level + " z.zip a.txt"), 0);
        const TRun List = RunTool(Folder, "l z.zip");
        EXPECT_EQ(List.Exit, 0);
        EXPECT_NE(List.Out.find(std::string(" ") + Level.Shown + " "), std::string::npos) << List.Out;
    }
    // Other methods: the number set in both headers of a stored item (l reads
    // only the directory).
    const struct {
        int Method;
        const char* Shown;
    } Methods[] = {{1, "Shrunk"}, {3, "Reduced"}, {6, "Implode"}, {9, "Defl64"},   {12, "BZip2"},
                   {14, "LZMA"},  {93, "Zstd"},   {95, "XZ"},     {97, "Unk:097"}, {98, "PPMd"}};
    for (const auto& Method : Methods) {
        SCOPED_TRACE(Method.Shown);
        // The method field is a 16-bit little-endian number at offset 8 of the local header, which
        // starts the file, and at offset 10 of the central directory header, found by its
        // signature. Only the number changes, so both sizes stay at the 4 bytes of b'data'. A
        // method without a name, 97, has to appear as Unk: and three digits.
        Folder.Write("patch.py", "import zipfile,struct\n"
                                 "z=zipfile.ZipFile('p.zip','w'); z.writestr('x.bin', b'data'); z.close()\n"
                                 "d=bytearray(open('p.zip','rb').read())\n"
                                 "struct.pack_into('<H', d, 8, " +
                                     std::to_string(Method.Method) +
                                     ")\n"
                                     "c=d.find(b'PK\\x01\\x02')\n"
                                     "struct.pack_into('<H', d, c+10, " +
                                     std::to_string(Method.Method) + ")\nopen('p.zip','wb').write(d)\n");
        ASSERT_EQ(Folder.Run("python3 patch.py"), 0);
        const TRun List = RunTool(Folder, "l p.zip");
        EXPECT_EQ(List.Exit, 0) << List.Err;
        EXPECT_TRUE(List.Out.starts_with("         4          4 " + std::string(Method.Shown) + " "))
            << List.Out;
        EXPECT_TRUE(List.Out.ends_with(" x.bin\n")) << List.Out;
    }
}

// An archive of a.txt (text), b.bin (noise, so stored), d/c.txt and d/e/f.txt.
void MakeArchive(const TTempFolder& Folder, const std::string& Archive) {
    // The sources stay in Folder below src, and other tests use them there, for example as
    // src/a.txt or to find the bytes of b.bin.
    Folder.Write("src/a.txt", Text());
    Folder.Write("src/b.bin", Noise(300));
    Folder.Write("src/d/c.txt", "gamma\n");
    Folder.Write("src/d/e/f.txt", "phi\n");
    // Packed from inside src, so the items carry no src/ prefix. The order of the names matters
    // too: a.txt comes first, and the test of damaged data overwrites bytes near the start of the
    // archive to hit it.
    ASSERT_EQ(Folder.Run("cd src && '" + Tool + "' a ../" + Archive + " -q a.txt b.bin d/c.txt d/e/f.txt"),
              0);
}

TEST(CumulorZipHabits, DeleteRemovesTheMatchingItemsAndUnzipAgrees) {
    // A star also matches slashes, so '*.txt' reaches d/e/f.txt, and a question mark stands for
    // one character. In the last row one name has no match: the other item is still deleted, but
    // the exit code becomes 1. Left is sorted, as Names returns it.
    const struct {
        const char* Names;
        int Exit;
        const char* Left;
        const char* Printed;
        const char* Err;
    } Cases[] = {
        {"a.txt", 0, "b.bin\nd/c.txt\nd/e/f.txt\n", "deleting: a.txt\n", ""},
        {"'d/*'", 0, "a.txt\nb.bin\n", "deleting: d/c.txt\ndeleting: d/e/f.txt\n", ""},
        {"'*.txt'", 0, "b.bin\n", "deleting: a.txt\ndeleting: d/c.txt\ndeleting: d/e/f.txt\n", ""},
        {"'?.bin' d/c.txt -q", 0, "a.txt\nd/e/f.txt\n", "", ""},
        {"b.bin nothere", 1, "a.txt\nd/c.txt\nd/e/f.txt\n", "deleting: b.bin\n",
         "cumulor-zip: k.zip: nothere: no item matches\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Names);
        // Each deletion starts from a full archive, so no row depends on what an earlier one
        // removed.
        TTempFolder Folder;
        MakeArchive(Folder, "k.zip");
        const TRun Delete = RunTool(Folder, std::string("d k.zip ") + Case.Names);
        EXPECT_EQ(Delete.Exit, Case.Exit) << Delete.Err;
        EXPECT_EQ(Delete.Out, Case.Printed);
        EXPECT_EQ(Delete.Err, Case.Err);
        EXPECT_EQ(Names(Folder, "k.zip"), Case.Left);
        // Two independent programs have to accept the rewritten archive, so offsets or counts left
        // from before the deletion would be noticed.
        EXPECT_EQ(Folder.Run("unzip -tq k.zip >/dev/null"), 0);
        EXPECT_EQ(Folder.Run("7zz t -bso0 k.zip"), 0);
    }
}

TEST(CumulorZipHabits, DeleteThatCannotBeDoneLeavesTheArchiveByteForByte) {
    TTempFolder Folder;
    MakeArchive(Folder, "k.zip");
    // 150,000 stored bytes do not fit in one volume of 65,536, so set.zip is sure to be a spanned
    // set with a set.z01.
    Folder.Write("big.bin", Noise(150000));
    ASSERT_EQ(RunTool(Folder, "a set.zip -q -m stored -s 65536 big.bin src/a.txt").Exit, 0);
    ASSERT_TRUE(Folder.Exists("set.z01"));
    // Taken before any deletion is tried, to be compared byte for byte at the end.
    const std::string Set = Folder.Read("set.zip"), Part = Folder.Read("set.z01"),
                      Kept = Folder.Read("k.zip");
    // These all exit with 1 and print nothing on standard output, so no "deleting:" line may
    // appear for a deletion that does not happen. Message is only a part of the error text: in the
    // second row both patterns miss, and the last one is looked for.
    const struct {
        const char* Arguments;
        const char* Message;
    } Cases[] = {
        {"d k.zip A.TXT", "A.TXT: no item matches"}, // names keep their case, as in zip
        {"d k.zip nothere 'x*'", "x*: no item matches"},
        {"d set.zip src/a.txt", "spanned"},
        {"d missing.zip a.txt", "archive not found"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun Delete = RunTool(Folder, Case.Arguments);
        EXPECT_EQ(Delete.Exit, 1);
        EXPECT_EQ(Delete.Out, "");
        EXPECT_NE(Delete.Err.find(Case.Message), std::string::npos) << Delete.Err;
    }
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print the binary contents of both
    // archives on a failure.
    EXPECT_TRUE(Folder.Read("k.zip") == Kept);
    EXPECT_TRUE(Folder.Read("set.zip") == Set);
    EXPECT_TRUE(Folder.Read("set.z01") == Part);
    EXPECT_FALSE(Folder.Exists("missing.zip"));
    // Without any name to delete, d is a misuse of the command line and exits with 2, unlike the
    // failures above.
    EXPECT_EQ(RunTool(Folder, "d k.zip").Exit, 2);
}

TEST(CumulorZipHabits, ExtractTakesNamesWildcardsAndExclusions) {
    // No names means everything, and -x then takes away from whatever the names chose. An -x
    // without a pattern is a usage error that extracts nothing, while a name without a match only
    // costs the exit code: a.txt is still extracted.
    const struct {
        const char* Arguments;
        int Exit;
        const char* Extracted;
    } Cases[] = {
        {"", 0, "a.txt b.bin d/c.txt d/e/f.txt "},
        {"a.txt", 0, "a.txt "},
        {"'d/*'", 0, "d/c.txt d/e/f.txt "},
        {"'*.txt' -x 'd/e/*'", 0, "a.txt d/c.txt "},
        {"-x '*.txt'", 0, "b.bin "},
        // -x takes patterns up to the next option.
        {"-x a.txt b.bin -q", 0, "d/c.txt d/e/f.txt "},
        {"'?.*' -x", 2, ""},
        {"nothere a.txt", 1, "a.txt "},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        TTempFolder Folder;
        MakeArchive(Folder, "k.zip");
        const TRun Extract = RunTool(Folder, std::string("x k.zip -d out ") + Case.Arguments);
        EXPECT_EQ(Extract.Exit, Case.Exit) << Extract.Err;
        // Turns the tree into one line, each name followed by a space. If out was never created,
        // cd fails, the pipeline is not run and the text is empty, as the usage error expects.
        EXPECT_EQ(Folder.Output("cd out 2>/dev/null && find . -type f | sort | sed 's|^./||' | tr '\\n' ' '"),
                  Case.Extracted);
        // Only the row with "nothere" exits with 1, so its message can be written out here.
        if (Case.Exit == 1) {
            EXPECT_EQ(Extract.Err, "cumulor-zip: k.zip: nothere: no item matches\n");
        }
    }
}

TEST(CumulorZipHabits, AddLeavesOutWhatAnExclusionMatches) {
    const struct {
        const char* Arguments;
        const char* Stored;
    } Cases[] = {
        {"-r src -x '*.bin'", "src/\nsrc/a.txt\nsrc/d/\nsrc/d/c.txt\nsrc/d/e/\nsrc/d/e/f.txt\n"},
        {"-r src -x '*.bin' 'src/d/e/*' -q", "src/\nsrc/a.txt\nsrc/d/\nsrc/d/c.txt\n"},
        {"src/a.txt src/b.bin -x src/a.txt", "src/b.bin\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        TTempFolder Folder;
        // Called for the src tree it writes; its archive is not looked at.
        MakeArchive(Folder, "unused.zip");
        const TRun Add = RunTool(Folder, std::string("a k.zip ") + Case.Arguments);
        EXPECT_EQ(Add.Exit, 0) << Add.Err;
        EXPECT_EQ(Names(Folder, "k.zip"), Case.Stored);
    }
}

TEST(CumulorZipHabits, AddAndExtractPrintALinePerItemUnlessQuiet) {
    TTempFolder Folder;
    Folder.Write("a.txt", Text());
    Folder.Write("b.bin", Noise(300));
    const TRun Add = RunTool(Folder, "a k.zip a.txt b.bin");
    EXPECT_EQ(Add.Exit, 0) << Add.Err;
    // The exact percentage depends on the compressor, so the pattern accepts 80 to 99 for the
    // repetitive text. Noise does not shrink and is stored.
    EXPECT_TRUE(std::regex_match(Add.Out, std::regex("  adding: a\\.txt \\(deflated [89][0-9]%\\)\n"
                                                     "  adding: b\\.bin \\(stored 0%\\)\n")))
        << Add.Out;
    // b.bin is already in the archive, so the word changes from adding to updating.
    const TRun Again = RunTool(Folder, "a k.zip b.bin");
    EXPECT_EQ(Again.Out, "updating: b.bin (stored 0%)\n");
    // The printed path starts with the folder given to -d, and the verb tells a compressed item
    // from a stored one.
    const TRun Extract = RunTool(Folder, "x k.zip -d out");
    EXPECT_EQ(Extract.Out, "  inflating: out/a.txt\n extracting: out/b.bin\n");
    // Extracting into the current folder meets the original b.bin, so -o is needed for the run to
    // write it.
    const TRun Here = RunTool(Folder, "x k.zip b.bin -o");
    EXPECT_EQ(Here.Out, " extracting: b.bin\n");
    // The order counts: a.txt is updated and extracted first and deleted last. The extraction
    // needs -o because out was filled above.
    for (const std::string Quiet : {"a k.zip -q a.txt", "x k.zip -d out -o -q", "d k.zip -q a.txt"}) {
        const TRun Run = RunTool(Folder, Quiet);
        EXPECT_EQ(Run.Exit, 0) << Quiet << Run.Err;
        EXPECT_EQ(Run.Out, "") << Quiet;
    }
}

TEST(CumulorZipHabits, TestEndsWithASummary) {
    TTempFolder Folder;
    MakeArchive(Folder, "k.zip");
    const TRun Good = RunTool(Folder, "t k.zip");
    EXPECT_EQ(Good.Exit, 0);
    EXPECT_TRUE(Good.Out.ends_with("d/e/f.txt: OK\nNo errors detected in k.zip (4 items)\n")) << Good.Out;
    // With -q the lines of the good items go, but the summary stays.
    EXPECT_EQ(RunTool(Folder, "t k.zip -q").Out, "No errors detected in k.zip (4 items)\n");
    // The stored item's data changed: its CRC no longer holds.
    Folder.Write("flip.py", "d=bytearray(open('k.zip','rb').read())\n"
                            "i=d.find(bytes(open('src/b.bin','rb').read()[:40]))\n"
                            "d[i+5]^=1\nopen('bad.zip','wb').write(d)\n");
    // The script finds b.bin by its first 40 bytes, which works because the item is stored and its
    // bytes stand in the archive unchanged. It flips one bit in the sixth byte, so the length and
    // the directory remain right and only the CRC can tell.
    ASSERT_EQ(Folder.Run("python3 flip.py"), 0);
    const TRun Bad = RunTool(Folder, "t bad.zip -q");
    EXPECT_EQ(Bad.Exit, 1);
    // Even with -q a damaged item is named, and the summary uses the singular for a single one.
    EXPECT_EQ(Bad.Out, "b.bin: CRC error: the data is damaged\n1 item with errors in bad.zip\n");
}

TEST(CumulorZipHabits, AddNamesMissingFilesAndAddsTheOthers) {
    TTempFolder Folder;
    Folder.Write("good.txt", "good\n");
    Folder.Write("other.txt", "other\n");
    const TRun Add = RunTool(Folder, "a new.zip good.txt nothere.txt");
    EXPECT_EQ(Add.Exit, 1);
    EXPECT_EQ(Add.Err, "cumulor-zip: new.zip: nothere.txt: not found\n");
    EXPECT_EQ(Add.Out, "  adding: good.txt (stored 0%)\n");
    EXPECT_EQ(Names(Folder, "new.zip"), "good.txt\n");
    // The missing file comes first this time, so it must not stop the tool from adding the one
    // after it to an archive that already exists.
    const TRun Existing = RunTool(Folder, "a new.zip -q gone.txt other.txt");
    EXPECT_EQ(Existing.Exit, 1);
    EXPECT_EQ(Existing.Err, "cumulor-zip: new.zip: gone.txt: not found\n");
    EXPECT_EQ(Names(Folder, "new.zip"), "good.txt\nother.txt\n");
    EXPECT_EQ(Folder.Run("unzip -tq new.zip >/dev/null"), 0);
    // With no file left to add, each missing name gets its own line and no empty archive is
    // created.
    const TRun None = RunTool(Folder, "a none.zip gone1 gone2");
    EXPECT_EQ(None.Exit, 1);
    EXPECT_EQ(None.Err, "cumulor-zip: none.zip: gone1: not found\ncumulor-zip: none.zip: gone2: not found\n");
    EXPECT_FALSE(Folder.Exists("none.zip"));
}

TEST(CumulorZipHabits, MessagesSayWhatWentWrongInPlainWords) {
    TTempFolder Folder;
    MakeArchive(Folder, "k.zip");
    // a.txt's Deflate data overwritten in its middle.
    Folder.Write("damage.py", "d=bytearray(open('k.zip','rb').read())\n"
                              "d[60:80]=b'\\xff'*20\nopen('bad.zip','wb').write(d)\n");
    // Twenty bytes are replaced by twenty others, so the archive keeps its length and the offsets
    // in its directory still hold. The damage shows only when a.txt is decompressed.
    ASSERT_EQ(Folder.Run("python3 damage.py"), 0);
    // An empty file standing where -d needs a folder.
    Folder.Write("blocker", "");
    // Here in-the-way/d is a file, while extracting d/c.txt needs a folder of that name.
    Folder.Write("in-the-way/d", "");
    Folder.Write("junk.zip", "not an archive at all");
    // Where the file system is at fault, the message must contain the full path that caused it:
    // the blocking file, or the folder that does not exist for a new archive.
    const struct {
        std::string Arguments;
        std::string Message;
    } Cases[] = {
        {"t bad.zip", "a.txt: damaged compressed data ("},
        {"x bad.zip -d out", "a.txt: damaged compressed data ("},
        {"l junk.zip", "junk.zip: not an archive"},
        {"x k.zip -d blocker", Folder / "blocker"},
        {"x k.zip d/c.txt -d in-the-way", "d/c.txt: " + (Folder / "in-the-way/d")},
        {"a nodir/new.zip src/a.txt", "nodir/new.zip: " + (Folder / "nodir")},
        {"a new.zip missing.txt", "missing.txt: not found"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun Run = RunTool(Folder, Case.Arguments);
        EXPECT_EQ(Run.Exit, 1);
        // t reports damaged items on standard output and the other failures go to standard error,
        // so both are searched together.
        const std::string Said = Run.Out + Run.Err;
        EXPECT_NE(Said.find(Case.Message), std::string::npos) << Said;
        // Marks of internal error texts that a user should not meet. The path of the test folder
        // is part of some messages, so it must not contain any of these strings either.
        for (const char* Internal : {"[", "Internal cause", "Z:\\", "TAb", "Inflate error"})
            EXPECT_EQ(Said.find(Internal), std::string::npos) << Internal << " in " << Said;
    }
}

TEST(CumulorZipHabits, RecursingFromTheCurrentFolderStoresPlainNames) {
    // Different spellings of the same two places: the first three mean the current folder, the
    // last two its subfolder sub.
    for (const std::string Named : {".", "./", ".//", "sub/.", "./sub"}) {
        SCOPED_TRACE(Named);
        TTempFolder Folder;
        Folder.Write("top/a.txt", "alpha\n");
        Folder.Write("top/sub/b.txt", "beta\n");
        // dot.zip is written outside top, so the recursion cannot pick up the archive it is
        // making.
        EXPECT_EQ(Folder.Run("cd top && '" + Tool + "' a ../dot.zip -q -r " + Named), 0);
        // The current folder gets no item of its own, while sub does, and no stored name keeps a
        // "./" or a doubled slash.
        EXPECT_EQ(Names(Folder, "dot.zip"),
                  Named.find("sub") != std::string::npos ? "sub/\nsub/b.txt\n" : "a.txt\nsub/\nsub/b.txt\n");
    }
}

// Bytes glued in front of a zip (a stub, a header another program wrote) are
// read past with one warning, as unzip does; a colon inside a name is an
// ordinary character, only a drive ("C:") is refused.
TEST(CumulorZipHabits, PrefixedArchivesAndColonNamesAreReadAsUnzipReadsThem) {
    TTempFolder Folder;
    // JUNK repeated 25 times puts 100 bytes in front, so each offset recorded in the zip is 100
    // too low and has to be corrected when reading. In sub/b:c.txt the last part alone looks like
    // a drive and a name, but it does not stand at the start of the path.
    Folder.Write("make.py", "import zipfile\n"
                            "z=zipfile.ZipFile('inner.zip','w')\n"
                            "z.writestr('a.txt', b'alpha'); z.writestr('sub/b:c.txt', b'colon')\n"
                            "z.close()\n"
                            "open('glued.zip','wb').write(b'JUNK' * 25 + open('inner.zip','rb').read())\n");
    ASSERT_EQ(Folder.Run("python3 make.py"), 0);
    for (const char* Verb : {"l glued.zip", "t glued.zip", "x glued.zip -d out"}) {
        SCOPED_TRACE(Verb);
        const TRun Run = RunTool(Folder, Verb);
        EXPECT_EQ(Run.Exit, 0) << Run.Err;
        // The count in the warning is the length of the glued bytes. It goes to standard error and
        // leaves the exit code at 0.
        EXPECT_NE(Run.Err.find("warning: 100 extra bytes at beginning or within zipfile"), std::string::npos)
            << Run.Err;
    }
    EXPECT_EQ(Folder.Read("out/a.txt"), "alpha");
    EXPECT_EQ(Folder.Read("out/sub/b:c.txt"), "colon");
    // The same archive without the extra bytes must not produce the warning.
    EXPECT_EQ(RunTool(Folder, "t inner.zip").Err, "");
}

} // namespace

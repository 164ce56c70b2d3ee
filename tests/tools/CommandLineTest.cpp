// cumulor-zip's command line as users of other archivers expect it: help and
// version, the archive's kind told by its content whatever its name, the
// listing's fixed format (methods by name) and its -v form, extraction that keeps existing
// files unless -o, adding that replaces, recurses with -r and stops reading
// options at "--", and error lines that name the archive.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The macro must yield a string literal or something else std::string accepts. The path is put
// between single quotes in a shell line, so it may hold spaces but not a single quote.
const std::string Tool = CUMULOR_ZIP_TOOL;

// One run of the tool with its two streams kept apart, so that a test can tell an answer on
// standard output from an error on standard error.
struct TRun {
    int Exit;
    std::string Out;
    std::string Err;
};

// Arguments goes into the shell line as it stands, so the shell splits and expands it. The
// captures are real files in Folder, and the next run overwrites them.
TRun RunTool(const TTempFolder& Folder, const std::string& Arguments) {
    // The semicolon makes echo run whatever the tool returned, and echo's own success becomes the
    // status of the line. Status therefore only says that the shell worked; the tool's exit code
    // travels through exit.txt.
    const int Status = Folder.Run("'" + Tool + "' " + Arguments + " >out.txt 2>err.txt; echo $? >exit.txt");
    EXPECT_EQ(Status, 0);
    return {std::stoi(Folder.Read("exit.txt")), Folder.Read("out.txt"), Folder.Read("err.txt")};
}

// Splits at line feeds. Empty text gives no lines, and a final line feed does not add an empty
// one.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Result;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
    return Result;
}

// Every line of Err is an error line naming Archive.
::testing::AssertionResult NamesTheArchive(const std::string& Err, const std::string& Archive) {
    // Without this the loop below would pass on empty text, and a failure that printed nothing
    // would count as a correctly named one.
    if (Err.empty()) return ::testing::AssertionFailure() << "no error line";
    for (const std::string& Line : Lines(Err))
        if (!Line.starts_with("cumulor-zip: " + Archive + ": "))
            return ::testing::AssertionFailure() << "line without the prefix: " << Line;
    // Reached only when each line carried the prefix; the first line without it has already ended
    // the function with its text in the failure.
    return ::testing::AssertionSuccess();
}

// A zip with fixed dates and stored items, so that its listing is known.
void MakeFixedZip(const TTempFolder& Folder, const std::string& Name) {
    // ZipInfo stores without compression unless told otherwise, and the explicit dates replace the
    // current time, so sizes, CRCs and dates are the same on each run. dir/empty has no trailing
    // slash, so it is an empty file and not a folder. Name lands inside a Python literal in single
    // quotes and must not contain one.
    Folder.Write("fixed.py",
                 "import zipfile\n"
                 "with zipfile.ZipFile('" +
                     Name +
                     "', 'w') as z:\n"
                     "    z.writestr(zipfile.ZipInfo('hello.txt', (2024, 5, 1, 12, 34, 56)), "
                     "b'hello\\n')\n"
                     "    z.writestr(zipfile.ZipInfo('dir/empty', (1999, 12, 31, 23, 59, 0)), b'')\n");
    // A failed ASSERT returns from this helper only, which is why it returns void. The calling
    // test carries on and then fails on the archive it lacks.
    ASSERT_EQ(Folder.Run("python3 fixed.py"), 0);
}

TEST(CumulorZipCommandLine, HelpAndVersionGoToStandardOutput) {
    TTempFolder Folder;
    for (const std::string Arguments : {"--help", "-h"}) {
        const TRun Run = RunTool(Folder, Arguments);
        EXPECT_EQ(Run.Exit, 0) << Arguments;
        EXPECT_TRUE(Run.Out.starts_with("usage:\n")) << Run.Out;
        // The synopsis is compared as one string, so a change to the order or spelling of the
        // options of x has to be made here too.
        EXPECT_NE(Run.Out.find("cumulor-zip x ARCHIVE [NAME...] [-d DIR] [-p PASSWORD] [-o]"),
                  std::string::npos);
        EXPECT_EQ(Run.Err, "");
    }
    const TRun Version = RunTool(Folder, "--version");
    EXPECT_EQ(Version.Exit, 0);
    // The version macro has to be a string literal, because it is joined to its neighbours by
    // literal concatenation.
    EXPECT_EQ(Version.Out, "cumulor-zip " CUMULOR_VERSION_TEXT "\n");
    EXPECT_EQ(Version.Err, "");
    // Four kinds of misuse: no arguments, an unknown option instead of a verb, an unknown option
    // after a verb, and -d without its value. They exit with 2, keep standard output empty and
    // print the usage on standard error, so a script reading the output never takes the usage for
    // data.
    for (const std::string Arguments : {"", "--frobnicate", "l --frobnicate a.zip", "x a.zip -d"}) {
        const TRun Usage = RunTool(Folder, Arguments);
        EXPECT_EQ(Usage.Exit, 2) << Arguments;
        EXPECT_EQ(Usage.Out, "") << Arguments;
        EXPECT_NE(Usage.Err.find("usage:\n"), std::string::npos) << Arguments;
    }
}

TEST(CumulorZipCommandLine, TheArchiveKindComesFromTheContent) {
    // Maker is a shell line run in the test's folder that packs src, and Archive is the name it
    // gives the result. None of the extensions fits the content: the first two are zips, the third
    // a plain tar, the fourth a tar compressed with gzip.
    const struct {
        const char* Maker;
        const char* Archive;
    } Cases[] = {
        {"cd src && zip -q -r ../classe-6A.sav .", "classe-6A.sav"},
        {"cd src && zip -q -r ../backup.dat .", "backup.dat"},
        {"cd src && tar cf ../archive.sav a.txt d", "archive.sav"},
        {"cd src && tar czf ../archive.bin a.txt d", "archive.bin"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Archive);
        // A new folder for each case, so the first extraction into out finds nothing there to
        // keep.
        TTempFolder Folder;
        Folder.Write("src/a.txt", "alpha\n");
        Folder.Write("src/d/b.txt", "beta\n");
        ASSERT_EQ(Folder.Run(Case.Maker), 0);
        const TRun List = RunTool(Folder, std::string("l ") + Case.Archive);
        EXPECT_EQ(List.Exit, 0) << List.Err;
        // The leading space and the line feed pin the name as the whole last column. A listing
        // showing ./a.txt or d/a.txt would not match.
        EXPECT_NE(List.Out.find(" a.txt\n"), std::string::npos) << List.Out;
        EXPECT_NE(List.Out.find(" d/b.txt\n"), std::string::npos) << List.Out;
        const TRun Test = RunTool(Folder, std::string("t ") + Case.Archive);
        EXPECT_EQ(Test.Exit, 0) << Test.Out << Test.Err;
        const TRun Extract = RunTool(Folder, std::string("x ") + Case.Archive + " -d out");
        EXPECT_EQ(Extract.Exit, 0) << Extract.Err;
        EXPECT_EQ(Folder.Read("out/a.txt"), "alpha\n");
        EXPECT_EQ(Folder.Read("out/d/b.txt"), "beta\n");
        // Whatever the kind, an existing file is kept unless -o.
        Folder.Write("out/a.txt", "mine\n");
        // This second extraction finds the two files of the first one in place. The replaced text
        // "mine" proves that a.txt was not rewritten with the same content.
        const TRun Again = RunTool(Folder, std::string("x ") + Case.Archive + " -d out");
        EXPECT_EQ(Again.Exit, 1);
        EXPECT_NE(Again.Err.find("a.txt: exists, not overwritten"), std::string::npos) << Again.Err;
        EXPECT_EQ(Folder.Read("out/a.txt"), "mine\n");
    }
    // A zip under another name is written back as a zip, and a new archive
    // with an unknown extension is created as one.
    TTempFolder Folder;
    Folder.Write("a.txt", "alpha\n");
    Folder.Write("c.txt", "gamma\n");
    ASSERT_EQ(Folder.Run("zip -q backup.sav a.txt"), 0);
    // backup.sav already exists, so its kind has to be read from its bytes, while new.sav on the
    // next line does not exist and has no bytes to go by.
    EXPECT_EQ(RunTool(Folder, "a backup.sav c.txt").Exit, 0);
    EXPECT_EQ(RunTool(Folder, "a new.sav c.txt").Exit, 0);
    // The output of unzip is not sorted here, so the order counts as well: the item already in the
    // archive stays first and the added one follows.
    EXPECT_EQ(Folder.Output("unzip -Z1 backup.sav"), "a.txt\nc.txt\n");
    EXPECT_EQ(Folder.Output("unzip -Z1 new.sav"), "c.txt\n");
}

TEST(CumulorZipCommandLine, ListingKeepsItsLineFormatAndAddsDetailsOnlyWithV) {
    TTempFolder Folder;
    MakeFixedZip(Folder, "fixed.sav");
    const TRun Plain = RunTool(Folder, "l fixed.sav");
    EXPECT_EQ(Plain.Exit, 0);
    // The whole output is compared, so an added heading, column or item fails. The two size
    // columns are right-aligned, each ten wide with a space between them. Both sizes of hello.txt
    // are 6 because its 6 bytes are stored, and the CRC of an empty file is 0.
    EXPECT_EQ(Plain.Out, "         6          6 Stored  363a3020 hello.txt\n"
                         "         0          0 Stored  00000000 dir/empty\n");
    const TRun Verbose = RunTool(Folder, "l -v fixed.sav");
    EXPECT_EQ(Verbose.Exit, 0);
    // With -v come a heading, the date and a last line with totals, here 6 + 0 = 6 bytes in 2
    // items. Times are shown to the minute, so the stored 12:34:56 appears as 12:34.
    EXPECT_EQ(Verbose.Out, "      Size     Packed Method  CRC-32   Date             Name\n"
                           "         6          6 Stored  363a3020 2024-05-01 12:34 hello.txt\n"
                           "         0          0 Stored  00000000 1999-12-31 23:59 dir/empty\n"
                           "         6          6                                   2 items\n");
}

TEST(CumulorZipCommandLine, ExtractionKeepsExistingFilesUnlessO) {
    TTempFolder Folder;
    MakeFixedZip(Folder, "fixed.zip");
    // The content differs from the archive's "hello\n", so reading the file back shows which of
    // the two survived.
    Folder.Write("out/hello.txt", "mine");
    const TRun Kept = RunTool(Folder, "x fixed.zip -d out");
    EXPECT_EQ(Kept.Exit, 1);
    // The message holds the path joined to the test folder, not the relative out/hello.txt that -d
    // would suggest.
    EXPECT_EQ(Kept.Err, "cumulor-zip: fixed.zip: " + (Folder / "out/hello.txt") +
                            ": exists, not overwritten (-o overwrites)\n");
    EXPECT_EQ(Folder.Read("out/hello.txt"), "mine");
    // The kept file costs the run its exit code 0 but does not stop it; the item after it is still
    // extracted.
    EXPECT_TRUE(Folder.Exists("out/dir/empty"));

    // Both files now exist in out, and -o has to replace them without a message.
    const TRun Overwritten = RunTool(Folder, "x fixed.zip -d out -o");
    EXPECT_EQ(Overwritten.Exit, 0) << Overwritten.Err;
    EXPECT_EQ(Overwritten.Err, "");
    EXPECT_EQ(Folder.Read("out/hello.txt"), "hello\n");
}

TEST(CumulorZipCommandLine, AddingReplacesRecursesAndStopsOptionsAtDoubleDash) {
    TTempFolder Folder;
    Folder.Write("a.txt", "first\n");
    Folder.Write("d/b.txt", "beta\n");
    Folder.Write("d/e/c.txt", "gamma\n");
    // A real file whose name looks like an option, used below both after "--" and without it.
    Folder.Write("-dash", "dash\n");
    ASSERT_EQ(RunTool(Folder, "a out.zip a.txt").Exit, 0);
    // The new text has 15 bytes against the 6 of the first, so a size left over from the old item
    // would show up when unzip reads it.
    Folder.Write("a.txt", "second, longer\n");
    const TRun Replaced = RunTool(Folder, "a out.zip a.txt");
    EXPECT_EQ(Replaced.Exit, 0) << Replaced.Err;
    // Exactly one line: the item was replaced, not stored a second time under the same name.
    EXPECT_EQ(Folder.Output("unzip -Z1 out.zip"), "a.txt\n");
    EXPECT_EQ(Folder.Output("unzip -p out.zip a.txt"), "second, longer\n");

    // After "--" the word -dash is a file name. The archive still holds a.txt from the runs above,
    // so the sorted list below shows old and new items together, including an item for each
    // folder.
    const TRun Recursive = RunTool(Folder, "a out.zip -r d -- -dash");
    EXPECT_EQ(Recursive.Exit, 0) << Recursive.Err;
    EXPECT_EQ(Folder.Output("unzip -Z1 out.zip | sort"), "-dash\na.txt\nd/\nd/b.txt\nd/e/\nd/e/c.txt\n");
    EXPECT_EQ(Folder.Run("unzip -tq out.zip >/dev/null"), 0);

    // A folder without -r is a failure of the job and exits with 1; the unknown option in the next
    // run is a misuse of the command line and exits with 2.
    const TRun Folder1 = RunTool(Folder, "a other.zip d");
    EXPECT_EQ(Folder1.Exit, 1);
    EXPECT_EQ(Folder1.Err, "cumulor-zip: other.zip: d: a folder (-r adds folders)\n");
    const TRun Dash = RunTool(Folder, "a other.zip -dash");
    EXPECT_EQ(Dash.Exit, 2);
    EXPECT_TRUE(Dash.Err.starts_with("cumulor-zip: unknown option -dash\n")) << Dash.Err;
    // Covers both failed runs: neither may leave an empty or partial archive behind.
    EXPECT_FALSE(Folder.Exists("other.zip"));
}

TEST(CumulorZipCommandLine, ErrorLinesNameTheArchiveWithTheEnginesText) {
    TTempFolder Folder;
    Folder.Write("junk.sav", "not an archive at all");
    MakeFixedZip(Folder, "fixed.zip");
    // The first item takes 30 bytes of header, 9 of name and 6 of data, 45 in all, so 60 bytes end
    // inside the second item's header. The central directory at the end of the file is lost.
    ASSERT_EQ(Folder.Run("head -c 60 fixed.zip >cut.zip"), 0);
    // Message may be any part of the error text. The empty one for cut.zip is found in any text,
    // so that row checks only the exit code and the prefix of the lines.
    const struct {
        std::string Arguments;
        std::string Archive;
        std::string Message;
    } Cases[] = {
        {"l missing.zip", "missing.zip", "archive not found"},
        {"t missing.sav", "missing.sav", "archive not found"},
        {"l junk.sav", "junk.sav", "not an archive"},
        {"x junk.sav -d out", "junk.sav", "not an archive"},
        {"l cut.zip", "cut.zip", ""},
        {"a fixed.zip nothing.txt", "fixed.zip", "nothing.txt: not found"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun Run = RunTool(Folder, Case.Arguments);
        EXPECT_EQ(Run.Exit, 1);
        EXPECT_TRUE(NamesTheArchive(Run.Err, Case.Archive)) << Run.Err;
        EXPECT_NE(Run.Err.find(Case.Message), std::string::npos) << Run.Err;
    }
}

} // namespace

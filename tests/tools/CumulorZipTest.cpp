// cumulor-zip from the outside: archives made by Info-ZIP zip, 7zz, Python's
// zipfile and bsdtar list, test and extract the same; archives it writes pass
// their tests in every method, level and with either encryption, and 7-Zip's
// AES archives read back; a spanned set
// passes 7zz; hostile stored names never leave the target folder; errors
// give a message and exit 1 or 2.
#include "tests/support/PasswordCheck.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// The tool is started after a change of folder in the helper below, so a relative path here would
// point somewhere else depending on the In argument.
const std::string Tool = CUMULOR_ZIP_TOOL;

// Output holds both streams merged, which suits tests that only ask whether a message was printed
// at all.
struct TResult {
    int Status;
    std::string Output;
};

// Runs the tool in Folder (or its subfolder In) with both output streams captured.
TResult RunTool(const TTempFolder& Folder, const std::string& Arguments, const std::string& In = ".") {
    // The exit code is added to the captured text as a last line "exit=N". The semicolon before
    // echo prints it after failures too; if the change of folder fails, the tool is not started
    // and N is the status of cd.
    std::string Output =
        Folder.Output("cd " + In + " && '" + Tool + "' " + Arguments + " 2>&1; echo \"exit=$?\"");
    // The search runs from the end, so an "exit=" printed by the tool itself is not mistaken for
    // the marker, and the marker is found even if the tool's output does not end in a line feed.
    size_t At = Output.rfind("exit=");
    return {std::stoi(Output.substr(At + 5)), Output.substr(0, At)};
}

// Built once, before any test runs, and shared read-only. The four files cover text that
// compresses well, bytes that hardly compress, an empty file and a file two folders deep. As a map
// it is walked in name order, so the files are named in the same order in each command.
const std::map<std::string, std::string> Sources = [] {
    std::string Binary, Text;
    uint32_t State = 12345;
    for (int I = 0; I < 30000; ++I) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the fixed seed gives the same
        // 30,000 bytes on each platform. The top byte is taken because the low bits of such a
        // generator repeat after short periods.
        State = State * 1103515245 + 12345;
        Binary.push_back(static_cast<char>(State >> 24));
    }
    // The CRLF line ends would expose a tool that converts text on the way in or out.
    for (int I = 0; I < 1500; ++I) Text += "INSERT INTO ELEVE VALUES(" + std::to_string(I) + ",'Dupont')\r\n";
    return std::map<std::string, std::string>{
        {"text.sql", Text}, {"random.bin", Binary}, {"empty.txt", ""}, {"dir/sub/note.txt", "note\n"}};
}();

// Compares file contents without printing them.
::testing::AssertionResult SameBytes(const std::string& Actual, const std::string& Expected) {
    if (Actual == Expected) return ::testing::AssertionSuccess();
    // Only the sizes are reported, since the contents may be binary and tens of thousands of bytes
    // long. Equal sizes in the message mean that the bytes themselves differ.
    return ::testing::AssertionFailure()
           << Actual.size() << " bytes differ from the " << Expected.size() << " expected";
}

// Each name is preceded by a space, so the result can be appended directly to the last option: "
// dir/sub/note.txt empty.txt random.bin text.sql". The names are not quoted and must stay free of
// spaces and shell characters.
std::string FileList() {
    std::string List;
    for (const auto& [Name, Contents] : Sources) List += " " + Name;
    return List;
}

// Everything goes below src, which leaves the test folder itself free for archives and extraction
// folders that must not be packed along.
void WriteSources(const TTempFolder& Folder) {
    for (const auto& [Name, Contents] : Sources) Folder.Write("src/" + Name, Contents);
}

// "size name" for every file item of a listing.
std::map<std::string, std::string> ListedSizes(const std::string& Listing) {
    std::map<std::string, std::string> Sizes;
    std::istringstream Lines(Listing);
    std::string Size, Packed, Method, Crc, Name;
    // The first four fields are split at white space, and the rest of the line is the name, which
    // may therefore contain spaces. A line "5 5 Stored CRC dir/sub/note.txt" gives the entry
    // dir/sub/note.txt with "5". Reading stops at the end of the text. Names ending in a slash are
    // folders and are left out, because the peers differ in whether they store them.
    while (Lines >> Size >> Packed >> Method >> Crc && std::getline(Lines >> std::ws, Name))
        if (Name.back() != '/') Sizes[Name] = Size;
    return Sizes;
}

TEST(CumulorZip, PeerArchivesListTestAndExtractIdentically) {
    // Each command runs inside src and writes the archive one level up, out of the tree being
    // packed. The line breaks in the Python commands are inside double quotes, so the shell passes
    // them on and Python sees a with statement and its body.
    const char* Makers[] = {
        "zip -q -r ../a.zip .",
        "7zz a -tzip -bso0 ../a.zip .",
        "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../a.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
        " [z.write(os.path.join(d,f),os.path.relpath(os.path.join(d,f))) for d,_,fs in os.walk('.') for f in "
        "fs]\"",
        "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../a.zip','w',zipfile.ZIP_STORED) as z:\n"
        " [z.write(os.path.join(d,f),os.path.relpath(os.path.join(d,f))) for d,_,fs in os.walk('.') for f in "
        "fs]\"",
        "bsdtar --format zip -cf ../a.zip .",
    };
    std::map<std::string, std::string> Expected;
    // Sizes are compared as text, in the form in which the listing prints them.
    for (const auto& [Name, Contents] : Sources) Expected[Name] = std::to_string(Contents.size());
    for (const char* Maker : Makers) {
        TTempFolder Folder;
        WriteSources(Folder);
        ASSERT_EQ(Folder.Run(std::string("cd src && ") + Maker), 0) << Maker;
        TResult List = RunTool(Folder, "l a.zip");
        EXPECT_EQ(List.Status, 0) << Maker << List.Output;
        std::map<std::string, std::string> Listed = ListedSizes(List.Output);
        // Names stored as ./text.sql get a second entry without the prefix, so one table of
        // expected names serves for all the makers. Inserting into a std::map leaves the iterators
        // valid, so the loop may add entries while it walks.
        for (auto& [Name, Size] : Listed)
            if (Name.rfind("./", 0) == 0) Listed[Name.substr(2)] = Size;
        // Looking up a missing name inserts an empty string, which differs from any size, so an
        // item absent from the listing fails here.
        for (const auto& [Name, Size] : Expected) EXPECT_EQ(Listed[Name], Size) << Maker << " " << Name;
        TResult Test = RunTool(Folder, "t a.zip");
        EXPECT_EQ(Test.Status, 0) << Maker << Test.Output;
        std::istringstream Lines(Test.Output);
        std::vector<std::string> TestLines;
        for (std::string Line; std::getline(Lines, Line);) TestLines.push_back(Line);
        ASSERT_FALSE(TestLines.empty());
        // Each item prints one line and the summary comes last, so the count it gives must be the
        // number of lines before it: five lines in all mean 4 items. Folders stored by the maker
        // count too.
        EXPECT_EQ(TestLines.back(),
                  "No errors detected in a.zip (" + std::to_string(TestLines.size() - 1) + " items)");
        // The summary is dropped so that the lines left over are item lines, which must end in ":
        // OK".
        TestLines.pop_back();
        for (const std::string& Line : TestLines)
            EXPECT_TRUE(Line.size() > 4 && Line.substr(Line.size() - 4) == ": OK") << Maker << " " << Line;
        // The folder out does not exist yet; extraction has to create it along with dir/sub below
        // it.
        TResult Extract = RunTool(Folder, "x a.zip -d out");
        EXPECT_EQ(Extract.Status, 0) << Maker << Extract.Output;
        for (const auto& [Name, Contents] : Sources)
            EXPECT_TRUE(SameBytes(Folder.Read("out/" + Name), Contents)) << Maker << Name;
    }
}

TEST(CumulorZip, ItsArchivesPassThePeersInEveryMethodAndLevel) {
    // Each entry is placed between the archive's name and the files. The methods and levels are
    // given by name here, and the last three entries add the traditional encryption, which the
    // peers below all read.
    const std::string Settings[] = {"-m stored",
                                    "-m deflated -l normal",
                                    "-m deflated -l maximum",
                                    "-m deflated -l fast",
                                    "-m best -l superfast",
                                    "-m deflated -l stored",
                                    "--zipcrypto -p secret",
                                    "-m stored -p secret --zipcrypto",
                                    "-m deflated -l maximum -p secret --zipcrypto"};
    TTempFolder Folder;
    WriteSources(Folder);
    // One script is collected over the loop and run once at the end.
    std::string PythonChecks = "import zipfile,sys\nbad=0\n";
    for (size_t I = 0; I < std::size(Settings); ++I) {
        const std::string& Setting = Settings[I];
        // All settings share a folder, so the index keeps the archives and the bsdtar output
        // folders apart, a0.zip with bsd0 and so on.
        std::string Archive = "a" + std::to_string(I) + ".zip", Out = "bsd" + std::to_string(I);
        // Works because "-p" occurs in no other option of the table; "--zipcrypto" does not
        // contain it. A new setting with an option starting with -p would be taken for an
        // encrypted one.
        bool Encrypted = Setting.find("-p") != std::string::npos;
        // Running inside src gives the items the plain names of Sources, so that the extracted
        // files can be looked up by the same names.
        TResult Add = RunTool(Folder, "a ../" + Archive + " " + Setting + FileList(), "src");
        ASSERT_EQ(Add.Status, 0) << Setting << Add.Output;
        EXPECT_EQ(
            Folder.Run("unzip -tq" + std::string(Encrypted ? " -P secret " : " ") + Archive + " >/dev/null"),
            0)
            << Setting;
        // 7zz takes the password glued to -p, unlike the tool under test, which takes it as the
        // next argument.
        EXPECT_EQ(Folder.Run("7zz t -bso0" + std::string(Encrypted ? " -psecret " : " ") + Archive), 0)
            << Setting;
        // The passphrase is given for unencrypted archives as well, where nothing asks for it.
        // bsdtar does not create the folder named by -C, hence the mkdir.
        EXPECT_EQ(
            Folder.Run("mkdir " + Out + " && bsdtar -xf " + Archive + " -C " + Out + " --passphrase secret"),
            0)
            << Setting;
        for (const auto& [Name, Contents] : Sources)
            EXPECT_TRUE(SameBytes(Folder.Read(Out + "/" + Name), Contents)) << Setting << " " << Name;
        // testzip returns None when each item's CRC holds, and otherwise the first bad name. The
        // comparison counts as 1 or 0, so bad ends as the number of archives that failed and
        // becomes the exit code.
        PythonChecks +=
            "z=zipfile.ZipFile('" + Archive + "')\nz.setpassword(b'secret')\nbad+=z.testzip() is not None\n";
    }
    Folder.Write("check.py", PythonChecks + "sys.exit(bad)\n");
    EXPECT_EQ(Folder.Run("python3 check.py"), 0);
}

// -p writes WinZip AES-256 over every method. 7-Zip names it, tests it with
// the password and refuses it without or with a wrong one; bsdtar, whose AES
// covers stored and Deflate data, extracts those. Then the tool reads back
// 7-Zip's own AES archives of each strength.
TEST(CumulorZip, ItsAesArchivesPassSevenZipAndReadItsOwn) {
    // Listed is the text 7-Zip must print after "Method = ", and Bsdtar says whether bsdtar is
    // asked to extract the archive as well.
    const struct {
        const char* Method;
        const char* Listed;
        bool Bsdtar;
    } Cases[] = {{"stored", "AES-256 Store", true},
                 {"deflate", "AES-256 Deflate", true},
                 {"deflate64", "AES-256 Deflate64", false},
                 {"bzip2", "AES-256 BZip2", false},
                 {"lzma", "AES-256 LZMA", false},
                 {"xz", "AES-256 xz", false},
                 {"zstd", "AES-256 zstd", false}};
    TTempFolder Folder;
    WriteSources(Folder);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Method);
        const std::string Archive = std::string("aes-") + Case.Method + ".zip";
        TResult Add =
            RunTool(Folder, "a ../" + Archive + " -q -m " + Case.Method + " -p secret" + FileList(), "src");
        ASSERT_EQ(Add.Status, 0) << Add.Output;
        const std::string Listing = Folder.Output("7zz l -slt " + Archive);
        // The search covers the listing of the whole archive, so one item with the expected method
        // is enough.
        EXPECT_NE(Listing.find("Method = " + std::string(Case.Listed)), std::string::npos) << Listing;
        EXPECT_EQ(Folder.Run("7zz t -bso0 -bse0 -psecret " + Archive), 0);
        EXPECT_NE(Folder.Run("7zz t -bso0 -bse0 -pwrong " + Archive), 0);
        // Without a password 7zz would ask for one. The empty standard input ends that question at
        // once, where a terminal would leave the test waiting.
        EXPECT_NE(Folder.Run("7zz t -bso0 -bse0 " + Archive + " </dev/null"), 0);
        if (Case.Bsdtar) {
            const std::string Out = std::string("bsd-") + Case.Method;
            EXPECT_EQ(Folder.Run("mkdir " + Out + " && bsdtar -xf " + Archive + " -C " + Out +
                                 " --passphrase secret"),
                      0);
            for (const auto& [Name, Contents] : Sources)
                EXPECT_TRUE(SameBytes(Folder.Read(Out + "/" + Name), Contents)) << Name;
        }
    }
    for (const char* Strength : {"AES128", "AES192", "AES256"}) {
        SCOPED_TRACE(Strength);
        const std::string Archive = std::string("7z-") + Strength + ".zip",
                          Out = std::string("out-") + Strength;
        // Here 7-Zip is the writer: -mem picks the key length, and the password is PW instead of
        // the "secret" used above.
        ASSERT_EQ(Folder.Run("cd src && 7zz a -bso0 -tzip -mem=" + std::string(Strength) + " -pPW ../" +
                             Archive + FileList()),
                  0);
        TResult Test = RunTool(Folder, "t " + Archive + " -p PW");
        EXPECT_EQ(Test.Status, 0) << Test.Output;
        TResult Extract = RunTool(Folder, "x " + Archive + " -q -p PW -d " + Out);
        EXPECT_EQ(Extract.Status, 0) << Extract.Output;
        for (const auto& [Name, Contents] : Sources)
            EXPECT_TRUE(SameBytes(Folder.Read(Out + "/" + Name), Contents)) << Name;
    }
}

TEST(CumulorZip, ASpannedSetPassesSevenZip) {
    TTempFolder Folder;
    WriteSources(Folder);
    // Stored data keeps its size, so the volumes can be predicted: 60,390 bytes of text, 30,000
    // random and 5 of the note make 90,395. That is more than one volume of 65,536 bytes, so
    // big.z01 must appear beside big.zip.
    TResult Add = RunTool(Folder, "a ../big.zip -m stored -s 65536" + FileList(), "src");
    ASSERT_EQ(Add.Status, 0) << Add.Output;
    EXPECT_TRUE(Folder.Exists("big.z01"));
    EXPECT_EQ(Folder.Run("7zz t -bso0 big.zip"), 0);
    // Only big.zip is named; the tool has to find the other volume by itself.
    TResult Extract = RunTool(Folder, "x big.zip -d out");
    EXPECT_EQ(Extract.Status, 0) << Extract.Output;
    for (const auto& [Name, Contents] : Sources)
        EXPECT_TRUE(SameBytes(Folder.Read("out/" + Name), Contents)) << Name;
}

TEST(CumulorZip, HostileNamesNeverLandOutsideTheTarget) {
    TTempFolder Folder;
    // The name is derived from the test's own folder, so a file left in /tmp by another run under
    // a different folder name cannot make this one fail.
    std::string Outside = Folder.Path().filename().string() + "-outside";
    // In turn: a step to the parent, an absolute path, a climb hidden behind a folder, a drive, a
    // parent step with a backslash, and one harmless name to show that the rest of the archive is
    // still extracted.
    std::string Names[] = {"../x", "/tmp/" + Outside, "a/../../x", "C:\\x", "..\\y", "good.txt"};
    std::string Script = "import zipfile\nz=zipfile.ZipFile('evil.zip','w')\n";
    for (const std::string& Name : Names) {
        std::string Quoted;
        // A backslash is doubled because the name is written into a Python literal, where a single
        // one could start an escape.
        for (char C : Name) Quoted += C == '\\' ? std::string("\\\\") : std::string(1, C);
        // The name is assigned after construction, so it reaches the archive without passing
        // through the ZipInfo constructor, which may adjust names.
        Script += "i=zipfile.ZipInfo('x')\ni.filename='" + Quoted + "'\nz.writestr(i,b'data')\n";
    }
    Folder.Write("make.py", Script + "z.close()\n");
    // The target lies two levels deep so that an escape would still land inside the test's folder,
    // where it can be seen. From deep/target, both ../x and a/../../x would end at deep/x, and
    // ..\y at deep/y if the backslash counted as a separator.
    ASSERT_EQ(Folder.Run("python3 make.py && mkdir -p deep/target"), 0);
    TResult Extract = RunTool(Folder, "x evil.zip -d deep/target");
    // Refused names make the exit code 1 even though good.txt was written.
    EXPECT_EQ(Extract.Status, 1) << Extract.Output;
    EXPECT_EQ(Folder.Read("deep/target/good.txt"), "data");
    EXPECT_FALSE(Folder.Exists("deep/x"));
    EXPECT_FALSE(Folder.Exists("x"));
    EXPECT_FALSE(Folder.Exists("deep/y"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/" + Outside));
    EXPECT_NE(Extract.Output.find("../x: unsafe name refused"), std::string::npos) << Extract.Output;
}

TEST(CumulorZip, FailuresGiveAMessageAndTheirExitCode) {
    TTempFolder Folder;
    WriteSources(Folder);
    // The encryption headers are random: remake each archive until the wrong
    // passwords used below are rejected by its check. enc.zip is AES,
    // old.zip the traditional encryption.
    for (const char* Made : {"enc.zip -p right", "old.zip -p right --zipcrypto"}) {
        // Both names are exactly seven characters long, and the rest of the string holds the
        // options.
        const std::string Archive = std::string(Made).substr(0, 7);
        // The loop ends through the break below or the assertion. The traditional header's check
        // is so short that a wrong password can pass it by chance, about once in 256 tries for a
        // check of one byte; fifty failures in a row would mean something other than bad luck.
        for (int Attempt = 0;; ++Attempt) {
            ASSERT_LT(Attempt, 50);
            // Removed first so that the tool creates the archive afresh, with a new random header.
            // On the first attempt there is nothing to remove, and std::filesystem::remove then
            // simply returns false.
            std::filesystem::remove(Folder / Archive);
            ASSERT_EQ(RunTool(Folder, std::string("a ") + Made + " src/text.sql").Status, 0);
            if (PasswordCheck::FirstItemRejectsAll(Folder / Archive, {"wrong"})) break;
        }
    }
    // Status separates a failed job, 1, from a misused command line, 2; two rows with the right
    // password exit with 0 to show that the archives themselves are sound. Message may be any part
    // of the output, so "text.sql: wrong password" also fits the stored name src/text.sql, and the
    // empty message checks the exit code alone.
    struct {
        std::string Arguments;
        int Status;
        std::string Message;
    } Cases[] = {
        {"t enc.zip -p wrong", 1, "text.sql: wrong password"},
        {"x enc.zip -p wrong -d out", 1, "text.sql: wrong password"},
        {"t enc.zip", 1, "text.sql: password required"},
        {"x enc.zip -d out", 1, "text.sql: password required"},
        {"t enc.zip -p right", 0, "text.sql: OK"},
        {"t old.zip -p wrong", 1, "text.sql: wrong password"},
        {"x old.zip -d out", 1, "text.sql: password required"},
        {"t old.zip -p right", 0, "text.sql: OK"},
        {"a new.zip --zipcrypto src/text.sql", 2, "--zipcrypto needs -p PASSWORD"},
        {"l missing.zip", 1, "archive not found"},
        {"x missing.zip", 1, "archive not found"},
        {"x missing.zip -d gone -o", 1, "archive not found"},
        {"t missing.zip", 1, "archive not found"},
        {"frobnicate a.zip", 2, ""},
        {"l", 2, "usage"},
        {"a new.zip -m fastest src/text.sql", 2, "bad value"},
        {"a new.zip src/nothing.txt", 1, "src/nothing.txt: not found"},
    };
    // The cases share one folder and run in order, so what they leave behind adds up and can be
    // checked once after the loop.
    for (const auto& Case : Cases) {
        TResult Result = RunTool(Folder, Case.Arguments);
        EXPECT_EQ(Result.Status, Case.Status) << Case.Arguments << "\n" << Result.Output;
        EXPECT_NE(Result.Output.find(Case.Message), std::string::npos) << Case.Arguments << "\n"
                                                                       << Result.Output;
    }
    // Reading verbs create nothing: no archive, no target folder.
    EXPECT_FALSE(Folder.Exists("missing.zip"));
    // Not even -o, which allows overwriting, may create the target folder when the archive is
    // missing.
    EXPECT_FALSE(Folder.Exists("gone"));
    // The extractions with a wrong or missing password must not leave an empty or half-decrypted
    // file.
    EXPECT_FALSE(Folder.Exists("out/src/text.sql"));
}

} // namespace

// Path texts, patterns and percentages: tables of inputs and results, odd
// inputs (empty, lone separators, only dots, high bytes) included.
#include "archive/PathText.h"
#include "archive/NameMatching.h"
#include "archive/PercentOf.h"

#include <gtest/gtest.h>

namespace {

// Nothing is added to an empty text or after a colon, a backslash or a zero byte. The last row
// gives the length 2 because a string made from the bare literal would end before its zero byte.
TEST(PathText, TrailingBackslashAndPrefix) {
    for (const auto& [In, Out] :
         std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                          {"C:", "C:"},
                                                          {"C:\\", "C:\\"},
                                                          {"C:\\dir", "C:\\dir\\"},
                                                          {std::string("a\0", 2), std::string("a\0", 2)}})
        EXPECT_EQ(AddTrailingBackslash(In), Out) << In;
    // The result is the length of the text before the Nth backslash. In "C:\a\b" the backslashes
    // stand at 2 and 4, so N = 2 gives 4; there is no third one, so N = 3 gives the whole length,
    // 6. N = 0 gives 0.
    const struct {
        std::string S;
        int32_t N, Result;
    } Cases[] = {{"C:\\a\\b", 2, 4}, {"C:\\a\\b", 3, 6}, {"C:\\a\\b", 1, 2},
                 {"", 1, 0},         {"\\\\", 2, 1},     {"ab", 0, 0}};
    for (const auto& C : Cases) EXPECT_EQ(PrefixBeforeNthBackslash(C.S, C.N), C.Result) << C.S << " " << C.N;
}

TEST(PathText, Kinds) {
    // A drive colon or a double backslash makes a path rooted, even when the double one stands in
    // the middle as in "a\\b". Any other separator, a single leading one included, makes it
    // relative, and without a separator it is a bare name, ".." too.
    const std::pair<std::string, TAbPathKind> Cases[] = {
        {"", pkBareName},    {"a.txt", pkBareName}, {"..", pkBareName}, {"a\\b", pkRelative},
        {"a/b", pkRelative}, {"\\a", pkRelative},   {"C:a", pkRooted},  {"\\\\srv\\x", pkRooted},
        {"Z:\\a", pkRooted}, {"a\\\\b", pkRooted},
    };
    for (const auto& [Path, Kind] : Cases) EXPECT_EQ(PathKindOf(Path), Kind) << Path;
}

TEST(PathText, SplitFileSpec) {
    // A share counts as the drive only when a backslash follows it: "\\srv\share\dir\f" gives
    // "\\srv\share", while "\\srv\share" alone gives "\\srv\" and the name "share". The backslash
    // after a drive is dropped, a leading one without a drive stays in the path, and forward
    // slashes come out as backslashes.
    const struct {
        std::string FileName, Drive, Path, Name;
    } Cases[] = {
        {"C:\\dir\\sub\\file.txt", "C:", "dir\\sub\\", "file.txt"},
        {"\\\\srv\\share\\dir\\f", "\\\\srv\\share", "dir\\", "f"},
        {"dir/f", "", "dir\\", "f"},
        {"C:name", "C:", "", "name"},
        {"\\dir\\f", "", "\\dir\\", "f"},
        {"f", "", "", "f"},
        {"", "", "", ""},
        {"\\", "", "\\", ""},
        {"\\\\srv", "\\\\", "", "srv"},
        {"\\\\srv\\share", "\\\\srv\\", "", "share"},
        {"...", "", "", "..."},
        {"\xE9:\\\xFF", "\xE9:", "", "\xFF"},
    };
    for (const auto& C : Cases) {
        // No row expects "x", so an output that is left unwritten shows up.
        std::string Drive = "x", Path = "x", Name = "x";
        SplitFileSpec(C.FileName, Drive, Path, Name);
        EXPECT_EQ(Drive, C.Drive) << C.FileName;
        EXPECT_EQ(Path, C.Path) << C.FileName;
        EXPECT_EQ(Name, C.Name) << C.FileName;
    }
}

TEST(PathText, SplitDirectoriesAndNameEdits) {
    using Parts = std::vector<std::string>;
    // A trailing backslash closes the last part without adding an empty one, while a doubled
    // backslash inside the text does give an empty part.
    EXPECT_EQ(SplitDirectories(""), Parts{});
    EXPECT_EQ(SplitDirectories("\\"), Parts{});
    EXPECT_EQ(SplitDirectories("a\\b\\"), (Parts{"a", "b"}));
    EXPECT_EQ(SplitDirectories("a\\\\b"), (Parts{"a", "", "b"}));
    EXPECT_EQ(SplitDirectories("a"), (Parts{"a"}));

    // The backslash after the drive or share goes with it; without a drive a leading backslash
    // stays.
    EXPECT_EQ(RemoveDrive("C:\\dir\\f"), "dir\\f");
    EXPECT_EQ(RemoveDrive("\\dir\\f"), "\\dir\\f");
    EXPECT_EQ(RemoveDrive("\\\\srv\\share\\d\\f"), "d\\f");
    // Only whole "..\" steps at the very start are removed, repeatedly. A ".." further in stays,
    // and so does a lone ".." that has no backslash after it.
    EXPECT_EQ(RemoveLeadingDotDot("..\\..\\a\\..\\b"), "a\\..\\b");
    EXPECT_EQ(RemoveLeadingDotDot(".."), "..");
    EXPECT_EQ(RemoveLeadingDotDot("..\\"), "");
    EXPECT_EQ(ToBackslashes("a/b\\c/"), "a\\b\\c\\");
    EXPECT_EQ(ToForwardSlashes("a/b\\c\\"), "a/b/c/");
}

TEST(PathText, NextVolumeName) {
    // The two digits are (N + 1) mod 100: 99 gives 00, and 65535 gives 65536 and so 36, which a
    // 16-bit sum wrapping to 0 would miss. The extension's first letter is kept in its case; with
    // no extension the digits stand alone. A dot in a folder name, as in "d.x", starts no
    // extension.
    const struct {
        std::string Name;
        uint16_t N;
        std::string Next;
    } Cases[] = {
        {"BACKUP.ZIP", 0, "BACKUP.Z01"},
        {"BACKUP.ZIP", 99, "BACKUP.Z00"},
        {"BACKUP", 4, "BACKUP.05"},
        {"BACKUP.", 0, "BACKUP.01"},
        {"a.z01", 1, "a.z02"},
        {"Z:\\d.x\\BACKUP", 65535, "Z:\\d.x\\BACKUP.36"},
        {"", 8, ".09"},
    };
    for (const auto& C : Cases) EXPECT_EQ(NextVolumeName(C.Name, C.N), C.Next) << C.Name << " " << C.N;
}

TEST(NameMatching, WildcardMatch) {
    // Here "*.*" takes names without a dot, "*" does not take the empty text, an empty pattern
    // takes nothing else, and case counts. The last two rows put many stars over 5000 equal
    // letters: a matcher that retries every star against every position would practically never
    // finish.
    const struct {
        std::string Text, Pattern;
        bool Matches;
    } Cases[] = {
        {"README", "*.*", true},
        {"", "*", false},
        {"", "", true},
        {"AB", "*A*B", true},
        {"ABC", "A?C", true},
        {"AC", "A?C", false},
        {"A.TXT", "*.TXT", true},
        {"A.TXT", "*.TX", false},
        {"abc", "ABC", false},
        {"A", "", false},
        {"A", "**", true},
        {"A", "?*", true},
        {"AB", "A*?", true},
        {"A", "A?", false},
        {"\xFF", "?", true},
        {"README", "x*.*", false},
        {std::string(5000, 'A'), "*A*A*A*A*A*A*A*A*B", false},
        {std::string(5000, 'A') + "B", "*A*A*A*A*A*A*A*A*B", true},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(WildcardMatch(C.Text, C.Pattern), C.Matches) << C.Text.substr(0, 10) << " " << C.Pattern;
}

TEST(NameMatching, NameMatchesMask) {
    // A mask without a folder looks at the name alone, in whatever folder; a mask with a folder
    // must match the folder too, so "*\*.txt" refuses a bare name. Case is folded for ASCII
    // letters only, hence E9 and C9 differ.
    const struct {
        std::string Name, Mask;
        bool Matches;
    } Cases[] = {
        {"dir\\readme.txt", "*.TXT", true},
        {"readme.txt", "*\\*.txt", false},
        {"DIR\\A.TXT", "dir\\*.*", true},
        {"other\\a.txt", "dir\\*.txt", false},
        {"C:a.txt", "c:*.txt", true},
        {"\xE9.txt", "\xC9.TXT", false},
        {"a\\b\\c.txt", "*\\c.txt", true},
        // Folder entries and empty names are taken by the match-all masks only.
        {"dir\\", "*.*", true},
        {"dir\\sub\\", "*", true},
        {"dir\\", "*.txt", false},
        {"", "*.*", true},
        {"", "a*", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(NameMatchesMask(C.Name, C.Mask), C.Matches) << C.Name << " " << C.Mask;
}

TEST(PercentOf, TableOfCases) {
    // Results stay within 0 to 100: 300 of 200 gives 100, and a negative number or a zero whole
    // gives 0. Multiplying INT32_MAX by 100 does not fit in 32 bits, so those rows fail if the
    // product is taken in that width.
    const struct {
        int32_t Part, Whole;
        int Percent;
    } Cases[] = {
        {50, 200, 25},
        {300, 200, 100},
        {5, 0, 0},
        {20000000, 40000000, 50},
        {1, 3, 33},
        {0, 0, 0},
        {-5, 100, 0},
        {5, -100, 0},
        {INT32_MAX, INT32_MAX, 100},
        {INT32_MAX - 1, INT32_MAX, 100},
        {16384000, 16384000, 100},
        {INT32_MIN, INT32_MAX, 0},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(PercentOf(C.Part, C.Whole), C.Percent) << C.Part << " of " << C.Whole;
}

// The coders' rounding: nearest, halves to even, and exact on sizes past 4 GiB.
TEST(PercentOf, RoundedPercentTableOfCases) {
    // The halves: 1 of 200 is 0.5 and goes to 0, 3 is 1.5 and goes to 2, 5 is 2.5 and goes to 2, 7
    // is 3.5 and goes to 4. One byte short of 2^40 still rounds up to 100.
    const struct {
        int64_t Done, Whole;
        int32_t Percent;
    } Cases[] = {
        {0, 7, 0},
        {1, 200, 0},
        {3, 200, 2},
        {5, 200, 2},
        {7, 200, 4},
        {1, 3, 33},
        {2, 3, 67},
        {9, 9, 100},
        {int64_t{3} << 33, int64_t{4} << 33, 75},
        {(int64_t{1} << 40) - 1, int64_t{1} << 40, 100},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(RoundedPercent(C.Done, C.Whole), C.Percent) << C.Done << " of " << C.Whole;
}

} // namespace

// The one rule for stored names that would leave their target folder, seen
// from both of its users: the test that refuses such names and the path the
// engine extracts to, with those parts dropped. Each name is read with both
// separators, as archives made on either kind of system store them.
#include "archive/TargetFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(TargetFolder, NamesLeavingTheFolderAreToldAndTheirEscapesDropped) {
    const struct {
        const char* Name;
        bool Leaves;
        const char* Contained;
    } Cases[] = {
        {"a\\b.txt", false, "a\\b.txt"},
        {"dir\\", false, "dir\\"},
        {"a\\.\\b", false, "a\\b"},
        {"a\\\\b", false, "a\\b"},
        {"..x\\y..", false, "..x\\y.."},
        {"ab:c", false, "ab:c"},
        {"1:\\x", false, "1:\\x"},
        {"", false, ""},
        {"..\\x", true, "x"},
        {"a\\..\\..\\y", true, "a\\y"},
        {"a\\..", true, "a"},
        {"\\tmp\\x", true, "tmp\\x"},
        {"C:\\x", true, "x"},
        {"c:x", true, "x"},
        {"..\\", true, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Slashed = Case.Name;
        std::replace(Slashed.begin(), Slashed.end(), '\\', '/');
        EXPECT_EQ(LeavesTargetFolder(Case.Name), Case.Leaves);
        EXPECT_EQ(LeavesTargetFolder(Slashed), Case.Leaves);
        EXPECT_EQ(ContainedPath(Case.Name), Case.Contained);
    }
}

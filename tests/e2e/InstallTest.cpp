// `cmake --install` into a fresh prefix lays out what a desktop looks for: the
// program under bin/, its entry under share/applications/ naming the program
// and the icon, and the icon under the hicolor theme; cumulor-zip goes beside
// the program.
#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

TEST(Install, PutsTheProgramItsDesktopEntryAndItsIconWhereADesktopFindsThem) {
    const TTempFolder Temp;
    const fs::path& Prefix = Temp.Path();
    const std::string Install = "'" CUMULOR_CMAKE_COMMAND "' --install '" CUMULOR_BINARY_DIR "' --prefix '" +
                                Prefix.string() + "' >/dev/null";
    ASSERT_EQ(std::system(Install.c_str()), 0);

    for (const char* Name : {"cumulor", "cumulor-zip"}) {
        const fs::path Program = Prefix / "bin" / Name;
        EXPECT_EQ(std::system(("'" + Program.string() + "' --version >/dev/null").c_str()), 0) << Name;
    }
    const std::string Entry = ReadFile(Prefix / "share/applications/cumulor.desktop");
    for (const char* Line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Cumulor\n",
                             "\nExec=cumulor %f\n", "\nIcon=cumulor\n", "\nTerminal=false\n"})
        EXPECT_NE(Entry.find(Line), std::string::npos) << Line;
    EXPECT_TRUE(ReadFile(Prefix / "share/icons/hicolor/256x256/apps/cumulor.png").starts_with("\x89PNG"));
}

} // namespace

// The zip kit after a refused setting: a base directory the archive refuses
// leaves the component's value as it was, and an archive that cannot be
// initialised is not kept open, so closing the kit never saves an empty
// archive over the user's file.
#include "archive/Archive.h"
#include "archive/Errors.h"
#include "platform/HostPaths.h"
#include "tests/support/PeerToolsSkip.h"
#include "tests/support/TempFolder.h"
#include "zipkit/ZipKit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string Internal(const std::string& HostName) {
    return InternalPath(HostName).value();
}

TEST(ZipKitFailures, ARefusedBaseDirectoryKeepsThePreviousOne) {
    TTempFolder Folder;
    std::filesystem::create_directory(Folder / "base");
    TAbZipKit Kit;
    Kit.SetFileName(Internal(Folder / "new.zip"));
    Kit.SetBaseDirectory(Internal(Folder / "base"));
    EXPECT_THROW(Kit.SetBaseDirectory(Internal(Folder / "missing")), EAbNoSuchDirectory);
    EXPECT_EQ(Kit.BaseDirectory(), Internal(Folder / "base"));
    EXPECT_EQ(Kit.Archive()->BaseDirectory(), Internal(Folder / "base"));
    Kit.CloseArchive();
}

TEST(ZipKitFailures, AnArchiveThatCannotBeInitialisedIsClosedUntouched) {
    SKIP_WITHOUT_PEER_TOOLS();
    TTempFolder Folder;
    Folder.Write("f.txt", std::string(200, 'x'));
    ASSERT_EQ(Folder.Run("zip -q user.zip f.txt"), 0);
    const std::string Bytes = Folder.Read("user.zip");
    ASSERT_GT(Bytes.size(), 22u);

    struct {
        const char* Name;
        bool Exists;
    } Cases[] = {{"user.zip", true}, {"fresh.zip", false}};
    for (const auto& Case : Cases) {
        TAbZipKit Kit;
        // Accepted while closed; refused by every archive the kit opens.
        Kit.SetBaseDirectory(Internal(Folder / "missing"));
        EXPECT_THROW(Kit.SetFileName(Internal(Folder / Case.Name)), EAbNoSuchDirectory) << Case.Name;
        EXPECT_EQ(Kit.Archive(), nullptr) << Case.Name;
        Kit.CloseArchive();
    }
    EXPECT_EQ(Folder.Read("user.zip"), Bytes);
}

} // namespace

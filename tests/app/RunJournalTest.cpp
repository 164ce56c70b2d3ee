// Putting a folder back from the journal, for a run stopped at every point of
// its commit: before, between and after the renames, with names that need
// escaping in the journal, after a failed rename, and with only a half-written
// journal left. A second repair after the first changes nothing.
#include "app/RunJournal.h"
#include "platform/Exceptions.h"
#include "platform/HostPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TSnapshot = std::map<std::string, std::string>;

class RunJournal : public ::testing::Test {
protected:
    void SetUp() override {
        Host = fs::temp_directory_path() / ("cumulor-journal-" + std::to_string(::getpid()));
        fs::create_directories(Host);
        Dir = *InternalPath(Host.string()) + "\\";
        for (const auto& [Name, Bytes] : Original) Write(Host / Name, Bytes);
    }
    void TearDown() override { fs::remove_all(Host); }
    static void Write(const fs::path& Path, const std::string& Bytes) {
        std::ofstream(Path, std::ios::binary) << Bytes;
    }
    TSnapshot Snapshot() const {
        TSnapshot Names;
        for (const auto& Entry : fs::directory_iterator(Host)) {
            std::ifstream In(Entry.path(), std::ios::binary);
            Names[Entry.path().filename().string()] =
                Entry.is_directory() ? "<folder>" : std::string{std::istreambuf_iterator<char>(In), {}};
        }
        return Names;
    }
    // The host path of a name relative to the folder.
    fs::path At(std::string Relative) const {
        std::replace(Relative.begin(), Relative.end(), '\\', '/');
        return Host / Relative;
    }
    // A run that made its result and committed it.
    void CommitRun(TRunJournal& Journal) {
        Journal.Begin();
        Write(Host / ScratchFolderName / "VORN+.zip", "result");
        Write(Host / ScratchFolderName / "swap.tmp", "swap");
        Journal.Commit(Renames);
    }

    const TSnapshot Original = {{"a b.SAV", "A"}, {"c%\n.zip", "C"}, {"d.sav", "D"}};
    const TRenameList Renames = {{"a b.SAV", "a b.sav"},
                                 {"c%\n.zip", "c%\n.sav"},
                                 {std::string(ScratchFolderName) + "\\VORN+.zip", "VORN+.sav"}};
    fs::path Host;
    std::string Dir;
};

TEST_F(RunJournal, PutsTheFolderBackFromAnyPointOfTheCommit) {
    for (size_t Done = 0; Done <= Renames.size(); ++Done) {
        SCOPED_TRACE(std::to_string(Done) + " renames made");
        {
            TRunJournal Journal(Dir);
            CommitRun(Journal);
        }
        // The renames after the first Done were not made yet.
        for (size_t I = Renames.size(); I-- > Done;) fs::rename(At(Renames[I].second), At(Renames[I].first));
        TRunJournal Next(Dir);
        ASSERT_TRUE(Next.Exists());
        Next.RollBack();
        EXPECT_FALSE(Next.Exists());
        EXPECT_EQ(Snapshot(), Original);
        Next.RollBack();
        EXPECT_EQ(Snapshot(), Original);
    }
}

TEST_F(RunJournal, PutsTheFolderBackWhenStoppedJustBeforeTheJournalGoes) {
    {
        TRunJournal Journal(Dir);
        CommitRun(Journal);
    }
    fs::remove_all(Host / ScratchFolderName);
    TRunJournal Next(Dir);
    Next.RollBack();
    EXPECT_EQ(Snapshot(), Original);
}

TEST_F(RunJournal, ACompletedRunLeavesOnlyItsResult) {
    TRunJournal Journal(Dir);
    CommitRun(Journal);
    Journal.Finish();
    TSnapshot Expected = {{"a b.sav", "A"}, {"c%\n.sav", "C"}, {"d.sav", "D"}, {"VORN+.sav", "result"}};
    EXPECT_EQ(Snapshot(), Expected);
    EXPECT_FALSE(Journal.Exists());
}

TEST_F(RunJournal, AFailedRenameIsUndoneWithTheOthers) {
    Write(Host / "c%\n.sav", "in the way");
    TSnapshot Before = Snapshot();
    TRunJournal Journal(Dir);
    Journal.Begin();
    Write(Host / ScratchFolderName / "VORN+.zip", "result");
    EXPECT_THROW(Journal.Commit(Renames), EInOutError);
    Journal.RollBack();
    EXPECT_EQ(Snapshot(), Before);
}

TEST_F(RunJournal, AHalfWrittenFirstJournalIsCleanedAway) {
    Write(Host / "Cumulor.journal.new", "Cumulor jour");
    TRunJournal Journal(Dir);
    ASSERT_TRUE(Journal.Exists());
    Journal.RollBack();
    EXPECT_EQ(Snapshot(), Original);
}

} // namespace

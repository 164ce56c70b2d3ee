// The journal's states, as a run stopped at any point leaves them: the next
// start undoes a run that was not committed and finishes one that was, and a
// second look finds nothing left to do. A step that cannot be done leaves the
// journal, and the state reported names what is left; once the obstacle is
// gone the next start completes the job. The backups are never touched.
#include "app/run/RunJournal.h"
#include "platform/HostPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;
using TSnapshot = std::map<std::string, std::string>;
using enum TFolderState;

const std::string Output = std::string(ScratchFolderName) + "\\VORN+.zip";

// Each test gets its own folder holding the three backups. Host is its path for direct file
// access, Dir the same folder in the form the journal takes, with the trailing separator.
class RunJournal : public ::testing::Test {
public:
    void SetUp() override {
        for (const auto& [Name, Bytes] : Original) Write(Host / Name, Bytes);
    }
    static void Write(const fs::path& Path, const std::string& Bytes) {
        std::ofstream(Path, std::ios::binary) << Bytes;
    }
    // Maps each name at the top of the folder to its bytes, so one comparison catches a changed
    // backup as well as a journal or scratch folder left behind. What a subfolder holds is not
    // recorded.
    TSnapshot Snapshot() const {
        TSnapshot Names;
        for (const auto& Entry : fs::directory_iterator(Host)) {
            std::ifstream In(Entry.path(), std::ios::binary);
            Names[Entry.path().filename().string()] =
                Entry.is_directory() ? "<folder>" : std::string{std::istreambuf_iterator<char>(In), {}};
        }
        return Names;
    }
    TSnapshot WithResult() const {
        TSnapshot Names = Original;
        Names["VORN+.sav"] = "result";
        return Names;
    }
    // A run that made its result in the scratch folder, committed or not.
    void MakeResult(bool Committed) {
        // The journal object ends with this method, so a test that then makes its own has only the
        // files on disk to go by, like a new start.
        TRunJournal Journal(Dir);
        Journal.Begin();
        Write(Host / ScratchFolderName / "VORN+.zip", "result");
        // A second file, so that clearing the scratch folder means more than moving the result
        // out.
        Write(Host / ScratchFolderName / "swap.tmp", "swap");
        if (Committed) Journal.Commit(Output, "VORN+.sav");
    }

    const TSnapshot Original = {{"a b.SAV", "A"}, {"c.zip", "C"}, {"Zeta.Sav", "D"}};
    // Host and Dir are initialised from Temp and must stay below it.
    const TTempFolder Temp;
    const fs::path Host = Temp.Path();
    const std::string Dir = Temp.Internal() + "\\";
};

TEST_F(RunJournal, TheNextStartUndoesOrFinishesARunStoppedAnywhere) {
    const fs::path Journal = Host / JournalFileName, Companion = Host / "Cumulor.journal.new";
    const struct {
        const char* Stopped;
        std::function<void(RunJournal&)> Leave;
        TFolderState State;
        bool WithResult;
    } Cases[] = {
        {"while writing the first journal", [&](RunJournal&) { Write(Companion, "Cumulor jour"); }, Unchanged,
         false},
        {"before creating the scratch folder",
         [&](RunJournal& T) {
             T.MakeResult(false);
             fs::remove_all(Host / ScratchFolderName);
         },
         Unchanged, false},
        {"while working", [&](RunJournal& T) { T.MakeResult(false); }, Unchanged, false},
        {"while writing the commit record",
         [&](RunJournal& T) {
             T.MakeResult(false);
             // The first journal is still whole, and the companion breaks off within its commit
             // line. Such a commit does not count, so the run is undone.
             Write(Companion, "Cumulor journal 2\nscratch Cumulor.tmp\ncommit Cumu");
         },
         Unchanged, false},
        {"just after the commit", [&](RunJournal& T) { T.MakeResult(true); }, Finished, true},
        {"after moving the result in",
         [&](RunJournal& T) {
             T.MakeResult(true);
             // Does by hand the first step of finishing, so that Settle meets a committed run
             // whose result is no longer in the scratch folder.
             fs::rename(Host / ScratchFolderName / "VORN+.zip", Host / "VORN+.sav");
         },
         Finished, true},
        {"before removing the journal",
         [&](RunJournal& T) {
             T.MakeResult(true);
             fs::rename(Host / ScratchFolderName / "VORN+.zip", Host / "VORN+.sav");
             fs::remove_all(Host / ScratchFolderName);
         },
         Finished, true},
    };
    // The cases share one folder, so each must leave just the backups behind for the next.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Stopped);
        Case.Leave(*this);
        TRunJournal Next(Dir);
        // Holds for the first case too, where only the companion file is there and no journal.
        ASSERT_TRUE(Next.Exists());
        const TSettled Settled = Next.Settle();
        EXPECT_EQ(Settled.State, Case.State) << Settled.Cause;
        EXPECT_EQ(Settled.Cause, "");
        EXPECT_TRUE(Settled.Leftovers.empty());
        EXPECT_FALSE(Next.Exists());
        EXPECT_EQ(Snapshot(), Case.WithResult ? WithResult() : Original);
        // Does nothing, and raises nothing, in the cases that leave no result.
        fs::remove(Host / "VORN+.sav");
    }
}

TEST_F(RunJournal, ACompletedRunLeavesTheBackupsAndItsResult) {
    TRunJournal Journal(Dir);
    Journal.Begin();
    Write(Host / ScratchFolderName / "VORN+.zip", "result");
    Journal.Commit(Output, "VORN+.sav");
    Journal.Resolve();
    EXPECT_EQ(Snapshot(), WithResult());
    EXPECT_FALSE(Journal.Exists());
    // The journal is gone before the last sync; a second try after a failure
    // there must still know that the result is this run's.
    const TSettled Again = Journal.Settle();
    EXPECT_EQ(Again.State, Finished);
    EXPECT_TRUE(Again.ResultInPlace);
    EXPECT_EQ(Snapshot(), WithResult());
}

TEST_F(RunJournal, AStepThatCannotBeDoneLeavesTheJournalAndSaysWhatIsLeft) {
    // DeleteFile never removes a folder, whoever runs the test.
    const fs::path Obstacle = Host / "Cumulor.journal.new" / "x";
    const struct {
        const char* Name;
        bool Committed;
        fs::path Obstacle;
        TFolderState State;
        std::vector<std::string> Leftovers;
        bool ResultInPlace;
    } Cases[] = {
        {"the companion cannot be removed, not committed",
         false,
         Obstacle,
         PutBackLater,
         {"Cumulor.journal.new", "Cumulor.journal"},
         false},
        {"the companion cannot be removed, committed",
         true,
         Obstacle,
         FinishedLater,
         {"Cumulor.journal.new", "Cumulor.journal"},
         true},
        {"a file in the result's way",
         true,
         Host / "VORN+.sav",
         FinishedLater,
         {"Cumulor.journal", "Cumulor.tmp"},
         false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        MakeResult(Case.Committed);
        // For the companion cases this turns Cumulor.journal.new into a folder with a file in it.
        // For the last case the parent is the test folder, which exists already, and the obstacle
        // is a plain file under the result's name.
        fs::create_directories(Case.Obstacle.parent_path());
        Write(Case.Obstacle, "in the way");
        TRunJournal Journal(Dir);
        const TSettled Settled = Journal.Settle();
        EXPECT_EQ(Settled.State, Case.State);
        // Compared as a list, so the order of the names counts as well.
        EXPECT_EQ(Settled.Leftovers, Case.Leftovers);
        // With the companion blocked, a committed result has still been moved in; only a file
        // under its own name keeps it out.
        EXPECT_EQ(Settled.ResultInPlace, Case.ResultInPlace);
        EXPECT_EQ(Settled.Result, Case.Committed ? "VORN+.sav" : "");
        EXPECT_NE(Settled.Cause, "");
        EXPECT_TRUE(Journal.Exists());
        // An undone run must have lost its scratch folder even though the journal stays. A
        // committed one whose result could not be moved must keep it, since the result is still
        // inside.
        if (!Case.ResultInPlace) EXPECT_EQ(fs::exists(Host / ScratchFolderName), Case.Committed);
        // A missing backup would read as an empty string here, which none of the originals is, so
        // it fails the check too.
        for (const auto& [Name, Bytes] : Original) EXPECT_EQ(Snapshot()[Name], Bytes);

        // The parent is removed only for the companion cases; for the result's obstacle it would
        // be the test folder itself, backups included.
        fs::remove_all(Case.Obstacle == Obstacle ? Obstacle.parent_path() : Case.Obstacle);
        EXPECT_EQ(TRunJournal(Dir).Settle().State, Case.Committed ? Finished : Unchanged);
        EXPECT_EQ(Snapshot(), Case.Committed ? WithResult() : Original);
        fs::remove(Host / "VORN+.sav");
    }
}

TEST_F(RunJournal, AJournalThatCannotBeReadIsLeftAlone) {
    MakeResult(false);
    // The scratch folder and result of a real run are still there, so Settle has something it
    // could wrongly remove when the journal tells it nothing.
    Write(Host / JournalFileName, "not a journal\n");
    const TSnapshot Before = Snapshot();
    TRunJournal Journal(Dir);
    const TSettled Settled = Journal.Settle();
    EXPECT_EQ(Settled.State, Unknown);
    EXPECT_TRUE(Settled.Unreadable);
    EXPECT_EQ(Snapshot(), Before);
}

} // namespace

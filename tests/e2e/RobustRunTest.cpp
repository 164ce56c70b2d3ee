// The run under hostile conditions, through the real program: a disk that
// fills up and a folder that cannot be written (on a small tmpfs or a
// read-only bind mount in a user namespace; skipped where the host allows
// none), two runs started together on one folder, and runs killed at random
// moments. Whatever happens, a run that exits 0 has written the reference
// result, and every other run leaves (or the next run puts back) the folder
// as it was.
#include "E2eSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// Classes "C1" ... "C<Count>" with a few pupils each, as backups c01.sav ...
// in Folder; gives the merged script the run must produce.
std::string MakeClasses(const TRunFolder& Temp, const fs::path& Folder, int Count) {
    std::vector<TClass> Classes;
    for (int I = 1; I <= Count; ++I) {
        const TClass Class{"C" + std::to_string(I), 20 + I % 7};
        Classes.push_back(Class);
        const std::string Name = std::string(I < 10 ? "c0" : "c") + std::to_string(I) + ".sav";
        MakeZip(Temp, Folder / Name, {{"vorn_bd.save", Join(Layout({Class}), "\r\n")}});
    }
    return Join(Layout(Classes), "\r\n");
}

std::string Reference(const std::string& Merged) {
    return "vorn_bd.save\n--\n" + Merged;
}

// The folder as the run must leave it after a success: the backups and the result.
TFolder WithResult(TFolder Backups, const fs::path& Work) {
    Backups["VORN+.sav"] = ReadFile(Work / "VORN+.sav");
    return Backups;
}

TEST(RobustRun, ADiskThatFillsUpGivesTheResultOrNothing) {
    if (!CanUseMountNamespace())
        GTEST_SKIP() << "no user and mount namespace here: cannot mount a small tmpfs";
    TRunFolder Temp;
    fs::create_directories(Temp.Path() / "backups");
    const std::string Merged = MakeClasses(Temp, Temp.Path() / "backups", 6);
    const TFolder Backups = Contents(Temp.Path() / "backups");
    // Free space left on the disk once the backups are on it, from none to plenty.
    const std::vector<int> FreeKiB = {0, 8, 16, 32, 48, 64, 96, 128, 192, 256, 384, 512, 1024};
    const fs::path Disk = Temp.Path() / "disk", Results = Temp.Path() / "results";
    fs::create_directories(Disk);
    fs::create_directories(Results);
    std::string Script =
        "set -e; mount -t tmpfs -o size=2m tmpfs " + Quote(Disk) + "; cd " + Quote(Disk) + ";";
    for (const int Free : FreeKiB) {
        const std::string R = Quote(Results / std::to_string(Free));
        Script += "rm -rf work tmp filler; mkdir work tmp " + R + "; cp " + Quote(Temp.Path() / "backups") +
                  "/* work/; avail=$(($(stat -f -c '%a*%S' .))); "
                  "head -c $((avail - " +
                  std::to_string(Free * 1024) +
                  ")) /dev/zero >filler || true; "
                  "TMPDIR=" +
                  Quote(Disk / "tmp") + " " + Program + " --batch work >" + R + "/out 2>" + R +
                  "/err && echo 0 >" + R + "/code || echo $? >" + R + "/code; cp -a work " + R +
                  "/work; ls -A tmp >" + R + "/tmp;";
    }
    ASSERT_EQ(std::system(("unshare -rm sh -c " + Quote(Script)).c_str()), 0);

    int Failed = 0, Succeeded = 0;
    for (const int Free : FreeKiB) {
        SCOPED_TRACE(std::to_string(Free) + " KiB free");
        const fs::path R = Results / std::to_string(Free);
        const TFolder After = Contents(R / "work");
        EXPECT_EQ(ReadFile(R / "tmp"), "");
        if (ReadFile(R / "code") == "0\n") {
            ++Succeeded;
            std::cout << Free << " KiB free: the result\n";
            EXPECT_EQ(OutputContent(Temp, R / "work" / "VORN+.sav"), Reference(Merged));
            EXPECT_EQ(After, WithResult(Backups, R / "work"));
        } else {
            ++Failed;
            const std::string Err = ReadFile(R / "err");
            std::cout << Free << " KiB free: " << Err;
            EXPECT_TRUE(Err.find("est plein") != std::string::npos ||
                        Err.find("'VORN+.sav' n'a pas pu être écrit") != std::string::npos ||
                        Err.find("Impossible d'écrire dans le dossier") != std::string::npos)
                << Err;
            EXPECT_EQ(Err.find("Z:\\"), std::string::npos) << Err;
            EXPECT_EQ(After, Backups);
        }
    }
    std::cout << "disk full: " << Failed << " runs refused, " << Succeeded << " succeeded\n";
    EXPECT_GT(Failed, 0);
    EXPECT_GT(Succeeded, 0);
}

TEST(RobustRun, AReadOnlyFolderIsRefusedUntouched) {
    if (!CanUseMountNamespace()) GTEST_SKIP() << "no user and mount namespace here: cannot mount read-only";
    TRunFolder Temp;
    MakeClasses(Temp, Temp.Work(), 3);
    const TFolder Before = Contents(Temp.Work());
    const std::string W = Quote(Temp.Work());
    const TRun Run =
        RunCommand(Temp, "unshare -rm sh -c \"mount --bind " + W + " " + W + " && mount -o remount,bind,ro " +
                             W + " && " + Program + " --batch " + W + "\"");
    EXPECT_EQ(Run.Exit, 1);
    EXPECT_NE(Run.Err.find("Impossible d'écrire dans le dossier « " + Temp.Work().string() + " »"),
              std::string::npos)
        << Run.Err;
    EXPECT_EQ(Contents(Temp.Work()), Before);
}

TEST(RobustRun, TwoRunsStartedTogetherGiveOneResultAtMost) {
    TRunFolder Temp;
    const std::string Merged = MakeClasses(Temp, Temp.Work(), 8);
    const TFolder Backups = Contents(Temp.Work());
    std::map<std::string, int> Outcomes;
    for (int Trial = 0; Trial < 20; ++Trial) {
        SCOPED_TRACE("trial " + std::to_string(Trial));
        const std::string One = Program + " --batch " + Quote(Temp.Work());
        std::system(("(" + One + " >" + Quote(Temp.Path() / "out1") + " 2>" + Quote(Temp.Path() / "err1") +
                     "; echo $? >" + Quote(Temp.Path() / "code1") + ") & (" + One + " >" +
                     Quote(Temp.Path() / "out2") + " 2>" + Quote(Temp.Path() / "err2") + "; echo $? >" +
                     Quote(Temp.Path() / "code2") + ") & wait")
                        .c_str());
        int Successes = 0;
        for (const char* N : {"1", "2"}) {
            const bool Success = ReadFile(Temp.Path() / (std::string("code") + N)) == "0\n";
            const std::string Err = ReadFile(Temp.Path() / (std::string("err") + N));
            Successes += Success;
            ++Outcomes[Success                                                 ? "exit 0"
                       : Err.find("Un autre traitement est en cours") == 0     ? "refused: another run"
                       : Err.find("Le dossier contient déjà 'VORN+.sav'") == 0 ? "refused: earlier result"
                                                                               : "other: " + Err];
        }
        EXPECT_LE(Successes, 1);
        if (Successes == 1) {
            EXPECT_EQ(OutputContent(Temp, Temp.Work() / "VORN+.sav"), Reference(Merged));
            EXPECT_EQ(Contents(Temp.Work()), WithResult(Backups, Temp.Work()));
            fs::remove(Temp.Work() / "VORN+.sav");
        }
        EXPECT_EQ(Contents(Temp.Work()), Backups);
    }
    for (const auto& [Outcome, Count] : Outcomes) {
        std::cout << "two runs together: " << Outcome << " x" << Count << "\n";
        EXPECT_FALSE(Outcome.starts_with("other")) << Outcome;
    }
}

// A journal left by a stopped run, as each moment leaves it: the next start
// finishes a committed run, keeping its result, and undoes one that was not,
// saying which; the run after that sees the folder as it then is.
TEST(RobustRun, ALeftJournalIsFinishedWhenCommittedAndUndoneOtherwise) {
    TRunFolder Temp;
    const std::string Merged = MakeClasses(Temp, Temp.Work(), 3);
    const TFolder Backups = Contents(Temp.Work());
    ASSERT_EQ(RunBatch(Temp).Exit, 0);
    const std::string Result = ReadFile(Temp.Work() / "VORN+.sav");
    fs::remove(Temp.Work() / "VORN+.sav");
    const std::string Working = "Cumulor journal 2\nscratch Cumulor.tmp\n";
    const std::string Committed = Working + "commit Cumulor.tmp\\VORN+.zip VORN+.sav\n";
    const struct {
        const char* Stopped;
        TFolder Left;
        bool Finished;
    } Cases[] = {
        {"while working", {{"Cumulor.journal", Working}, {"Cumulor.tmp/1.zip", "copy"}}, false},
        {"while writing the commit record",
         {{"Cumulor.journal", Working},
          {"Cumulor.journal.new", Committed.substr(0, 40)},
          {"Cumulor.tmp/VORN+.zip", Result}},
         false},
        {"just after the commit", {{"Cumulor.journal", Committed}, {"Cumulor.tmp/VORN+.zip", Result}}, true},
        {"before removing the journal of a completed run",
         {{"Cumulor.journal", Committed}, {"VORN+.sav", Result}},
         true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Stopped);
        fs::create_directories(Temp.Work() / "Cumulor.tmp");
        for (const auto& [Name, Bytes] : Case.Left) WriteFile(Temp.Work() / Name, Bytes);
        TFolder Expected = Backups;
        if (Case.Finished) Expected["VORN+.sav"] = Result;

        const TRun Next = RunBatch(Temp);
        EXPECT_EQ(Next.Exit, 1);
        EXPECT_NE(Next.Err.find(Case.Finished ? "Cumulor l'a terminé : le dossier « " + Temp.Work().string() +
                                                    " » contient maintenant 'VORN+.sav'"
                                              : "a été remis dans son état d'avant ce traitement"),
                  std::string::npos)
            << Next.Err;
        EXPECT_EQ(Contents(Temp.Work()), Expected);

        const TRun Then = RunBatch(Temp);
        if (Case.Finished) {
            EXPECT_TRUE(Then.Err.starts_with("Le dossier contient déjà 'VORN+.sav'")) << Then.Err;
        } else {
            EXPECT_EQ(Then.Exit, 0) << Then.Err;
            EXPECT_EQ(OutputContent(Temp, Temp.Work() / "VORN+.sav"), Reference(Merged));
        }
        fs::remove(Temp.Work() / "VORN+.sav");
    }
}

// Where a killed run stopped, as its folder shows it.
std::string Phase(const fs::path& Work) {
    const fs::path Journal = Work / "Cumulor.journal";
    if (fs::exists(Journal) || fs::exists(Work / "Cumulor.journal.new"))
        return ReadFile(Journal).find("\ncommit ") != std::string::npos ? "committed" : "working";
    return fs::exists(Work / "VORN+.sav") ? "finished" : "not started";
}

TEST(RobustRun, ARunKilledAtAnyMomentIsPutBackOrFinished) {
    TRunFolder Temp;
    const std::string Merged = MakeClasses(Temp, Temp.Work(), 40);
    const TFolder Backups = Contents(Temp.Work());
    // A temporary folder of the runs' own, to see what kills leave there.
    const fs::path TempDir = Temp.Path() / "tmp";
    fs::create_directories(TempDir);
    const std::string Batch = "TMPDIR=" + Quote(TempDir) + " " + Program + " --batch " + Quote(Temp.Work());
    int Pupils = 0;
    for (size_t At = 0; (At = Merged.find("INSERT INTO ELEVE VALUES", At)) != std::string::npos; ++At)
        ++Pupils;
    // The length of a run, the shorter of two, sets the range of the kill moments.
    double Seconds = 1e9;
    for (int Run = 0; Run < 2; ++Run) {
        const auto Start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunCommand(Temp, Batch).Exit, 0);
        Seconds = std::min(Seconds,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
        ASSERT_EQ(OutputContent(Temp, Temp.Work() / "VORN+.sav"), Reference(Merged));
        fs::remove(Temp.Work() / "VORN+.sav");
    }
    std::mt19937 Random(13);
    std::uniform_real_distribution<double> Moment(0.0, Seconds);
    std::map<std::string, int> Phases, NextRuns;
    for (int Kill = 0; Kill < 24; ++Kill) {
        const double Delay = Moment(Random);
        SCOPED_TRACE("kill " + std::to_string(Kill) + " after " + std::to_string(Delay) + " s");
        // --foreground: timeout kills the run alone and reaps it, so the run
        // (and its folder lock) is gone when the next one starts; otherwise
        // timeout's KILL to its whole group ends timeout itself first.
        RunCommand(Temp, "timeout --foreground -s KILL " + std::to_string(Delay) + " env " + Batch);
        const std::string Stopped = Phase(Temp.Work());
        ++Phases[Stopped];
        // The next runs, until one gives the result.
        bool Done = Stopped == "finished";
        for (int Attempt = 0; Attempt < 3 && !Done; ++Attempt) {
            const TRun Next = RunCommand(Temp, Batch);
            Done = Next.Exit == 0;
            if (Done) {
                ++NextRuns["exit 0 with the reference result"];
                EXPECT_EQ(Next.Out, Finished(Pupils, Temp.Work()));
            } else if (Next.Err.find("a été remis dans son état d'avant ce traitement") !=
                       std::string::npos) {
                ++NextRuns["put the folder back and said so"];
                EXPECT_EQ(Contents(Temp.Work()), Backups);
            } else if (Next.Err.find("Cumulor l'a terminé") != std::string::npos) {
                ++NextRuns["finished the committed run and said so"];
                Done = true;
            } else {
                ADD_FAILURE() << Next.Err;
            }
        }
        ASSERT_TRUE(fs::exists(Temp.Work() / "VORN+.sav"));
        EXPECT_EQ(OutputContent(Temp, Temp.Work() / "VORN+.sav"), Reference(Merged));
        EXPECT_EQ(Contents(Temp.Work()), WithResult(Backups, Temp.Work()));
        fs::remove(Temp.Work() / "VORN+.sav");
    }
    int LeftInTemp = 0;
    for (const auto& Entry : fs::directory_iterator(TempDir)) LeftInTemp += Entry.is_regular_file();
    std::cout << "one run takes " << Seconds << " s; files left in the temporary folder: " << LeftInTemp
              << "\n";
    for (const auto& [Phase, Count] : Phases) std::cout << "killed while " << Phase << ": " << Count << "\n";
    for (const auto& [Outcome, Count] : NextRuns)
        std::cout << "next runs: " << Outcome << ": " << Count << "\n";
}

} // namespace

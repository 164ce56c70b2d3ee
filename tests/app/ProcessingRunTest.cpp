// What the run tells its view, in order: the hour-glass for the whole run and
// back on every way out, the button disabled once backups are found, the
// running total, each phase of the work with a percentage that only grows,
// then the total of the result and the finished labels only after a
// completed run.
#include "app/run/ProcessingRun.h"
#include "app/run/ScriptMerge.h"
#include "platform/HostPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TEvents = std::vector<std::string>;

// Logs each phase once, when it begins; its percentages are checked as they come.
class TLogView : public TRunView {
public:
    void SetTotalText(const std::string& Text) override { Events.push_back(Text); }
    void ShowProgress(const std::string& Phase, int Percent) override {
        EXPECT_TRUE(Percent >= 0 && Percent <= 100) << Phase << " " << Percent;
        if (Phase != FPhase) {
            Events.push_back("phase: " + Phase);
        } else {
            EXPECT_GT(Percent, FPercent) << Phase;
        }
        FPhase = Phase;
        FPercent = Percent;
    }
    void ShowFinished() override { Events.push_back("finished"); }
    void DisableButton() override { Events.push_back("disable"); }
    void SetBusy(bool Busy) override { Events.push_back(Busy ? "busy" : "idle"); }
    TEvents Events;

private:
    std::string FPhase;
    int FPercent = -1;
};

const std::string Reading = "phase: Lecture des sauvegardes", Merging = "phase: Fusion des classes",
                  Writing = "phase: Écriture de 'VORN+.sav'", Checking = "phase: Vérification de 'VORN+.sav'",
                  Saving = "phase: Enregistrement de 'VORN+.sav' sur le disque";

std::string Script(int Pupils) {
    std::string S = "SET SCHEMA PUBLIC\r\nCREATE CACHED TABLE ELEVE(ID INTEGER)\r\n";
    for (int P = 1; P <= Pupils; ++P) S += "INSERT INTO ELEVE VALUES(" + std::to_string(P) + ")\r\n";
    // Every table a VORN script has the merge needs.
    for (const TInsertPass& Pass : InsertPasses) S += std::string(Pass.AnchorPrefix) + "(ID INTEGER)\r\n";
    return S;
}

struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, int>> Backups; // name, pupils
    std::vector<std::string> OtherFiles;
    TEvents Expected;
    std::string Error;
};

TEST(ProcessingRun, TellsTheViewWhatAPersonSees) {
    const TCase Cases[] = {
        {"two backups",
         {{"a.sav", 2}, {"b.sav", 3}},
         {},
         {"busy", "disable", Reading, "Effectif total : 5", Merging, Writing, Checking, Saving,
          "Effectif total : 5", "idle", "finished"},
         ""},
        {"one backup",
         {{"a.sav", 4}},
         {},
         {"busy", "disable", Reading, Writing, Checking, Saving, "Effectif total : 4", "idle", "finished"},
         ""},
        {"an empty folder", {}, {}, {"busy", "idle"}, "ne contient aucune sauvegarde"},
        {"a backup that is not a zip",
         {{"a.sav", 2}},
         {"b.sav"},
         {"busy", "disable", Reading, "idle"},
         "« b.sav » n'est pas une sauvegarde VORN"},
        {"a refused folder", {{"a.sav", 1}}, {"classe1.sove"}, {"busy", "idle"}, "classe1.sove"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TTempFolder Temp;
        const fs::path& Folder = Temp.Path();
        fs::create_directories(Folder / "stage");
        for (const auto& [Name, Pupils] : Case.Backups) {
            std::ofstream(Folder / "stage" / "vorn_bd.save", std::ios::binary) << Script(Pupils);
            const std::string Command = "cd '" + (Folder / "stage").string() + "' && zip -q -X '" +
                                        (Folder / Name).string() + "' vorn_bd.save";
            ASSERT_EQ(std::system(Command.c_str()), 0);
        }
        fs::remove_all(Folder / "stage");
        for (const std::string& Name : Case.OtherFiles) std::ofstream(Folder / Name) << "x";
        const fs::path Current = fs::current_path();

        TLogView View;
        std::string Error;
        try {
            TProcessingRun Run(View);
            Run.Run(*InternalPath(Folder.string()));
        } catch (const std::exception& E) {
            Error = E.what();
        }
        // The run is given its folder: the process's current folder is not its to change.
        EXPECT_EQ(fs::current_path(), Current);
        EXPECT_EQ(View.Events, Case.Expected);
        EXPECT_NE(Error.find(Case.Error), std::string::npos) << Error;
        EXPECT_EQ(Error.empty(), Case.Error.empty()) << Error;
    }
}

} // namespace

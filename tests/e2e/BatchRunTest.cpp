// The real program in batch mode on backups made with Info-ZIP zip: the
// folder it leaves, the archive it writes, what it prints and its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TLines = std::vector<std::string>;
using TFolder = std::map<std::string, std::string>; // name -> bytes

const std::string Program = CUMULOR_BINARY_DIR "/app/cumulor";

std::string Quote(const fs::path& Path) {
    return "'" + Path.string() + "'";
}

std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

void WriteFile(const fs::path& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

class TTempFolder {
public:
    TTempFolder() {
        std::random_device Random;
        Path = fs::temp_directory_path() / ("cumulor-e2e-" + std::to_string(Random()));
        fs::create_directories(Path / "work");
        fs::create_directories(Path / "stage");
    }
    ~TTempFolder() { fs::remove_all(Path); }
    fs::path Work() const { return Path / "work"; }
    fs::path Path;
};

// A backup holding Script as "vorn_bd.save", written by Info-ZIP zip.
void MakeBackup(const TTempFolder& Temp, const std::string& Name, const std::string& Script) {
    WriteFile(Temp.Path / "stage" / "vorn_bd.save", Script);
    const std::string Command =
        "cd " + Quote(Temp.Path / "stage") + " && zip -q -X " + Quote(Temp.Work() / Name) + " vorn_bd.save";
    ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
}

TFolder Contents(const fs::path& Folder) {
    TFolder Names;
    for (const auto& Entry : fs::directory_iterator(Folder))
        Names[Entry.path().filename().string()] = ReadFile(Entry.path());
    return Names;
}

std::vector<std::string> Names(const TFolder& Folder) {
    std::vector<std::string> N;
    for (const auto& [Name, Bytes] : Folder) N.push_back(Name);
    return N;
}

struct TRun {
    int Exit;
    std::string Out;
    std::string Err;
};

TRun RunProgram(const TTempFolder& Temp, const std::string& Arguments) {
    const fs::path Out = Temp.Path / "out", Err = Temp.Path / "err", Code = Temp.Path / "code";
    const std::string Command =
        Program + " " + Arguments + " >" + Quote(Out) + " 2>" + Quote(Err) + "; echo $? >" + Quote(Code);
    std::system(Command.c_str());
    return {std::stoi(ReadFile(Code)), ReadFile(Out), ReadFile(Err)};
}

TRun RunBatch(const TTempFolder& Temp) {
    return RunProgram(Temp, "--batch " + Quote(Temp.Work()));
}

// A class as the scripts hold it: one row in each class-level table, and per
// pupil one row in each pupil-level table.
struct TClass {
    std::string Tag;
    int Pupils;
};

// The script layout the merge relies on. Rows of every merged table come from
// every class in turn; rows of other tables from the first class only, as a
// merged script keeps the base's rows of those tables.
TLines Layout(const std::vector<TClass>& Classes) {
    TLines L = {"SET SCHEMA PUBLIC"};
    auto Table = [&](const std::string& Name, bool Merged, int PerPupil) {
        L.push_back("CREATE CACHED TABLE " + Name + "(ID INTEGER)");
        for (size_t C = 0; C < (Merged ? Classes.size() : 1); ++C) {
            const TClass& Class = Classes[C];
            const int Rows = PerPupil ? Class.Pupils : 1;
            for (int R = 1; R <= Rows; ++R) {
                const std::string Quote1 = Name == "REPONSES" ? "('" : "(";
                L.push_back("INSERT INTO " + Name + " VALUES" + Quote1 + Class.Tag + "-" + std::to_string(R) +
                            (Name == "ELEVE" ? ",'Zoé'" : "") + (Name == "REPONSES" ? "')" : ")"));
            }
        }
    };
    Table("GROUPEELEVES", true, 0);
    Table("MEF", false, 0);
    Table("CLASSE", true, 0);
    Table("LANGUEVIVANTE", false, 0);
    Table("CLASSE_GROUPEELEVES", true, 0);
    Table("ENSEIGNANT", false, 0);
    Table("PORTEDOCUMENTS", true, 0);
    Table("EVALUATION", false, 0);
    Table("EVALUATION_GROUPEELEVES", true, 0);
    Table("EVALUATION_PORTEDOCUMENTS", false, 0);
    Table("ELEVE", true, 1);
    Table("REPONSES", true, 1);
    Table("ELEVE_GROUPEELEVES", true, 1);
    Table("ECHANTILLON_ELEVE", false, 0);
    return L;
}

std::string Join(const TLines& Lines, const std::string& Eol, bool FinalEol = true) {
    std::string Text;
    for (size_t I = 0; I < Lines.size(); ++I)
        Text += Lines[I] + (I + 1 < Lines.size() || FinalEol ? Eol : "");
    return Text;
}

std::string Finished(int Total, const fs::path& Folder) {
    return "Effectif total : " + std::to_string(Total) +
           "\nLe traitement est terminé. Un fichier 'VORN+.sav' vient d'être créé.\n"
           "Vous pouvez maintenant restaurer ce fichier dans VORN.\nRésultat : " +
           (Folder / "VORN+.sav").string() + "\n";
}

const TClass A{"A", 1}, B{"B", 2}, C{"C", 3};

struct TBackup {
    std::string Name;
    std::string Script;
};

struct TSuccessCase {
    const char* Name;
    std::vector<TBackup> Backups;
    std::vector<std::string> NamesAfter;
    TLines Merged;
    int Total;
};

TEST(BatchRun, MergesBackupsIntoVornPlus) {
    const TSuccessCase Cases[] = {
        {"two backups, CR LF",
         {{"a.sav", Join(Layout({A}), "\r\n")}, {"b.sav", Join(Layout({B}), "\r\n")}},
         {"VORN+.sav", "a.sav", "b.sav"},
         Layout({A, B}),
         3},
        {"three backups, bare LF and no final line end",
         {{"a.sav", Join(Layout({A}), "\n", false)},
          {"b.sav", Join(Layout({B}), "\n")},
          {"c.sav", Join(Layout({C}), "\n", false)}},
         {"VORN+.sav", "a.sav", "b.sav", "c.sav"},
         Layout({A, B, C}),
         6},
        // The total is shown only once a class script has been merged.
        {"a single backup, lone CR line ends",
         {{"a.sav", Join(Layout({C}), "\r")}},
         {"VORN+.sav", "a.sav"},
         Layout({C}),
         0},
        {"an upper-case extension and a backup already named .zip",
         {{"X.SAV", Join(Layout({A}), "\r\n")}, {"y.zip", Join(Layout({B}), "\r\n")}},
         {"VORN+.sav", "X.sav", "y.sav"},
         Layout({A, B}),
         3},
    };
    for (const TSuccessCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTempFolder Temp;
        for (const TBackup& Backup : Case.Backups) MakeBackup(Temp, Backup.Name, Backup.Script);
        const TFolder Before = Contents(Temp.Work());

        const TRun Run = RunBatch(Temp);
        EXPECT_EQ(Run.Exit, 0);
        EXPECT_EQ(Run.Out, Finished(Case.Total, Temp.Work()));
        EXPECT_EQ(Run.Err, "");

        const TFolder After = Contents(Temp.Work());
        EXPECT_EQ(Names(After), Case.NamesAfter);
        for (const TBackup& Backup : Case.Backups) {
            const std::string Renamed = fs::path(Backup.Name).replace_extension(".sav").string();
            EXPECT_EQ(After.count(Renamed) ? After.at(Renamed) : "", Before.at(Backup.Name)) << Renamed;
        }
        const fs::path Output = Temp.Work() / "VORN+.sav";
        EXPECT_EQ(std::system(("unzip -tq " + Quote(Output) + " >/dev/null").c_str()), 0);
        EXPECT_EQ(std::system(("unzip -Z1 " + Quote(Output) + " >" + Quote(Temp.Path / "list")).c_str()), 0);
        EXPECT_EQ(ReadFile(Temp.Path / "list"), "vorn_bd.save\n");
        std::system(("unzip -p " + Quote(Output) + " vorn_bd.save >" + Quote(Temp.Path / "merged")).c_str());
        EXPECT_EQ(ReadFile(Temp.Path / "merged"), Join(Case.Merged, "\r\n"));
    }
}

struct TFailureCase {
    const char* Name;
    std::vector<TBackup> Backups;
    TFolder Extra;
    std::string Error;
    // Names left behind, when the run got as far as changing the folder.
    std::vector<std::string> NamesAfter;
};

TEST(BatchRun, ReportsFailuresInFrenchAndExitsOne) {
    TLines NoMef = Layout({A});
    std::erase(NoMef, "CREATE CACHED TABLE MEF(ID INTEGER)");
    const std::string Base = Join(Layout({A}), "\r\n");
    const TFailureCase Cases[] = {
        {"an empty folder", {}, {}, "Fichier introuvable\n", {}},
        // Nothing is undone after an error in the merge.
        {"a base script without an anchor",
         {{"a.sav", Join(NoMef, "\r\n")}, {"b.sav", Join(Layout({B}), "\r\n")}},
         {},
         "Indice de liste hors limites (" + std::to_string(NoMef.size()) + ")\n",
         {"a.zip", "b.zip", "classe1.sove", "vorn_bd.save"}},
        {"an earlier result in the folder",
         {{"a.sav", Base}, {"VORN+.sav", Base}},
         {},
         "Le dossier contient déjà 'VORN+.sav', le résultat d'un traitement précédent. Déplacez ou supprimez "
         "ce fichier, puis relancez le traitement.\n",
         {}},
        {"an earlier output archive in the folder",
         {{"a.sav", Base}, {"vorn+.ZIP", Base}},
         {},
         "Le dossier contient déjà 'vorn+.ZIP', le résultat d'un traitement précédent. Déplacez ou supprimez "
         "ce fichier, puis relancez le traitement.\n",
         {}},
        {"leftovers of an interrupted run",
         {{"a.sav", Base}, {"b.sav", Base}},
         {{"classe1.sove", "stale"}, {"vorn_bd.sive", "parked"}},
         "Le dossier contient des fichiers laissés par un traitement interrompu : vorn_bd.sive, "
         "classe1.sove. "
         "Déplacez ou supprimez ces fichiers, puis relancez le traitement.\n",
         {}},
    };
    for (const TFailureCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTempFolder Temp;
        for (const TBackup& Backup : Case.Backups) MakeBackup(Temp, Backup.Name, Backup.Script);
        for (const auto& [Name, Bytes] : Case.Extra) WriteFile(Temp.Work() / Name, Bytes);
        const TFolder Before = Contents(Temp.Work());

        const TRun Run = RunBatch(Temp);
        EXPECT_EQ(Run.Exit, 1);
        EXPECT_EQ(Run.Out, "");
        EXPECT_EQ(Run.Err, Case.Error);
        if (Case.NamesAfter.empty())
            EXPECT_EQ(Contents(Temp.Work()), Before);
        else
            EXPECT_EQ(Names(Contents(Temp.Work())), Case.NamesAfter);
    }
}

TEST(CommandLine, DemoMergesTheSampleBackupsInANewFolder) {
    TTempFolder Temp;
    const TRun Run = RunProgram(Temp, "--demo");
    ASSERT_EQ(Run.Exit, 0) << Run.Err;
    const std::string Marker = "Résultat : ";
    const size_t At = Run.Out.find(Marker);
    ASSERT_NE(At, std::string::npos) << Run.Out;
    const fs::path Output = Run.Out.substr(At + Marker.size(), Run.Out.find('\n', At) - At - Marker.size());
    EXPECT_EQ(Output.filename(), "VORN+.sav");
    EXPECT_EQ(std::system(("unzip -tq " + Quote(Output) + " >/dev/null").c_str()), 0);
    EXPECT_NE(Run.Out.find("Effectif total : "), std::string::npos);
    fs::remove_all(Output.parent_path());
}

} // namespace

// Helpers shared by the whole-program tests: the run's folder, backups made
// with Info-ZIP zip, snapshots of a folder, and runs of the real program.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
using TLines = std::vector<std::string>;
// Name -> bytes for regular files, a marker for anything else, so that a
// snapshot never opens a FIFO or follows a link.
using TFolder = std::map<std::string, std::string>;

inline const std::string Program = CUMULOR_BINARY_DIR "/app/cumulor";

inline std::string Quote(const fs::path& Path) {
    return "'" + Path.string() + "'";
}

inline std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

inline void WriteFile(const fs::path& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// A run's folder: the backups in work/, beside the files the test keeps.
class TRunFolder : public TTempFolder {
public:
    TRunFolder() { fs::create_directories(Work()); }
    fs::path Work() const { return Path() / "work"; }
};

// A zip at Target holding Members (stored name -> bytes), written by Info-ZIP
// zip with Options ("-0" stored, "-P secret" encrypted, ...).
inline void MakeZip(const TRunFolder& Temp, const fs::path& Target,
                    const std::vector<std::pair<std::string, std::string>>& Members,
                    const std::string& Options = "") {
    const fs::path Stage = Temp.Path() / "stage";
    fs::remove_all(Stage);
    fs::create_directories(Stage);
    std::string Names;
    for (const auto& [Name, Bytes] : Members) {
        WriteFile(Stage / Name, Bytes);
        Names += " " + Quote(Name);
    }
    const std::string Command =
        "cd " + Quote(Stage) + " && zip -q -X " + Options + " " + Quote(Target) + Names + " >/dev/null";
    ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
}

// A backup holding Script as "vorn_bd.save".
inline void MakeBackup(const TRunFolder& Temp, const std::string& Name, const std::string& Script,
                       const std::string& Options = "") {
    MakeZip(Temp, Temp.Work() / Name, {{"vorn_bd.save", Script}}, Options);
}

inline TFolder Contents(const fs::path& Folder) {
    TFolder Names;
    for (const auto& Entry : fs::directory_iterator(Folder)) {
        const std::string Name = Entry.path().filename().string();
        if (Entry.is_symlink())
            Names[Name] = "<link " + fs::read_symlink(Entry.path()).string() + ">";
        else if (Entry.is_regular_file())
            Names[Name] = ReadFile(Entry.path());
        else if (Entry.is_directory())
            Names[Name] = "<folder>";
        else
            Names[Name] = "<other>";
    }
    return Names;
}

inline std::vector<std::string> Names(const TFolder& Folder) {
    std::vector<std::string> N;
    for (const auto& [Name, Bytes] : Folder) N.push_back(Name);
    return N;
}

struct TRun {
    int Exit;
    std::string Out;
    std::string Err;
};

// Runs Command (a shell command line) with its outputs caught in Temp.
inline TRun RunCommand(const TRunFolder& Temp, const std::string& Command, const std::string& Tag = "") {
    const fs::path Out = Temp.Path() / ("out" + Tag), Err = Temp.Path() / ("err" + Tag),
                   Code = Temp.Path() / ("code" + Tag);
    const std::string Line = Command + " >" + Quote(Out) + " 2>" + Quote(Err) + "; echo $? >" + Quote(Code);
    std::system(Line.c_str());
    return {std::stoi(ReadFile(Code)), ReadFile(Out), ReadFile(Err)};
}

inline TRun RunProgram(const TRunFolder& Temp, const std::string& Arguments) {
    return RunCommand(Temp, Program + " " + Arguments);
}

inline TRun RunBatch(const TRunFolder& Temp) {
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
inline TLines Layout(const std::vector<TClass>& Classes) {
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

inline std::string Join(const TLines& Lines, const std::string& Eol, bool FinalEol = true) {
    std::string Text;
    for (size_t I = 0; I < Lines.size(); ++I)
        Text += Lines[I] + (I + 1 < Lines.size() || FinalEol ? Eol : "");
    return Text;
}

// What a successful --batch run in Folder prints.
inline std::string Finished(int Total, const fs::path& Folder) {
    return "Effectif total : " + std::to_string(Total) +
           "\nLe traitement est terminé. Un fichier 'VORN+.sav' vient d'être créé.\n"
           "Vous pouvez maintenant restaurer ce fichier dans VORN.\nRésultat : " +
           (Folder / "VORN+.sav").string() + "\n";
}

// What VORN would restore from an output archive: its member list and the
// bytes of its script, or the reason it is not a sound archive.
inline std::string OutputContent(const TRunFolder& Temp, const fs::path& Output) {
    if (std::system(("unzip -tq " + Quote(Output) + " >/dev/null 2>&1").c_str()) != 0) return "<unsound>";
    std::system(("unzip -Z1 " + Quote(Output) + " >" + Quote(Temp.Path() / "list")).c_str());
    std::system(("unzip -p " + Quote(Output) + " vorn_bd.save >" + Quote(Temp.Path() / "merged")).c_str());
    return ReadFile(Temp.Path() / "list") + "--\n" + ReadFile(Temp.Path() / "merged");
}

// Whether a test may mount a small tmpfs in a new user and mount namespace
// (unshare -rm), which needs no rights on the host when it allows them.
inline bool CanUseMountNamespace() {
    return std::system("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs /tmp' >/dev/null 2>&1") == 0;
}

} // namespace e2e

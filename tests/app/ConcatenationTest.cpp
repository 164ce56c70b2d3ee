// The merge's file work against the procedure done literally on files: the
// base loaded into a string list, every class script read again by the script
// reader for each pass, the anchor searched from index 1 with Get, Insert, and
// the list written back line by line. Random scripts mix every line end, byte
// 26 in class scripts and NUL in the base.
#include "app/run/Concatenation.h"
#include "app/run/ScriptMerge.h"
#include "platform/Exceptions.h"
#include "platform/HostPaths.h"
#include "platform/StringList.h"
#include "platform/TextFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Keeps only the total texts. Progress and the other calls are dropped, so they take no part in
// the comparison of the two merges.
class TSpyView : public TRunView {
public:
    void SetTotalText(const std::string& Text) override { Totals.push_back(Text); }
    void ShowProgress(const std::string&, int) override {}
    void ShowFinished() override {}
    void DisableButton() override {}
    void SetBusy(bool) override {}
    std::vector<std::string> Totals;
};

// The base stays in memory until every class is merged, so an exception on the way leaves the file
// as it was.
void LiteralConcatenation(TRunState& State, TRunView& View) {
    TStringList Base;
    Base.LoadFromFile(State.ScriptFolder + "vorn_bd.save");
    TTextFileReader ScriptReader;
    for (int32_t N = 1; N <= State.ClassCount; ++N) {
        const std::string Name = State.ScriptFolder + "classe" + std::to_string(N) + ".sove";
        auto Count = [&](std::string_view Prefix) {
            ScriptReader.Reset(Name);
            int32_t Found = 0;
            while (!ScriptReader.Eof()) Found += HasPrefix(ScriptReader.ReadLine(), Prefix);
            return Found;
        };
        const int32_t P = Count(PupilRowPrefix);
        // The total is raised and shown before any line is inserted, so a class whose merge then
        // fails is already counted in the outcome.
        State.PupilTotal += P;
        View.SetTotalText("Effectif total : " + std::to_string(State.PupilTotal));
        const int32_t C = Count(ClassRowPrefix);
        for (const TInsertPass& Pass : InsertPasses) {
            // X is the number of lines taken for each matching row, the row itself included; 0 and
            // 1 both mean the row alone.
            const int32_t X = Pass.Extra == TExtraLines::ClassRowsLessOne ? C
                              : Pass.Extra == TExtraLines::PupilsLessOne  ? P
                                                                          : 0;
            auto InsertAtAnchor = [&](const std::string& Line) {
                int32_t I = 1;
                while (!HasPrefix(Base.Get(I), Pass.AnchorPrefix)) ++I;
                Base.Insert(I, Line);
            };
            ScriptReader.Reset(Name);
            while (!ScriptReader.Eof()) {
                const std::string Row = ScriptReader.ReadLine();
                if (!HasPrefix(Row, Pass.RowPrefix)) continue;
                InsertAtAnchor(Row);
                // The X - 1 lines after the row are inserted whatever they begin with. They are
                // used up here, so the search for the next row resumes after them.
                for (int32_t K = 1; K < X; ++K) InsertAtAnchor(ScriptReader.ReadLine());
            }
        }
        ScriptReader.Close();
    }
    TTextFileWriter Writer;
    Writer.Rewrite(State.ScriptFolder + "vorn_bd.save");
    for (int32_t I = 0; I < Base.Count(); ++I) Writer.WriteLine(Base.Get(I));
    Writer.Close();
}

std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

void WriteFile(const fs::path& Path, const std::string& Bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a merge opens the file.
    std::ofstream(Path, std::ios::binary) << Bytes;
}

struct TOutcome {
    std::string Base;
    int32_t Total;
    std::vector<std::string> Totals;
    std::optional<std::string> Error;
};

// Runs Merge in Folder over the given files and gathers what it left.
template <typename TMerge>
TOutcome RunIn(const fs::path& Folder, const std::string& Base, const std::vector<std::string>& Classes,
               TMerge Merge) {
    fs::create_directories(Folder);
    WriteFile(Folder / "vorn_bd.save", Base);
    for (size_t N = 0; N < Classes.size(); ++N)
        WriteFile(Folder / ("classe" + std::to_string(N + 1) + ".sove"), Classes[N]);
    TRunState State;
    // The trailing separator is required, because file names are appended to the folder as they
    // are.
    State.ScriptFolder = *InternalPath(Folder.string()) + "\\";
    State.ClassCount = static_cast<int32_t>(Classes.size());
    // A start other than 0 shows whether the merge adds to the total it was given or starts its
    // own.
    State.PupilTotal = 7;
    TSpyView View;
    std::optional<std::string> Error;
    try {
        Merge(State, View);
    } catch (const Exception& E) {
        Error = E.Message();
    }
    TOutcome Outcome{ReadFile(Folder / "vorn_bd.save"), State.PupilTotal, View.Totals, Error};
    // Clears the class scripts, or a later round with fewer classes would start with old ones in
    // its folder.
    fs::remove_all(Folder);
    return Outcome;
}

class ConcatenationTest : public ::testing::Test {
protected:
    // Declared before Root, which is initialised from it.
    const TTempFolder Temp;
    const fs::path Root = Temp.Path();
};

std::string RandomLine(std::mt19937& Rng) {
    static const std::vector<std::string> Stems = [] {
        std::vector<std::string> S = {"", "-- note", "CREATE CACHED TABLE EVALUATION_GROUPEELEVES"};
        for (const TInsertPass& Pass : InsertPasses) {
            S.emplace_back(Pass.RowPrefix);
            S.emplace_back(Pass.AnchorPrefix);
        }
        return S;
    }();
    std::string Line = Stems[Rng() % Stems.size()];
    // Cuts a third of the lines to between 0 and 99 % of their length, which gives beginnings that
    // just miss a prefix.
    if (Rng() % 3 == 0) Line.resize(Line.size() * (Rng() % 100) / 100);
    if (Rng() % 2 == 0) Line += "(" + std::to_string(Rng() % 100) + ",'é')";
    return Line;
}

std::string RandomScript(std::mt19937& Rng, size_t MaxLines, bool Anchors, char Stop) {
    static const char* const Ends[] = {"\r\n", "\n", "\r"};
    std::vector<std::string> Lines(Rng() % (MaxLines + 1));
    for (auto& L : Lines) L = RandomLine(Rng);
    // Anchors go in at index 1 or later when there are lines, since the search skips index 0. Only
    // an empty script gets its first anchor at 0.
    if (Anchors)
        for (const TInsertPass& Pass : InsertPasses)
            Lines.insert(Lines.begin() +
                             static_cast<std::ptrdiff_t>(Lines.empty() ? 0 : 1 + Rng() % Lines.size()),
                         std::string(Pass.AnchorPrefix) + "(X)");
    std::string Text;
    // Only the last line can go without a line end, one time in eight.
    for (const auto& L : Lines) Text += L + (Rng() % 8 == 0 && &L == &Lines.back() ? "" : Ends[Rng() % 3]);
    if (Rng() % 10 == 0) Text.insert(Rng() % (Text.size() + 1), 1, Stop);
    return Text;
}

TEST_F(ConcatenationTest, MatchesTheLiteralMergeOnFiles) {
    // The fixed seed gives the same scripts on every run, so a round that differs can be repeated.
    std::mt19937 Rng(1512);
    int Failures = 0;
    for (int Round = 0; Round < 150 && Failures < 3; ++Round) {
        // One base in five gets no anchors added, so merges that may not find one are compared
        // too.
        const std::string Base = RandomScript(Rng, 25, Rng() % 5 != 0, '\0');
        std::vector<std::string> Classes(Rng() % 4);
        for (auto& C : Classes) C = RandomScript(Rng, 30, false, '\x1a');
        const TOutcome Literal = RunIn(Root / "literal", Base, Classes, LiteralConcatenation);
        const TOutcome Linked = RunIn(Root / "linked", Base, Classes, Concatenation);
        if (Linked.Base != Literal.Base || Linked.Total != Literal.Total || Linked.Totals != Literal.Totals ||
            Linked.Error != Literal.Error) {
            ADD_FAILURE() << "round " << Round << " differs";
            ++Failures;
        }
    }
}

TEST_F(ConcatenationTest, MissingClassScriptStopsWithTheBaseUntouched) {
    const std::string Base = "SET SCHEMA PUBLIC\nCREATE CACHED TABLE REPONSES\n";
    const TOutcome Outcome = RunIn(Root / "w", Base, {}, [](TRunState& State, TRunView& View) {
        // RunIn sets the count to 0 for an empty list of classes; raising it to 1 makes the merge
        // look for a classe1.sove that does not exist.
        State.ClassCount = 1;
        Concatenation(State, View);
    });
    EXPECT_EQ(Outcome.Error, "Fichier introuvable");
    EXPECT_EQ(Outcome.Base, Base);
    EXPECT_TRUE(Outcome.Totals.empty());
}

TEST_F(ConcatenationTest, ShowsTheRunningTotalAfterEachClass) {
    const std::string Base = "SET SCHEMA PUBLIC\r\nCREATE CACHED TABLE REPONSES\r\n";
    const TOutcome Outcome =
        RunIn(Root / "w", Base,
              {"INSERT INTO ELEVE VALUES(1)\n", "INSERT INTO ELEVE VALUES(2)\nINSERT INTO ELEVE VALUES(3)\n"},
              Concatenation);
    EXPECT_EQ(Outcome.Error, std::nullopt);
    // The total starts at 7 in RunIn: one pupil makes 8, two more make 10.
    EXPECT_EQ(Outcome.Totals, (std::vector<std::string>{"Effectif total : 8", "Effectif total : 10"}));
    EXPECT_EQ(Outcome.Total, 10);
    // All rows land above the REPONSES line in class order, and their "\n" ends come out as
    // "\r\n".
    EXPECT_EQ(Outcome.Base,
              "SET SCHEMA PUBLIC\r\nINSERT INTO ELEVE VALUES(1)\r\nINSERT INTO ELEVE VALUES(2)\r\n"
              "INSERT INTO ELEVE VALUES(3)\r\nCREATE CACHED TABLE REPONSES\r\n");
}

} // namespace

// The script merge alone, in memory: forty class scripts into a base script of
// 100 000 lines, and the same merge done literally (a search from index 1 and
// a shift of the whole list per inserted line) on a few classes for scale.
#include "app/run/ScriptMerge.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

// Table order of each generated script. Script writes one CREATE line per entry, followed by that
// table's rows.
const char* const Tables[] = {"GROUPEELEVES",
                              "MEF",
                              "CLASSE",
                              "LANGUEVIVANTE",
                              "CLASSE_GROUPEELEVES",
                              "ENSEIGNANT",
                              "PORTEDOCUMENTS",
                              "EVALUATION",
                              "EVALUATION_GROUPEELEVES",
                              "EVALUATION_PORTEDOCUMENTS",
                              "ELEVE",
                              "REPONSES",
                              "ELEVE_GROUPEELEVES",
                              "ECHANTILLON_ELEVE"};

// A script whose tables hold Rows(table) rows each; REPONSES rows carry the answers.
TLines Script(int Class, int Pupils, int Answers, int Filler) {
    TLines L = {"SET SCHEMA PUBLIC"};
    for (const std::string Table : Tables) {
        L.push_back("CREATE CACHED TABLE " + Table + "(ID INTEGER,DATA VARCHAR(100))");
        int Rows = Table == "ELEVE" || Table == "ELEVE_GROUPEELEVES" ? Pupils
                   : Table == "REPONSES"                             ? Answers
                   : Table == "MEF"                                  ? Filler
                                                                     : 1;
        const std::string Quote = Table == "REPONSES" ? "'" : "";
        // Ids start at Class * 100000, so row 7 of class 3 is 300007. They stay distinct between
        // scripts as long as a table has at most 100000 rows, which the base's 99315 MEF rows
        // respect.
        for (int R = 0; R < Rows; ++R)
            L.push_back("INSERT INTO " + Table + " VALUES(" + Quote + std::to_string(Class * 100000 + R) +
                        Quote + ",'0120021012201021001200120102012001201020120012012001020120120')");
    }
    return L;
}

const TLines& Base() {
    // 685 lines of tables, the rest MEF rows ahead of every anchor but the first.
    static const TLines B = Script(0, 30, 600, 100000 - 685);
    return B;
}

const std::vector<TLines>& Classes() {
    static const std::vector<TLines> C = [] {
        std::vector<TLines> All;
        // Numbering starts at 1 because class 0 is the base. With no filler, each class script has
        // 685 lines.
        for (int I = 1; I <= 40; ++I) All.push_back(Script(I, 30, 600, 0));
        return All;
    }();
    return C;
}

// BaseLines is taken by value, so each pass works on a fresh copy of the base. LiteralMerge does
// the same, so the copy weighs on both timings. Count must not exceed Scripts.size(), as the
// indexing is unchecked.
void Merge(TLines BaseLines, const std::vector<TLines>& Scripts, size_t Count) {
    TScriptMerger Merger(std::move(BaseLines));
    for (size_t I = 0; I < Count; ++I)
        Merger.MergeClass(Scripts[I], CountPrefix(Scripts[I], ClassRowPrefix),
                          CountPrefix(Scripts[I], PupilRowPrefix));
    benchmark::DoNotOptimize(std::move(Merger).TakeLines());
}

// Follows the same InsertPasses table as a plain nested loop. Each inserted line costs a search
// from the top plus a shift of the tail, so the time grows with base length times inserted lines.
void LiteralMerge(TLines BaseLines, const std::vector<TLines>& Scripts, size_t Count) {
    for (size_t I = 0; I < Count; ++I) {
        const TLines& Class = Scripts[I];
        const int32_t P = CountPrefix(Class, PupilRowPrefix), C = CountPrefix(Class, ClassRowPrefix);
        for (const TInsertPass& Pass : InsertPasses) {
            // X is the size of a group, counting the matching row itself. With 30 pupils, a
            // PupilsLessOne pass inserts the match and the 29 lines after it; X of 0 or 1 inserts
            // the match alone.
            const int32_t X = Pass.Extra == TExtraLines::ClassRowsLessOne ? C
                              : Pass.Extra == TExtraLines::PupilsLessOne  ? P
                                                                          : 0;
            auto Insert = [&](const std::string& Line) {
                // Index 0 is never examined. If no line has the anchor prefix, at() throws
                // std::out_of_range.
                size_t At = 1;
                while (!HasPrefix(BaseLines.at(At), Pass.AnchorPrefix)) ++At;
                // Inserting in front of the anchor pushes it down by one, so successive lines keep
                // their order as long as they do not match the anchor prefix themselves.
                BaseLines.insert(BaseLines.begin() + static_cast<std::ptrdiff_t>(At), Line);
            };
            for (size_t Pos = 0; Pos < Class.size();) {
                const std::string& Row = Class[Pos++];
                if (!HasPrefix(Row, Pass.RowPrefix)) continue;
                Insert(Row);
                // The following lines are taken without a prefix check, and Pos moves past them so
                // they are not scanned again in this pass. When the script runs out, empty lines
                // make up the group.
                for (int32_t K = 1; K < X; ++K) Insert(Pos < Class.size() ? Class[Pos++] : std::string());
            }
        }
    }
    benchmark::DoNotOptimize(BaseLines);
}

void BM_Merge(benchmark::State& State) {
    const auto Count = static_cast<size_t>(State.range(0));
    for (auto _ : State) Merge(Base(), Classes(), Count);
    // Items are classes, so the rate reads as classes merged per second.
    State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Count));
    State.SetLabel("classes into a 100000-line base");
}

void BM_LiteralMerge(benchmark::State& State) {
    const auto Count = static_cast<size_t>(State.range(0));
    for (auto _ : State) LiteralMerge(Base(), Classes(), Count);
    State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Count));
    State.SetLabel("classes into a 100000-line base");
}

// 40 is the number of scripts Classes() builds and thus the largest valid argument. The run with 2
// is the one to set against BM_LiteralMerge.
BENCHMARK(BM_Merge)->Arg(2)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralMerge)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The linked merger against a literal rendering of the merge (search the
// anchor from index 1 for every line, insert into a flat list), on hand-made
// cases that pin the procedure down and on many random scripts.
#include "app/run/ScriptMerge.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

// The procedure exactly as written: a flat list, a search from index 1 per line.
struct TLiteralResult {
    // Left empty when the merge fails, in both renderings, so two failed merges compare equal on
    // their lines and differ only by their error text.
    TLines Lines;
    std::optional<std::string> Error;
};

// Base is a copy that grows in place. The first anchor that cannot be found ends the whole merge,
// and the lines inserted until then are dropped.
TLiteralResult LiteralMerge(TLines Base, const std::vector<TLines>& Classes) {
    // Reads Base by reference, so the bound follows each insertion. A search that runs off the end
    // throws with an index equal to the current count, which is the number the linked merger must
    // report as well.
    auto Get = [&](size_t I) -> const std::string& {
        if (I >= Base.size()) throw EListError("Indice de liste hors limites (" + std::to_string(I) + ")");
        return Base[I];
    };
    try {
        for (const TLines& Class : Classes) {
            // Both counts cover the whole class and are taken before any pass, so they are the
            // same for all its rows and passes.
            const int32_t P = CountPrefix(Class, PupilRowPrefix);
            const int32_t C = CountPrefix(Class, ClassRowPrefix);
            for (const TInsertPass& Pass : InsertPasses) {
                // X counts the row itself, since the loop below starts at 1: X of 3 brings two
                // more lines, while 0 and 1 bring none.
                const int32_t X = Pass.Extra == TExtraLines::ClassRowsLessOne ? C
                                  : Pass.Extra == TExtraLines::PupilsLessOne  ? P
                                                                              : 0;
                // Each pass reads the class again from its first line, and searches a base that
                // already holds what earlier passes inserted.
                size_t Pos = 0;
                // Past the end it returns an empty string and leaves Pos alone, so a row near the
                // end of a class can bring empty lines.
                auto ReadLn = [&]() { return Pos < Class.size() ? Class[Pos++] : std::string(); };
                // Inserting before the anchor pushes it down by one, so successive lines keep
                // their order. The search restarts for each line, because a line just inserted may
                // itself begin with the anchor prefix and then receives the next ones before it.
                auto InsertAtAnchor = [&](const std::string& Line) {
                    size_t I = 1;
                    while (!HasPrefix(Get(I), Pass.AnchorPrefix)) ++I;
                    Base.insert(Base.begin() + static_cast<std::ptrdiff_t>(I), Line);
                };
                while (Pos < Class.size()) {
                    const std::string Row = ReadLn();
                    if (!HasPrefix(Row, Pass.RowPrefix)) continue;
                    InsertAtAnchor(Row);
                    // The extra lines are taken unread. With two pupil rows and "junk" between
                    // them, X is 2: the first row takes "junk", the second an empty line. A
                    // matching row taken as an extra is not treated as a row again in this pass.
                    for (int32_t K = 1; K < X; ++K) InsertAtAnchor(ReadLn());
                }
            }
        }
    } catch (const EListError& E) {
        return {{}, E.Message()};
    }
    return {Base, std::nullopt};
}

// Gives the linked merger the same input and returns the same form of result. The class row count
// goes before the pupil count, and the lines are taken once, after the last class, from a merger
// that is given up.
TLiteralResult LinkedMerge(TLines Base, const std::vector<TLines>& Classes) {
    TScriptMerger Merger(std::move(Base));
    try {
        for (const TLines& Class : Classes)
            Merger.MergeClass(Class, CountPrefix(Class, ClassRowPrefix), CountPrefix(Class, PupilRowPrefix));
    } catch (const EListError& E) {
        return {{}, E.Message()};
    }
    return {std::move(Merger).TakeLines(), std::nullopt};
}

// Eighteen lines, indexes 0 to 17. The error cases depend on this count, so adding or removing a
// line changes the index they expect.
const TLines Skeleton = {
    "SET SCHEMA PUBLIC",
    "CREATE CACHED TABLE GROUPEELEVES(ID INTEGER)",
    "INSERT INTO GROUPEELEVES VALUES(1)",
    "CREATE CACHED TABLE MEF(ID INTEGER)",
    "CREATE CACHED TABLE CLASSE(ID INTEGER)",
    "INSERT INTO CLASSE VALUES(1,'6A')",
    "CREATE CACHED TABLE LANGUEVIVANTE(ID INTEGER)",
    "CREATE CACHED TABLE CLASSE_GROUPEELEVES(ID INTEGER)",
    "CREATE CACHED TABLE ENSEIGNANT(ID INTEGER)",
    "CREATE CACHED TABLE PORTEDOCUMENTS(ID INTEGER)",
    "CREATE CACHED TABLE EVALUATION(ID INTEGER)",
    "CREATE CACHED TABLE EVALUATION_GROUPEELEVES(ID INTEGER)",
    "CREATE CACHED TABLE EVALUATION_PORTEDOCUMENTS(ID INTEGER)",
    "CREATE CACHED TABLE ELEVE(ID INTEGER)",
    "INSERT INTO ELEVE VALUES(1,'Base')",
    "CREATE CACHED TABLE REPONSES(ID INTEGER)",
    "CREATE CACHED TABLE ELEVE_GROUPEELEVES(ID INTEGER)",
    "CREATE CACHED TABLE ECHANTILLON_ELEVE(ID INTEGER)",
};

// Works on its own copy, so Skeleton stays whole for the other cases. Longer names that begin with
// Prefix are removed too.
TLines Without(TLines Lines, std::string_view Prefix) {
    std::erase_if(Lines, [&](const std::string& L) { return HasPrefix(L, Prefix); });
    return Lines;
}

struct TCase {
    const char* Name;
    TLines Base;
    std::vector<TLines> Classes;
    // Lines expected directly before Anchor, in order, or the error text.
    std::string Anchor;
    // Compared as one unbroken run ending just before the anchor, so a stray line in between fails
    // the case.
    TLines ExpectedBefore;
    // Empty when the merge must succeed; otherwise the anchor and the lines before it are not
    // looked at.
    std::string ExpectedError;
};

TEST(ScriptMerge, HandMadeCases) {
    const TCase Cases[] = {
        {"rows of each class follow the base's own, class by class",
         Skeleton,
         {{"INSERT INTO ELEVE VALUES(2,'A')"}, {"INSERT INTO ELEVE VALUES(3,'B')"}},
         "CREATE CACHED TABLE REPONSES",
         {"INSERT INTO ELEVE VALUES(1,'Base')", "INSERT INTO ELEVE VALUES(2,'A')",
          "INSERT INTO ELEVE VALUES(3,'B')"},
         ""},
        {"a pupil row brings P-1 lines whatever they are, empty past the end",
         Skeleton,
         {{"INSERT INTO ELEVE VALUES(2)", "junk", "INSERT INTO ELEVE VALUES(3)"}},
         "CREATE CACHED TABLE REPONSES",
         {"INSERT INTO ELEVE VALUES(1,'Base')", "INSERT INTO ELEVE VALUES(2)", "junk",
          "INSERT INTO ELEVE VALUES(3)", ""},
         ""},
        {"an extra line that begins with the anchor prefix becomes the anchor",
         Skeleton,
         {{"INSERT INTO ELEVE VALUES(2)", "CREATE CACHED TABLE REPONSES_X", "INSERT INTO ELEVE VALUES(3)",
           "tail"}},
         "CREATE CACHED TABLE REPONSES(",
         {"INSERT INTO ELEVE VALUES(1,'Base')", "INSERT INTO ELEVE VALUES(2)", "INSERT INTO ELEVE VALUES(3)",
          "tail", "CREATE CACHED TABLE REPONSES_X"},
         ""},
        {"the first line meeting a prefix wins, longer table names included",
         Skeleton,
         {{"INSERT INTO CLASSE VALUES(2)", "INSERT INTO CLASSE VALUES(3)",
           "INSERT INTO PORTEDOCUMENTS VALUES(9)", "next"}},
         "CREATE CACHED TABLE EVALUATION(",
         {"CREATE CACHED TABLE PORTEDOCUMENTS(ID INTEGER)", "INSERT INTO PORTEDOCUMENTS VALUES(9)", "next"},
         ""},
        {"index 0 is never an anchor",
         [] {
             // Removing the real MEF anchor leaves 17 lines, and the copy put at index 0 is out of
             // the search's reach. The added "x" makes 18, so the search fails at index 18.
             TLines B = Without(Skeleton, "CREATE CACHED TABLE MEF");
             B[0] = "CREATE CACHED TABLE MEF(ID INTEGER)";
             B.push_back("x");
             return B;
         }(),
         {{"INSERT INTO GROUPEELEVES VALUES(2)"}},
         "",
         {},
         "Indice de liste hors limites (18)"},
        {"a missing anchor names the count at that moment",
         Without(Skeleton, "CREATE CACHED TABLE REPONSES"),
         {{"INSERT INTO CLASSE VALUES(2)", "INSERT INTO ELEVE VALUES(2)"}},
         "",
         {},
         "Indice de liste hors limites (18)"},
        {"an empty base list refuses index 1",
         {},
         {{"INSERT INTO ELEVE VALUES(2)"}},
         "",
         {},
         "Indice de liste hors limites (1)"},
        {"a class without rows of a table never needs its anchor",
         Without(Skeleton, "CREATE CACHED TABLE MEF"),
         {{"INSERT INTO ELEVE VALUES(2)"}},
         "CREATE CACHED TABLE REPONSES",
         {"INSERT INTO ELEVE VALUES(1,'Base')", "INSERT INTO ELEVE VALUES(2)"},
         ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TLiteralResult Literal = LiteralMerge(Case.Base, Case.Classes);
        const TLiteralResult Linked = LinkedMerge(Case.Base, Case.Classes);
        EXPECT_EQ(Linked.Lines, Literal.Lines);
        EXPECT_EQ(Linked.Error, Literal.Error);
        // The comparison with the literal merge comes first, so it covers failing cases too. There
        // are no lines to examine after an error.
        if (!Case.ExpectedError.empty()) {
            EXPECT_EQ(Linked.Error.value_or(""), Case.ExpectedError);
            continue;
        }
        ASSERT_FALSE(Linked.Error) << *Linked.Error;
        const TLines& Out = Linked.Lines;
        size_t At = 0;
        while (At < Out.size() && !HasPrefix(Out[At], Case.Anchor)) ++At;
        // Guards the subtraction below, which is unsigned and would wrap if fewer lines than
        // expected stood before the anchor.
        ASSERT_GE(At, Case.ExpectedBefore.size());
        const TLines Before(Out.begin() + static_cast<std::ptrdiff_t>(At - Case.ExpectedBefore.size()),
                            Out.begin() + static_cast<std::ptrdiff_t>(At));
        EXPECT_EQ(Before, Case.ExpectedBefore);
    }
}

// Lines drawn from the prefixes the merge looks at, cut short or extended, so
// that rows, anchors, near misses and lines meeting several prefixes all occur.
std::string RandomLine(std::mt19937& Rng) {
    // Built once, from the same passes the merge uses, so a changed prefix reaches the random
    // lines by itself.
    static const std::vector<std::string> Stems = [] {
        std::vector<std::string> S;
        for (const TInsertPass& Pass : InsertPasses) {
            S.emplace_back(Pass.RowPrefix);
            S.emplace_back(Pass.AnchorPrefix);
        }
        S.insert(S.end(), {"CREATE CACHED TABLE EVALUATION_GROUPEELEVES", "CREATE CACHED TABLE ELEVE",
                           "INSERT INTO REPONSES VALUES(", "INSERT INTO MEF VALUES", "", "-- comment"});
        return S;
    }();
    std::string Line = Stems[Rng() % Stems.size()];
    // About half of the lines stay whole, since 2 and 3 both fall to the default.
    switch (Rng() % 4) {
    case 0:
        // Keeps 0 to 99 percent of the length, so a stem that is not empty always loses something:
        // 20 characters with a draw of 50 leave 10.
        Line.resize(Line.size() * (Rng() % 100) / 100);
        break;
    case 1:
        Line += "(" + std::to_string(Rng() % 1000) + ")";
        break;
    default:
        break;
    }
    return Line;
}

TLines RandomLines(std::mt19937& Rng, size_t Max) {
    // The added one makes Max itself possible; no lines at all is possible too.
    TLines Lines(Rng() % (Max + 1));
    for (auto& L : Lines) L = RandomLine(Rng);
    return Lines;
}

TEST(ScriptMerge, MatchesLiteralMergeOnRandomScripts) {
    // The fixed seed and the plain remainders give the same scripts on each run, so a round
    // reported as different can be found again by its number.
    std::mt19937 Rng(20261215);
    int Failures = 0;
    for (int Round = 0; Round < 3000; ++Round) {
        // May be empty. The first anchor added to an empty base lands at index 0, where the search
        // does not look; the others go to index 1 or later.
        TLines Base = RandomLines(Rng, 30);
        // Most bases carry every anchor, so that merges run deep before any error.
        if (Rng() % 4 != 0)
            for (const TInsertPass& Pass : InsertPasses)
                Base.insert(Base.begin() +
                                static_cast<std::ptrdiff_t>(Base.empty() ? 0 : 1 + Rng() % Base.size()),
                            std::string(Pass.AnchorPrefix) + "(X)");
        // Up to three classes. With none, the merger must give the base back unchanged.
        std::vector<TLines> Classes(Rng() % 4);
        for (auto& C : Classes) C = RandomLines(Rng, 40);
        const TLiteralResult Literal = LiteralMerge(Base, Classes);
        const TLiteralResult Linked = LinkedMerge(Base, Classes);
        // Reports the round alone instead of printing both lists, and gives up at the third
        // difference.
        if (Linked.Lines != Literal.Lines || Linked.Error != Literal.Error) {
            ADD_FAILURE() << "round " << Round << " differs";
            if (++Failures == 3) return;
        }
    }
}

} // namespace

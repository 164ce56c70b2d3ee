// The merge of class scripts into the base script, in memory.
//
// Every inserted line lands directly before the first line, from index 1 on,
// that begins with its pass's anchor prefix. Searching for that line afresh
// for every insert, and shifting a flat list open, would make the merge
// quadratic; instead the base script is a doubly linked list of lines and the
// merger remembers, for each anchor prefix, the node that a fresh search would
// find. Only an inserted line can change that answer: it takes over an anchor
// when it begins with the anchor's prefix and lands before the node holding it.
// Inserted lines always land directly before an anchor node, so comparing
// positions only ever compares anchor nodes; the merger keeps those (at most
// one per prefix) in list order for that. Each insert costs O(anchors).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when Line's first bytes equal Prefix, byte for byte.
inline bool HasPrefix(std::string_view Line, std::string_view Prefix) {
    return Line.size() >= Prefix.size() && Line.substr(0, Prefix.size()) == Prefix;
}

// Number of lines that begin with Prefix.
int32_t CountPrefix(const std::vector<std::string>& Lines, std::string_view Prefix);

// How many lines after each matching row a pass takes with it.
enum class TExtraLines { None, ClassRowsLessOne, PupilsLessOne };

struct TInsertPass {
    std::string_view RowPrefix;
    std::string_view AnchorPrefix;
    TExtraLines Extra;
};

inline constexpr std::string_view PupilRowPrefix = "INSERT INTO ELEVE VALUES";
inline constexpr std::string_view ClassRowPrefix = "INSERT INTO CLASSE VALUES";

// The insert passes, in the order they run for each class script.
inline constexpr std::array<TInsertPass, 8> InsertPasses = {{
    {"INSERT INTO GROUPEELEVES VALUES", "CREATE CACHED TABLE MEF", TExtraLines::None},
    {"INSERT INTO CLASSE VALUES", "CREATE CACHED TABLE LANGUEVIVANTE", TExtraLines::None},
    {"INSERT INTO CLASSE_GROUPEELEVES VALUES", "CREATE CACHED TABLE ENSEIGNANT", TExtraLines::None},
    {"INSERT INTO PORTEDOCUMENTS VALUES", "CREATE CACHED TABLE EVALUATION", TExtraLines::ClassRowsLessOne},
    {"INSERT INTO EVALUATION_GROUPEELEVES VALUES", "CREATE CACHED TABLE EVALUATION_PORTEDOCUMENTS",
     TExtraLines::None},
    {"INSERT INTO ELEVE VALUES", "CREATE CACHED TABLE REPONSES", TExtraLines::PupilsLessOne},
    {"INSERT INTO REPONSES VALUES('", "CREATE CACHED TABLE ELEVE_GROUPEELEVES", TExtraLines::PupilsLessOne},
    {"INSERT INTO ELEVE_GROUPEELEVES VALUES", "CREATE CACHED TABLE ECHANTILLON_ELEVE",
     TExtraLines::PupilsLessOne},
}};

// The first anchor prefix that no line of the script, from index 1 on, begins
// with; empty when it holds them all, as every VORN script does.
std::string_view MissingAnchor(const std::vector<std::string>& Lines);

class TScriptMerger {
public:
    // Takes the base script's lines; anchor k is InsertPasses[k].AnchorPrefix.
    explicit TScriptMerger(std::vector<std::string> BaseLines);

    // Runs the insert passes over one class script's lines. Reading past the
    // end of the script while taking extra lines gives empty lines.
    void MergeClass(const std::vector<std::string>& ClassLines, int32_t ClassRows, int32_t Pupils);

    // Inserts Line directly before the first line from index 1 on that begins
    // with anchor prefix Anchor. Without such a line, raises the list error
    // naming the first index past the end.
    void InsertBeforeAnchor(std::string Line, size_t Anchor);

    int32_t Count() const { return FCount; }

    // The merged lines, first to last.
    std::vector<std::string> TakeLines() &&;

private:
    static constexpr int32_t None = -1;
    struct TNode {
        std::string Line;
        int32_t Prev;
        int32_t Next;
    };

    void RunPass(const TInsertPass& Pass, size_t Anchor, const std::vector<std::string>& ClassLines,
                 int32_t Extra);
    int32_t RankOf(int32_t Node) const;
    void RebuildOrder(int32_t Inserted, int32_t Before);

    std::vector<TNode> FNodes;
    int32_t FHead = None;
    int32_t FCount = 0;
    std::array<int32_t, InsertPasses.size()> FAnchor;
    // The distinct nodes of FAnchor, in list order.
    std::vector<int32_t> FOrder;
};

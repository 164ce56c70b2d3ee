// The linked-list merger; see ScriptMerge.h for why it keeps anchor nodes.
#include "app/run/ScriptMerge.h"

#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <algorithm>

// Merges the script lines of further classes into those of a base script, placing them before
// given anchor lines. The TScriptMerger constructor threads the base lines into a doubly linked
// list, kept in a vector and linked by index, and finds each pass's anchor; MergeClass then runs
// the passes in table order, and TakeLines finally walks the list and empties the merger. FAnchor
// holds the current anchor of each pass and FOrder those same nodes in list order, so both must
// change together. CountPrefix and MissingAnchor work on plain lines, without a merger.
int32_t CountPrefix(const std::vector<std::string>& Lines, std::string_view Prefix) {
    return static_cast<int32_t>(std::count_if(Lines.begin(), Lines.end(),
                                              [&](const std::string& L) { return HasPrefix(L, Prefix); }));
}

// Returns the prefix of the first pass whose anchor is absent, or an empty view when all are
// there. It skips the first line just as the constructor does, so a base that passes this check
// leaves no anchor at None.
std::string_view MissingAnchor(const std::vector<std::string>& Lines) {
    for (const TInsertPass& Pass : InsertPasses) {
        const auto Holds = [&](const std::string& L) { return HasPrefix(L, Pass.AnchorPrefix); };
        // The empty test must come first: begin() + 1 is not valid on an empty vector.
        if (Lines.empty() || std::none_of(Lines.begin() + 1, Lines.end(), Holds)) return Pass.AnchorPrefix;
    }
    return {};
}

TScriptMerger::TScriptMerger(std::vector<std::string> BaseLines) {
    FAnchor.fill(None);
    FNodes.reserve(BaseLines.size());
    for (auto& Line : BaseLines) {
        const auto Id = static_cast<int32_t>(FNodes.size());
        FNodes.push_back({std::move(Line), Id - 1, None});
        if (Id > 0) FNodes[Id - 1].Next = Id;
    }
    FCount = static_cast<int32_t>(FNodes.size());
    FHead = FCount > 0 ? 0 : None;
    // Index 0 is never an anchor.
    for (int32_t Id = 1; Id < FCount; ++Id) {
        for (size_t K = 0; K < InsertPasses.size(); ++K) {
            // The None test keeps the first matching line as the anchor; later matches are
            // ignored.
            if (FAnchor[K] == None && HasPrefix(FNodes[Id].Line, InsertPasses[K].AnchorPrefix)) {
                FAnchor[K] = Id;
                // One line may anchor several passes but is listed once. Ids rise with list
                // position here, so comparing with the last entry is enough and FOrder starts out
                // sorted.
                if (FOrder.empty() || FOrder.back() != Id) FOrder.push_back(Id);
            }
        }
    }
}

void TScriptMerger::MergeClass(const std::vector<std::string>& ClassLines, int32_t ClassRows,
                               int32_t Pupils) {
    for (size_t K = 0; K < InsertPasses.size(); ++K) {
        const TInsertPass& Pass = InsertPasses[K];
        const int32_t Counter = Pass.Extra == TExtraLines::ClassRowsLessOne ? ClassRows
                                : Pass.Extra == TExtraLines::PupilsLessOne  ? Pupils
                                                                            : 0;
        // The counter includes the matching row itself: 3 gives 2 extra lines, while 1, 0 or a
        // negative count gives none.
        RunPass(Pass, K, ClassLines, Counter >= 2 ? Counter - 1 : 0);
    }
}

void TScriptMerger::RunPass(const TInsertPass& Pass, size_t Anchor,
                            const std::vector<std::string>& ClassLines, int32_t Extra) {
    size_t Next = 0;
    while (Next < ClassLines.size()) {
        const std::string& Row = ClassLines[Next++];
        if (!HasPrefix(Row, Pass.RowPrefix)) continue;
        InsertBeforeAnchor(Row, Anchor);
        // Extra lines are taken whatever they hold, as empty lines past the end.
        for (int32_t I = 0; I < Extra; ++I) {
            InsertBeforeAnchor(Next < ClassLines.size() ? ClassLines[Next] : std::string(), Anchor);
            if (Next < ClassLines.size()) ++Next;
        }
    }
}

void TScriptMerger::InsertBeforeAnchor(std::string Line, size_t Anchor) {
    const int32_t Before = FAnchor[Anchor];
    if (Before == None)
        throw EListError(Format("Indice de liste hors limites (%d)", {std::max<int32_t>(FCount, 1)}));
    const auto Id = static_cast<int32_t>(FNodes.size());
    // An anchor is never the head, so Prev is a real node and FHead never has to change. Indexes,
    // unlike references, stay valid when push_back moves the nodes.
    const int32_t Prev = FNodes[Before].Prev;
    FNodes.push_back({std::move(Line), Prev, Before});
    FNodes[Prev].Next = Id;
    FNodes[Before].Prev = Id;
    ++FCount;

    // The new line sits directly before Before, so it precedes every anchor
    // that Before does not follow.
    bool TookOver = false;
    const int32_t BeforeRank = RankOf(Before);
    for (size_t K = 0; K < InsertPasses.size(); ++K) {
        if (!HasPrefix(FNodes[Id].Line, InsertPasses[K].AnchorPrefix)) continue;
        // If Before has rank 1, an anchor at rank 1 or 2 now comes after the new line and gives
        // way to it, while one at rank 0 still comes first and stays.
        if (FAnchor[K] == None || BeforeRank <= RankOf(FAnchor[K])) {
            FAnchor[K] = Id;
            TookOver = true;
        }
    }
    // Done after the loop, because the ranks compared there rely on the old FOrder.
    if (TookOver) RebuildOrder(Id, Before);
}

// Gives the position among the anchors, not in the whole list; a node that is not in FOrder ranks
// after all of them.
int32_t TScriptMerger::RankOf(int32_t Node) const {
    return static_cast<int32_t>(std::find(FOrder.begin(), FOrder.end(), Node) - FOrder.begin());
}

void TScriptMerger::RebuildOrder(int32_t Inserted, int32_t Before) {
    // Insertion comes before the erase because Before may just have lost its last pass and is
    // still needed to find the place. If 120 takes over from 40, {40, 75} becomes {120, 40, 75},
    // then {120, 75}.
    FOrder.insert(FOrder.begin() + RankOf(Before), Inserted);
    std::erase_if(FOrder, [&](int32_t Node) {
        return std::find(FAnchor.begin(), FAnchor.end(), Node) == FAnchor.end();
    });
}

std::vector<std::string> TScriptMerger::TakeLines() && {
    std::vector<std::string> Lines;
    Lines.reserve(static_cast<size_t>(FCount));
    // Follows the links because inserted nodes sit at the end of FNodes, whatever their place in
    // the script. The lines are moved out, so the merger cannot be used again.
    for (int32_t Id = FHead; Id != None; Id = FNodes[Id].Next) Lines.push_back(std::move(FNodes[Id].Line));
    return Lines;
}

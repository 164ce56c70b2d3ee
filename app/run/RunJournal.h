// The run's journal: what a run is doing to the working folder, written to the
// disk before each change, so that whatever stops the run (a kill, a power
// cut, a failing disk) the next run knows what to do with the folder.
//
// A run never changes the backups. While it works, everything it makes lies
// in one scratch folder inside the working folder; the journal names it
// before it is created. Once the result is complete, checked and on the disk
// in the scratch folder, the journal gets its commit record: from then on the
// run is finished forward (the result moved in under its final name), never
// undone. Before that record, the run is undone (the scratch folder goes).
// Either way the journal is removed last, each removal checked, so that a kill
// or a failure at any point leaves a journal saying what is still to do.
//
// States, as the folder shows them: no journal (nothing to do); a journal
// without a commit record, or only its half-written companion (undo); a
// journal with one (finish).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* JournalFileName = "Cumulor.journal";
inline constexpr const char* ScratchFolderName = "Cumulor.tmp";

// The folder's state after the journal has been acted upon, as checked then.
enum class TFolderState {
    // Nothing of the run is left; no result either.
    Unchanged,
    // The result is in place and nothing else of the run is left, all synced.
    Finished,
    // Not committed, and some of the run's files could not be removed.
    PutBackLater,
    // Committed, and the result could not be moved in or some of the run's
    // files could not be removed.
    FinishedLater,
    // The result is in place and nothing else is left, but the last sync failed.
    Unconfirmed,
    // The journal or the folder could not be read.
    Unknown,
};

struct TSettled {
    TFolderState State = TFolderState::Unknown;
    // The run's own entries still in the folder (journal, companion, scratch).
    std::vector<std::string> Leftovers;
    // The final name of the result, when the journal was committed.
    std::string Result;
    bool ResultInPlace = false;
    // Why acting on the journal or checking the folder failed, as a phrase
    // (a CauseText); empty when neither did.
    std::string Cause;
    // The journal is there but not in a form this program writes: nothing was done.
    bool Unreadable = false;
    // The engine's text of that failure.
    std::string Detail = {};
};

class TRunJournal {
public:
    // Folder: the working folder, internal form, with its trailing "\".
    explicit TRunJournal(std::string Folder);

    // A journal (or its half-written companion) is in the folder.
    bool Exists() const;
    // Records the run, then creates the scratch folder.
    void Begin();
    // The scratch folder, internal form, with its trailing "\".
    std::string ScratchFolder() const;
    // Records that From (complete and synced, relative to the working folder)
    // is to become To: the commit point.
    void Commit(const std::string& From, const std::string& To);
    // Does what the journal says (finish when committed, undo otherwise),
    // removing the journal last; raises at the first step that fails.
    void Resolve();
    // Resolve, never raising, then checks what is left in the folder.
    TSettled Settle();

private:
    using TMove = std::pair<std::string, std::string>;

    std::string Path(const std::string& Name) const { return FFolder + Name; }
    // The commit record (from, to) of the journal in the folder, when it holds one.
    std::optional<TMove> CommitRecord() const;
    void MoveIn(const std::string& From, const std::string& To);
    void Write(const std::string& Record) const;
    // Removes the scratch folder, then the journal, syncing the folder after each.
    void Tidy();
    void Remove(const std::string& Name);
    // Syncs the working folder's entries, saying so when that fails.
    void Sync() const;

    std::string FFolder;
    // What the last Resolve found: whether the run was committed, and how.
    std::optional<bool> FCommitted;
    std::optional<TMove> FMove;
};

// The run's journal: what a run is about to change in the working folder,
// written to the disk before each change, so that the next run can put the
// folder back after a kill or a power cut.
//
// A run changes the folder in two ways only. While it works, everything it
// makes lies in one scratch folder inside the working folder; the journal
// names it before it is created. When the result is ready, a few renames
// give the backups their final names and move the result in; the journal
// lists them before the first one is made. Putting the folder back is then
// always the same: undo the listed renames that were made, last first,
// remove the scratch folder, and remove the journal last of all, so that a
// kill during the repair only means repairing again.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Names relative to the working folder: (from, to).
using TRenameList = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* JournalFileName = "Cumulor.journal";
inline constexpr const char* ScratchFolderName = "Cumulor.tmp";

class TRunJournal {
public:
    // Folder: the working folder, internal form, with its trailing "\".
    explicit TRunJournal(std::string Folder);

    // A journal (or its half-written companion) is in the folder.
    bool Exists() const;
    // Records the scratch folder, then creates it; raises when either fails.
    void Begin();
    // The scratch folder, internal form, with its trailing "\".
    std::string ScratchFolder() const;
    // Records the renames, then makes them in order; raises EInOutError at the
    // first that fails (RollBack then undoes those made).
    void Commit(const TRenameList& Renames);
    // Removes the scratch folder and then the journal: the run is over.
    void Finish();
    // Puts the folder back as the journal describes; raises EInOutError when
    // that is not possible (the journal then stays for the next try).
    void RollBack();

private:
    std::string Path(const std::string& Name) const { return FFolder + Name; }
    void Write(const TRenameList& Renames) const;
    TRenameList Read() const;

    std::string FFolder;
};

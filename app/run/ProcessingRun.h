// The processing run behind "Traiter": it unpacks the script of every backup
// in the working folder through the zip kit, merges
// the class scripts into the first backup's script and packs the result as
// "VORN+.sav". It knows no window toolkit; what a person sees goes through
// TRunView.
//
// A run is all or nothing. It holds a lock on the folder from start to end,
// so a second run there is refused at once. All its writing happens in a
// scratch folder; the backups themselves are only read (opened read-only
// through the kit, which never saves them), and keep their names. When the
// result is complete, checked and on the disk, the journal commits it and one
// rename moves "VORN+.sav" in; success is reported only once that is synced.
// On a failure the journal is acted upon (undone before the commit, finished
// after it) and the message says what the folder then holds, as checked;
// after a kill, the next run does it and says so. Before
// touching anything the run also refuses a folder holding an earlier result
// or files left by other means, and it refuses class scripts that are no
// VORN scripts and backups holding the very same script, since each would
// silently change the total.
#pragma once

#include "app/run/Concatenation.h"
#include "app/run/RunFailure.h"
#include "app/run/RunView.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TAbZipKit;
class TRunJournal;
struct TSearchRec;

class TProcessingRun {
public:
    explicit TProcessingRun(TRunView& View);
    ~TProcessingRun();
    TProcessingRun(const TProcessingRun&) = delete;
    TProcessingRun& operator=(const TProcessingRun&) = delete;

    // The whole run in Folder (internal form, absolute); failures leave as
    // exceptions with the message to show. Every name the run uses is a full
    // name: the process's current folder plays no part, so that a window can
    // run it on a worker thread.
    void Run(const std::string& Folder);

    const TRunState& State() const { return FState; }

private:
    // Runs Work; a failure not yet worded for the user gets Wording's text,
    // or the disk-full text when that is what it was, and its detail.
    void Step(const std::function<void()>& Work, const std::function<std::string(const TFailure&)>& Wording);
    // Acts on the journal of a run that was stopped; always raises, saying what was done.
    void FinishEarlierRun(TRunJournal& Journal);
    // The backups in the order the run takes them; refuses a folder holding
    // an earlier result, files left by other means or two backups of one name.
    std::vector<TSearchRec> UsableBackups() const;
    // Everything up to a complete, checked and synced result in the scratch
    // folder; gives the pupil rows it holds.
    int32_t RunInScratch(TRunJournal& Journal, const std::vector<TSearchRec>& Backups);
    // Extracts the backup's script into the scratch folder as ScriptName.
    void ExtractScript(const TSearchRec& Backup, const std::string& ScriptName);
    // Decodes the open archive's item into the new file Target, its checks passed.
    void ExtractItem(int32_t Index, const std::string& Target);
    // Whether the open archive's item decodes with its checks passed, written nowhere.
    bool IsSound(int32_t Index);
    // Packs the merged script and reads it back; gives the pupil rows it holds.
    int32_t WriteOutput();
    // Passes progress on to the view when it changed.
    void ShowProgress(std::string_view Phase, int Percent);
    // Raises the first item failure the kit reported since the last call.
    void RaiseItemFailure();

    // A script extracted into the scratch folder, and its backup.
    struct TScript {
        std::string Backup;
        std::string Path;
        uint32_t CRC;
        int64_t Size;
    };

    TRunView& FView;
    std::unique_ptr<TAbZipKit> AbZipKit1;
    TRunState FState;
    std::string FFolder;
    std::string FScratch;
    std::exception_ptr FItemFailure;
    std::vector<TScript> FScripts;
    // Where the kit's item progress goes in the current phase; empty for none.
    std::function<void(int)> FItemProgress;
    std::string FPhase;
    int FPercent = -1;
};

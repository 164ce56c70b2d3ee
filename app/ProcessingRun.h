// The processing run behind "Traiter": it renames the backups in the working
// folder (the current directory), unpacks their scripts through the zip kit,
// merges the class scripts into the first backup's script and packs the
// result as "VORN+.sav". It knows no window toolkit; what a person sees goes
// through TRunView.
//
// Before touching anything the run refuses a folder holding an earlier
// result or the leftovers of an interrupted run, since either would be merged
// as a script and silently give a wrong result.
#pragma once

#include "app/Concatenation.h"
#include "app/RunView.h"

#include <memory>
#include <string>

class TAbZipKit;

class TProcessingRun {
public:
    explicit TProcessingRun(TRunView& View);
    ~TProcessingRun();
    TProcessingRun(const TProcessingRun&) = delete;
    TProcessingRun& operator=(const TProcessingRun&) = delete;

    // The whole run; failures leave as exceptions with the message to show.
    void Run();

    const TRunState& State() const { return FState; }

private:
    void RefuseUnsafeFolder();
    void ExtractBackup(const std::string& FileName);

    TRunView& FView;
    std::unique_ptr<TAbZipKit> AbZipKit1;
    TRunState FState;
};

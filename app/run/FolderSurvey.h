// What a working folder holds, as the run sees it: the backups in the order
// the run takes them, an earlier result, files left by other means, a journal.
// The run refuses to start on what this finds, and the window tells it before
// the button is pressed, so both read the folder by the same rules.
#pragma once

#include "platform/FileSearch.h"

#include <string>
#include <vector>

struct TFolderSurvey {
    // Regular "*.sav" and "*.zip" files, the first being the base.
    std::vector<TSearchRec> Backups;
    // An earlier result ("VORN+.sav" or "VORN+.zip", any letter case) as named in the folder.
    std::string EarlierResult;
    // Scripts and a scratch folder that no journal explains.
    std::vector<std::string> Leftovers;
    // Two backups that differ only by the extension ("a.sav" and "a.zip").
    std::string SameNameFirst, SameNameSecond;
    // A journal of a stopped run; the rest is then not looked at.
    bool Journal = false;
};

// Folder: internal form, with its trailing "\". Listing failures raise.
TFolderSurvey SurveyFolder(const std::string& Folder);

// The survey in one French sentence for the window, and whether it shows
// something to fix before the run.
std::string SurveyText(const TFolderSurvey& Survey);
bool NeedsAttention(const TFolderSurvey& Survey);

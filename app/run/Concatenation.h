// The run state shared by the processing run and the merge, and the merge's
// file work: load the base script, merge each class script into it, rewrite it.
// Class scripts are read once into memory and every pass runs over those
// lines; reading the file again for each pass would give the same lines.
#pragma once

#include "app/run/RunView.h"

#include <cstdint>
#include <string>
#include <vector>

struct TRunState {
    // Where the scripts lie, a full name with its trailing separator.
    std::string ScriptFolder;
    int32_t ClassCount = 0;
    int32_t PupilTotal = 0;
};

// Merges the class scripts 1 to ClassCount of ScriptFolder into its base
// script (RunFiles.h names them), adding each class's pupils to PupilTotal and
// showing the total. On an error the base script keeps its content.
void Concatenation(TRunState& State, TRunView& View);

// The lines of a script as the script reader gives them, to the end of its input.
std::vector<std::string> ReadScriptLines(const std::string& FileName);

// "Effectif total : N".
std::string TotalText(int32_t Total);

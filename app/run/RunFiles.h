// The names of the files a run reads and makes, each spelled once: the script
// VORN stores in every backup, the scripts as the run lays them out in its
// scratch folder for the merge, and the result. The patterns that find
// scripts left in a working folder (FolderSurvey.cpp) follow these extensions.
#pragma once

#include <cstdint>
#include <string>

// The script inside a backup, and the merged base in the scratch folder.
inline const std::string BaseScript = "vorn_bd.save";
// The first backup's script, until the merge takes it as the base.
inline const std::string FirstScript = "vorn_bd.sive";
// The merged base as read back from the written archive.
inline const std::string CheckName = "relu.save";
// The result as written in the scratch folder, and its final name.
inline const std::string OutputArchive = "VORN+.zip";
inline const std::string ResultName = "VORN+.sav";

// The script of the N-th class backup (N from 1).
inline std::string ClassScript(int32_t N) {
    return "classe" + std::to_string(N) + ".sove";
}

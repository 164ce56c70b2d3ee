// The processing run without a window: "cumulor --batch [FOLDER]". On success
// it prints what the window would show (the total, then the two finished
// lines) and gives 0; on failure it prints the message the window would show
// to the error stream and gives 1.
#pragma once

#include <iosfwd>
#include <string>

// Folder is a host path; empty means the current directory.
int RunBatch(const std::string& Folder, std::ostream& Out, std::ostream& Err);

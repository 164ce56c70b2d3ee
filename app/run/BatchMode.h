// The processing run without a window: "cumulor --batch [FOLDER]". On success
// it prints what the window would show (the total, then the two finished
// lines) and gives 0; on failure it prints the message the window would show
// to the error stream, then the engine's text on one last line beginning
// "Détail technique : " when there is one, and gives 1. With Progress set
// (the error stream is a terminal) the run's progress is shown on one line of
// the error stream, rewritten in place and cleared at the end.
#pragma once

#include <iosfwd>
#include <string>

// Folder is a host path; empty means the current directory.
int RunBatch(const std::string& Folder, std::ostream& Out, std::ostream& Err, bool Progress);

// "Détail technique : ".
extern const char* const DetailPrefix;

// How a window's run ends, toolkit-free so that the Qt and the Win32 windows
// word it alike: the run is given the chosen folder and any failure comes
// back as the message for the error box and the engine's text behind it.
#pragma once

#include <string>

class TProcessingRun;

struct TRunEnding {
    // Empty after a completed run.
    std::string Error;
    // The engine's text and codes behind Error, when there are any.
    std::string Detail;
};

// Runs Run in Folder (a host path, made absolute here); never raises.
TRunEnding RunInFolder(TProcessingRun& Run, const std::string& Folder);

// What the archive verbs of cumulor-zip (l, t, x, a, d) share: their option
// parsing, name patterns, the conversion of host paths to the engine's form,
// opening an archive through the zip kit and the text of an item failure.
#pragma once

#include "archive/ArchiveTypes.h"
#include "tools/Verbs.h"
#include "zipkit/ZipKit.h"

#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

struct TVerbArguments {
    std::vector<std::string> Positional;
    std::map<char, std::string> Options; // "-x VALUE"
    std::set<char> Flags;                // "-q"
    std::vector<std::string> Excluded;   // "-x PATTERN..."
};

// Splits Args into positional arguments, the options named in OptionLetters
// (each takes a value) and the flags named in FlagLetters; "--" makes every
// later argument positional; "--help" or "-h" raises THelpRequest; anything
// else is a usage error. With Exclusions, "-x" takes the arguments after it
// as patterns, up to the next argument starting with "-" or the end (at
// least one). The first positional argument of an archive verb is its
// ARCHIVE: error lines name it from then on.
TVerbArguments ParseVerbArguments(const TVerbArgs& Args, const std::string& OptionLetters,
                                  const std::string& FlagLetters = "", bool Exclusions = false);

// Whether a stored name matches a pattern as other archivers match them: the
// whole name, case kept, "*" any run of characters ("/" included), "?" one.
bool MatchesPattern(const std::string& Name, const std::string& Pattern);
bool MatchesAnyPattern(const std::string& Name, const std::vector<std::string>& Patterns);

// The engine's form of a host path; Absolute makes it a full path first.
// A path the engine cannot represent raises TUsageError.
std::string EnginePath(const std::string& HostPath, bool Absolute);

// Opens an existing archive named by a host path through the kit (never
// creates one; its kind told by its name, then its content, so a VORN backup
// (".sav") or any zip under another name opens as a zip, and tar and gzip
// files likewise): a missing file raises std::runtime_error with a clear
// message. A ReadOnly archive is never saved by the kit.
void OpenExistingArchive(TAbZipKit& Kit, const std::string& HostArchive, bool ReadOnly);

// The message for an item failure reported by the engine: the text of its
// exception (worded by Messages.h), else of its class and code.
std::string FailureText(TAbErrorClass ErrorClass, int32_t ErrorCode, std::exception_ptr Failure);

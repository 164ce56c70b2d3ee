// The folder an extracted item goes to, opened from the base directory without
// following links (see platform/SafeCreate.h), and the one rule for stored
// names that would leave it. The base directory itself is the caller's choice
// and is trusted; it is created when missing and folders may be created.
#pragma once

#include "archive/ArchiveTypes.h"
#include "platform/SafeCreate.h"

#include <memory>
#include <string>

// Whether a stored name would leave the folder it is extracted to: a drive
// ("C:"), a leading separator or a ".." component, "/" and "\" both
// separating. A colon elsewhere is an ordinary character here.
bool LeavesTargetFolder(const std::string& Name);

// The "\"-separated stored path made safe to append to a folder: what
// LeavesTargetFolder looks for is dropped, and so are empty and "."
// components. Every other component is kept, so two names that differ only
// before a doubled separator stay apart. A folder entry keeps its trailing "\".
std::string ContainedPath(const std::string& Name);

// Opens RelativeFolder ("\"-separated, may be empty) below BaseDirectory.
// Without eoCreateDirs a missing folder raises EAbNoSuchDirectory.
std::unique_ptr<TNoFollowFolder> OpenTargetFolder(const std::string& BaseDirectory,
                                                  const std::string& RelativeFolder,
                                                  TAbExtractOptions Options);

// Splits a relative target name at its last backslash into the folder part
// (with the backslash) and the file name. A colon inside a relative name is
// part of a file name here, never a drive, unlike the general path functions.
void SplitRelativeName(const std::string& Relative, std::string& Folder, std::string& Leaf);

// Splits a confirmed target name into the base it lies under and the rest:
// Target is BaseDirectory plus a relative name, unless an overwrite handler
// chose a name elsewhere, whose own folder then counts as the base.
void SplitTargetName(const std::string& BaseDirectory, const std::string& Target, std::string& Base,
                     std::string& Relative);

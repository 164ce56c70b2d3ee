// The kinds of archive the zip kit tells apart, and their detection from a
// file's name and content. The extension's rule comes first: it chooses
// which probe may look at the content. When it finds no kind, the content
// alone decides, so a zip archive named "x.sav" is a zip, and tar and gzip
// files likewise whatever their names.
#pragma once

#include "archive/ArchiveTypes.h"

#include <string>

// An existing non-empty file is probed (the file is opened once); a missing
// or empty one is judged by the extension alone.
TAbArchiveType DetectArchiveKind(const std::string& FileName);

// The kind the extension alone names (akUnknown for none).
TAbArchiveType KindOfExtension(const std::string& FileName);

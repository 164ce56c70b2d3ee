// Pattern matching with "*" (any run, none included) and "?" (one byte), shared
// by the directory search and the engine's name rules.
#pragma once

#include <string>

// Remembers the last star only: when a later literal fails, the star takes one
// more byte. That gives the same answers as trying every split point, in time
// proportional to text length times pattern length, and never recurses.
bool GlobMatch(const std::string& Text, const std::string& Pattern, bool IgnoreAsciiCase);

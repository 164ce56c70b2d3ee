// File-name patterns with "*" (any run, none included) and "?" (exactly one
// character). Matching runs in linear space and without recursion, so no
// pattern can exhaust the stack or take exponential time.
#pragma once

#include <string>

// Exact, byte-for-byte. An empty text matches only an empty pattern; a
// pattern that is exactly "*" or "*.*" matches every other text.
bool WildcardMatch(const std::string& Text, const std::string& Pattern);
// Name against Mask with a-z folded. A mask with a directory part (up to its
// last "\" or ":") also needs the name's directory part to match it; a mask
// without one matches names in any directory. The masks "*" and "*.*" also
// match a folder name ending in "\" and an empty name.
bool NameMatchesMask(const std::string& Name, const std::string& Mask);

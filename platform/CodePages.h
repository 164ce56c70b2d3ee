// Character services. The ANSI code page is UTF-8 and the OEM code page is
// CP850, so OEM-to-ANSI turns CP850 bytes into UTF-8. Upper-casing comes in
// two strengths: the locale-aware one folds ASCII letters and the Latin-1
// letters U+00E0..U+00FE (not U+00F7) in their UTF-8 form; the ASCII one folds
// a-z only. Every other byte passes through unchanged.
#pragma once

#include <string>

// CP850 bytes as UTF-8; bytes below 128 are unchanged.
std::string OemToAnsi(const std::string& Oem);

// Whether the file functions take names in the ANSI code page: always.
bool AreFileApisAnsi();

// Locale-aware upper-casing (ASCII and Latin-1 letters in UTF-8).
std::string AnsiUpperCase(const std::string& Text);

// a-z to A-Z, every other byte unchanged.
std::string UpperCase(const std::string& Text);
// A-Z to a-z, every other byte unchanged.
std::string LowerCase(const std::string& Text);

// Compares with a-z folded to A-Z: negative, zero or positive.
int CompareText(const std::string& A, const std::string& B);
// Whether A and B are equal with a-z folded to A-Z.
bool SameText(const std::string& A, const std::string& B);

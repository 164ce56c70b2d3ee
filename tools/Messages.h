// The English text cumulor-zip shows for a failure. It is built from the
// exception's class, its code and the file it names (as a host path), never
// from the engine's own wording where that names internal routines, holds
// internal paths or is written for another audience (the platform speaks
// French). Only the Deflate engine's text is reused, for its cause: it
// offers nothing else.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Whether the user gave a password: a refused password then reads "wrong
// password", else "password required".
void SetPasswordGiven(bool Given);

// The message for E.
std::string ErrorText(const std::exception& E);

// The message for an engine error code (an item failure reported by code).
std::string ArchiveCodeText(int32_t Code);

// The message for Failure, or Fallback when there is none or it says nothing.
std::string ExceptionText(std::exception_ptr Failure, const std::string& Fallback);

// The English text of a Windows-numbered system error code.
std::string SystemErrorText(int32_t Code);

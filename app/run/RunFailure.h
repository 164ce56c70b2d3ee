// What kind of failure an exception is, in the terms a person acts on: a full
// disk, a disk that fails, a file in use, a missing right, a damaged or
// incomplete backup, and so on. The kind comes from the exception's class, its
// error code and the file it names, never from its text; the text goes, as is,
// into the technical detail that the messages keep apart from their French.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

enum class TFailureKind {
    DiskFull,
    DiskError,
    NoRight,
    InUse,
    Missing,
    NameTooLong,
    NoResources,
    // A backup's content no longer matches its checksum.
    Checksum,
    // A backup's compressed data or records do not hold together.
    Damaged,
    // A backup cut short: it begins as a zip archive but its end is missing.
    Truncated,
    // Not a zip archive at all.
    NotAnArchive,
    // Made with a method or version the engine does not read.
    Unsupported,
    Other,
};

// A failure of the operating system (full disk, failing disk, rights, ...),
// as opposed to what the engine found in an archive.
bool IsSystemKind(TFailureKind Kind);

struct TFailure {
    TFailureKind Kind = TFailureKind::Other;
    // The file concerned, internal form, when the exception names one.
    std::string FileName;
    // The engine's own text and code, paths shown as host paths.
    std::string Detail;
};

// The failure of a system call that gave Code (Windows numbering).
TFailure SystemFailure(int32_t Code);
// The failure behind E (a wrapping stream error is looked through).
TFailure DescribeFailure(const std::exception& E);

// Whether the file (internal form) begins as a zip archive does.
bool StartsAsZip(const std::string& FileName);

// The engine's text of E on one line, each path E names (its path fields)
// shown as a host path, for the technical detail only.
std::string EngineText(const std::exception& E);
// The host form of an internal path (the internal one when it has none).
std::string ShownPath(const std::string& InternalPath);

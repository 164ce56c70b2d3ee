// Conversion between the engine's Windows-form paths and host paths. Inside
// the program a path reads "Z:\home\ann\a.zip"; the drive Z: is the host's
// root. Conversion happens only at the edges: command line, dialogs, and the
// platform layer's own calls to the operating system.
#pragma once

#include <optional>
#include <string>

// The host path for an internal path. Relative internal paths stay relative.
// Other drives, network shares and names holding a NUL byte exist nowhere:
// the result is empty.
std::optional<std::string> HostPath(const std::string& InternalPath);

// The internal form of a host path ("/a/b" -> "Z:\a\b", "a/b" -> "a\b").
// A host name holding a backslash cannot be represented: the result is empty.
std::optional<std::string> InternalPath(const std::string& HostPath);

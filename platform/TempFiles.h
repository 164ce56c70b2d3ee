// Temporary file names: Dir + the first three characters of the prefix + a
// hexadecimal number + ".tmp". A unique name is claimed by creating the file
// exclusively, never by guessing that a name is free. In the shared system
// temporary folder only the owner may read the file, since temporary files
// hold the data being archived; elsewhere it gets the usual permissions, as it
// may become the final file by a rename.
#pragma once

#include <cstdint>
#include <string>

// The system's temporary folder ($TMPDIR, else /tmp), internal form, ending in "\".
std::string TempDirectory();
// Creates an empty file of a new unique name in Dir and gives its name;
// raises EInOutError when no file can be created there.
std::string CreateUniqueTempFile(const std::string& Dir, const std::string& Prefix);
// The name for a given number; nothing is created.
std::string TempFileNameNumbered(const std::string& Dir, const std::string& Prefix, uint32_t Number);

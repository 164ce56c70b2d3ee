// Collecting files from disk by mask into a string list of full names: a
// directory's own matches first, in search order, then each subdirectory's,
// depth first. One call lists each folder once, however many masks of the
// list and subfolder searches look into it.
#pragma once

#include <cstdint>
#include <string>

class TStringList;

// Appends (mask's directory part + entry name) for every entry that the
// search finds for Mask under Filter and whose upper-cased name matches the
// mask's upper-cased name part; with Recurse, repeats in every subdirectory.
void CollectFiles(const std::string& Mask, int32_t Filter, TStringList& List, bool Recurse);
// CollectFiles for every piece of a ";"-separated list, each trimmed of blanks
// and control characters; an empty piece between two ";" counts, a ";" at the
// very end adds none.
void CollectFilesMulti(const std::string& Masks, int32_t Filter, TStringList& List, bool Recurse);

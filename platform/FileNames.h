// Pure text operations on file names in the internal form ("\" separates
// components, "X:" names a drive). Nothing here touches the file system.
#pragma once

#include <string>

// Up to and including the last "\" or ":"; empty when there is none.
std::string ExtractFilePath(const std::string& FileName);
// The text after the last "\" or ":".
std::string ExtractFileName(const std::string& FileName);
// From the last "." of the file-name part, dot included; empty when none.
std::string ExtractFileExt(const std::string& FileName);
// Replaces the extension (or appends Extension when there is none).
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension);
// Appends "\" unless the text is empty or already ends with "\".
std::string IncludeTrailingPathDelimiter(const std::string& Path);
// Removes one trailing "\".
std::string ExcludeTrailingPathDelimiter(const std::string& Path);

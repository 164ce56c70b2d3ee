// Directory search by wildcard and attribute filter. Entries come in one fixed
// order (names compared with ASCII letters folded, ties broken byte by byte),
// since the host gives its listings in no stable order. The wildcard applies
// to the last component: "*" and "?" match with ASCII letters folded, and
// "*.*" matches every name. Plain files are always admitted; an entry with the
// hidden, system, volume or directory bit only when the filter has every such
// bit it carries. "." and ".." are listed when the filter has the directory bit.
// There are no short names: ShortName is always empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSearchRec {
    std::string Name;
    std::string ShortName;
    int32_t Attr = 0;
    int64_t Size = 0;
    uint32_t Time = 0; // last write, DOS date-time
};

// The entries matching Pattern ("dir\*.sav", "*.zip", "Z:\a\b.txt"); empty
// when the directory is missing or unreadable.
std::vector<TSearchRec> FindFiles(const std::string& Pattern, int32_t Filter);

// The search's own name test: wildcards, ASCII letters folded, "*.*" for all.
bool SearchMaskMatches(const std::string& Name, const std::string& Mask);

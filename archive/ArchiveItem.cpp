// Mask matching of a stored name. Masks and names are compared in the "\"
// form; a mask's drive or network share says nothing about stored names and
// is dropped before matching.
#include "archive/ArchiveItem.h"

#include "archive/NameMatching.h"
#include "archive/PathText.h"

namespace {
bool IsTrimmed(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

std::string Trim(const std::string& Text) {
    size_t First = 0;
    size_t Last = Text.size();
    while (First < Last && IsTrimmed(Text[First])) ++First;
    while (Last > First && IsTrimmed(Text[Last - 1])) --Last;
    return Text.substr(First, Last - First);
}
} // namespace

bool TAbArchiveItem::MatchesMask(const std::string& Mask) const {
    std::string Drive, Path, Name;
    SplitFileSpec(ToBackslashes(Mask), Drive, Path, Name);
    return NameMatchesMask(ToBackslashes(GetStoredName()), Path + Name);
}

bool TAbArchiveItem::MatchesMaskList(const std::string& Masks) const {
    size_t Start = 0;
    while (Start < Masks.size()) {
        size_t End = Masks.find(';', Start);
        if (End == std::string::npos) End = Masks.size();
        if (MatchesMask(Trim(Masks.substr(Start, End - Start)))) return true;
        Start = End + 1;
    }
    return false;
}

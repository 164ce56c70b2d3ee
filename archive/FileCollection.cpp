#include "archive/FileCollection.h"

#include "archive/NameMatching.h"
#include "platform/CodePages.h"
#include "platform/FileNames.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/StringList.h"

#include <vector>

namespace {

std::string Trim(const std::string& Text) {
    size_t First = 0, Last = Text.size();
    while (First < Last && static_cast<unsigned char>(Text[First]) <= ' ') ++First;
    while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= ' ') --Last;
    return Text.substr(First, Last - First);
}

// The search's attribute filter, as FindFiles applies it.
bool IsAdmitted(int32_t Attr, int32_t Filter) {
    const int32_t Special = faHidden | faSysFile | faVolumeID | faDirectory;
    return (Attr & Special & ~Filter) == 0;
}

} // namespace

void CollectFiles(const std::string& Mask, int32_t Filter, TStringList& List, bool Recurse) {
    const std::string Dir = ExtractFilePath(Mask);
    const std::string NamePart = ExtractFileName(Mask);
    const std::string UpperNamePart = UpperCase(NamePart);
    const std::string Parent = Dir.empty() || Dir.back() == '\\' ? Dir : Dir + "\\";
    if (Recurse && Parent == Dir) {
        // One listing serves both the folder's files and its subfolders: each
        // entry is held to the filter the separate search would have used.
        std::vector<std::string> Subfolders;
        for (const TSearchRec& Entry : FindFiles(Parent + "*.*", Filter | faDirectory)) {
            if (!NamePart.empty() && IsAdmitted(Entry.Attr, Filter) &&
                SearchMaskMatches(Entry.Name, NamePart) &&
                WildcardMatch(UpperCase(Entry.Name), UpperNamePart))
                List.Add(Dir + Entry.Name);
            if ((Entry.Attr & faDirectory) != 0 && IsAdmitted(Entry.Attr, faDirectory) && Entry.Name != "." &&
                Entry.Name != "..")
                Subfolders.push_back(Entry.Name);
        }
        for (const std::string& Name : Subfolders)
            CollectFiles(Parent + Name + "\\" + NamePart, Filter, List, true);
        return;
    }
    for (const TSearchRec& Entry : FindFiles(Mask, Filter))
        if (WildcardMatch(UpperCase(Entry.Name), UpperNamePart)) List.Add(Dir + Entry.Name);
    if (!Recurse) return;
    for (const TSearchRec& Entry : FindFiles(Parent + "*.*", faDirectory))
        if ((Entry.Attr & faDirectory) != 0 && Entry.Name != "." && Entry.Name != "..")
            CollectFiles(Parent + Entry.Name + "\\" + NamePart, Filter, List, true);
}

void CollectFilesMulti(const std::string& Masks, int32_t Filter, TStringList& List, bool Recurse) {
    size_t Start = 0;
    while (Start < Masks.size()) {
        size_t Stop = Masks.find(';', Start);
        if (Stop == std::string::npos) Stop = Masks.size();
        CollectFiles(Trim(Masks.substr(Start, Stop - Start)), Filter, List, Recurse);
        Start = Stop + 1;
    }
}

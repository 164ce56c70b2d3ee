// "cumulor-zip d ARCHIVE NAME... [-q]": deletes the items matching a NAME
// (names and patterns as x takes them) and prints "deleting: NAME" for each
// once the archive is saved (-q leaves those out). As Info-ZIP's zip -d does,
// a NAME matching no item is named and makes the exit code 1 while the
// matched items are still deleted. The deletion is one save: when it fails,
// the archive stays byte for byte as it was. Items are marked for deletion
// and the archive is saved; the engine writes every other item as it was.
#include "tools/KitVerbSupport.h"

#include "archive/ArchiveItem.h"
#include "zipkit/ZipKit.h"

#include <iostream>

int DeleteVerb(const TVerbArgs& Args) {
    TVerbArguments Parsed = ParseVerbArguments(Args, "", "q");
    if (Parsed.Positional.size() < 2) throw TUsageError("d needs an ARCHIVE and at least one NAME");
    const std::vector<std::string> Names(Parsed.Positional.begin() + 1, Parsed.Positional.end());
    TAbZipKit Kit;
    OpenExistingArchive(Kit, Parsed.Positional[0], false);
    std::vector<bool> Matched(Names.size(), false);
    std::vector<std::string> Deleted;
    for (int32_t I = 0; I < Kit.Count(); ++I) {
        const std::string Name = Kit.GetItem(I)->StoredName();
        bool Wanted = false;
        for (size_t N = 0; N < Names.size(); ++N)
            if (MatchesPattern(Name, Names[N])) Wanted = Matched[N] = true;
        if (!Wanted) continue;
        Kit.DeleteAt(I);
        Deleted.push_back(Name);
    }
    int Failures = 0;
    for (size_t N = 0; N < Names.size(); ++N)
        if (!Matched[N]) {
            std::cerr << Names[N] << ": no item matches\n";
            ++Failures;
        }
    if (Deleted.empty()) return 1;
    Kit.Save();
    if (Parsed.Flags.count('q') == 0)
        for (const std::string& Name : Deleted) std::cout << "deleting: " << Name << "\n";
    return Failures ? 1 : 0;
}

// "cumulor-zip x ARCHIVE [NAME...] [-d DIR] [-p PASSWORD] [-o] [-q]
// [-x PATTERN...]": extracts the items matching a NAME (every item without
// one) and no -x PATTERN under DIR with their stored folders; names and
// patterns take "*" and "?" (KitVerbSupport.h). A stored name that would
// leave DIR (a ".." component, a leading separator, a drive) is refused and
// reported as that item's failure; the other items are still extracted. The
// engine walks DIR without following links and makes folder entries as
// folders. An existing file is kept and named unless -o is given. Any item
// not extracted, and any NAME that matches no item, makes the exit code 1.
// Each extracted item gets a line as Info-ZIP's unzip prints it ("  inflating:
// DIR/NAME", " extracting: " when a zip item is stored, "   creating: " for a folder)
// once it is on disk; -q leaves those out. A file gets the permission bits
// (never set-id or sticky) and the exact modification time that its item
// carries.
#include "tools/KitVerbSupport.h"

#include "archive/ArchiveItem.h"
#include "platform/HostPaths.h"
#include "tools/Messages.h"
#include "zipkit/ItemPacking.h"
#include "zipkit/ZipKit.h"

#include <filesystem>
#include <iostream>

namespace {

std::string Verb(const TAbArchiveItem& Item, bool Zip) {
    const std::string Name = Item.StoredName();
    if (!Name.empty() && Name.back() == '/') return "   creating: ";
    return Zip && ItemPacking(Item).Method == 0 ? " extracting: " : "  inflating: ";
}

} // namespace

int ExtractVerb(const TVerbArgs& Args) {
    TVerbArguments Parsed = ParseVerbArguments(Args, "dp", "oq", true);
    if (Parsed.Positional.empty()) throw TUsageError("x needs an ARCHIVE");
    const std::vector<std::string> Names(Parsed.Positional.begin() + 1, Parsed.Positional.end());
    std::filesystem::path Target =
        std::filesystem::absolute(Parsed.Options.count('d') ? Parsed.Options['d'] : ".");
    // Lines show the target as the user named it.
    std::string Shown = Parsed.Options.count('d') ? Parsed.Options['d'] : "";
    while (Shown.size() > 1 && Shown.back() == '/') Shown.pop_back();
    if (!Shown.empty() && Shown.back() != '/') Shown += '/';
    const bool Overwrite = Parsed.Flags.count('o') != 0;
    const bool Quiet = Parsed.Flags.count('q') != 0;

    TAbZipKit Kit;
    SetPasswordGiven(Parsed.Options.count('p') != 0);
    if (Parsed.Options.count('p')) Kit.SetPassword(Parsed.Options['p']);
    Kit.SetExtractOptions(eoCreateDirs | eoRestorePath | eoRestoreHostDetails);
    Kit.SetRefuseUnsafeNames(true);
    int Failures = 0;
    bool ItemFailed = false;
    Kit.OnConfirmOverwrite = [&](std::string& Name, bool& Confirm) {
        Confirm = Overwrite;
        if (Overwrite) return;
        std::cerr << HostPath(Name).value_or(Name) << ": exists, not overwritten (-o overwrites)\n";
        ItemFailed = true;
    };
    Kit.OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType, TAbErrorClass ErrorClass,
                                   int32_t ErrorCode, std::exception_ptr Failure) {
        std::cerr << Item->StoredName() << ": " << FailureText(ErrorClass, ErrorCode, Failure) << "\n";
        ItemFailed = true;
    };
    // The archive first: a missing one leaves no target folder behind.
    OpenExistingArchive(Kit, Parsed.Positional[0], true);
    std::filesystem::create_directories(Target);
    Kit.SetBaseDirectory(EnginePath(Target.string(), true));
    const TAbArchiveType Kind = Kit.ArchiveType();
    const bool Zip = Kind == akZip || Kind == akSpannedZip || Kind == akSelfExtractingZip;
    std::vector<bool> Matched(Names.size(), false);
    for (int32_t I = 0; I < Kit.Count(); ++I) {
        const TAbArchiveItem& Item = *Kit.GetItem(I);
        const std::string Name = Item.StoredName();
        bool Wanted = Names.empty();
        for (size_t N = 0; N < Names.size(); ++N)
            if (MatchesPattern(Name, Names[N])) Wanted = Matched[N] = true;
        if (!Wanted || MatchesAnyPattern(Name, Parsed.Excluded)) continue;
        const std::string Line = Verb(Item, Zip) + Shown + Name;
        ItemFailed = false;
        Kit.ExtractAt(I);
        if (ItemFailed)
            ++Failures;
        else if (!Quiet)
            std::cout << Line << "\n";
    }
    for (size_t N = 0; N < Names.size(); ++N)
        if (!Matched[N]) {
            std::cerr << Names[N] << ": no item matches\n";
            ++Failures;
        }
    return Failures ? 1 : 0;
}

// "cumulor-zip x ARCHIVE [-d DIR] [-p PASSWORD] [-o]": extracts every item
// under DIR with its stored folders. An existing file is kept and named
// (exit 1) unless -o allows overwriting it. A stored name that would leave DIR (a ".."
// component, a leading separator, a drive) is refused and reported as that
// item's failure; the other items are still extracted. Folder entries are
// made as folders.
#include "tools/KitVerbSupport.h"

#include "archive/Archive.h"
#include "archive/ArchiveItem.h"
#include "platform/HostPaths.h"
#include "zipkit/ZipKit.h"

#include <filesystem>
#include <iostream>

int ExtractVerb(const TVerbArgs& Args) {
    TVerbArguments Parsed = ParseVerbArguments(Args, "dp", "o");
    if (Parsed.Positional.size() != 1) throw TUsageError("x takes one ARCHIVE");
    std::filesystem::path Target =
        std::filesystem::absolute(Parsed.Options.count('d') ? Parsed.Options['d'] : ".");
    std::filesystem::create_directories(Target);

    TVerbKit Kit;
    if (Parsed.Options.count('p')) Kit.SetPassword(Parsed.Options['p']);
    Kit.SetExtractOptions(eoCreateDirs | eoRestorePath);
    Kit.SetBaseDirectory(EnginePath(Target.string(), true));
    int Failures = 0;
    Kit.OnConfirmProcessItem = [&](TObject*, TAbArchiveItem* Item, TAbProcessType, bool& Confirm) {
        std::string Name = Item->StoredName();
        if (!IsSafeStoredName(Name)) {
            std::cerr << Name << ": unsafe name refused (it would land outside the target folder)\n";
            ++Failures;
            Confirm = false;
        } else if (Name.back() == '/' || Name.back() == '\\') {
            std::string Folder = Name;
            for (char& C : Folder)
                if (C == '\\') C = '/';
            std::filesystem::create_directories(Target / Folder);
            Confirm = false;
        }
    };
    Kit.OnConfirmOverwrite = [&, Overwrite = Parsed.Flags.count('o') != 0](std::string& Name, bool& Confirm) {
        if (Overwrite) return;
        std::cerr << HostPath(Name).value_or(Name) << ": exists, not overwritten (-o overwrites)\n";
        ++Failures;
        Confirm = false;
    };
    Kit.OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType, TAbErrorClass ErrorClass,
                                   int32_t ErrorCode) {
        std::cerr << Item->StoredName() << ": " << FailureText(ErrorClass, ErrorCode) << "\n";
        ++Failures;
    };
    OpenExistingArchive(Kit, Parsed.Positional[0]);
    Kit.Archive()->SetExtractOptions(Kit.ExtractOptions());
    Kit.ExtractFiles("*.*");
    return Failures ? 1 : 0;
}

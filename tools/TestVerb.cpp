// "cumulor-zip t ARCHIVE [-p PASSWORD]": tests every item through the
// archive's test operation and prints "OK" or the failure for each.
#include "tools/KitVerbSupport.h"

#include "archive/Archive.h"
#include "archive/ArchiveItem.h"
#include "zipkit/ZipKit.h"

#include <iostream>
#include <optional>

int TestVerb(const TVerbArgs& Args) {
    TVerbArguments Parsed = ParseVerbArguments(Args, "p");
    if (Parsed.Positional.size() != 1) throw TUsageError("t takes one ARCHIVE");
    TVerbKit Kit;
    if (Parsed.Options.count('p')) Kit.SetPassword(Parsed.Options['p']);
    // A CRC mismatch comes as a failure report rather than an exception.
    std::optional<std::string> Reported;
    Kit.OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass ErrorClass,
                                   int32_t ErrorCode) {
        Reported = ReportedFailureText(ErrorClass, ErrorCode);
    };
    OpenExistingArchive(Kit, Parsed.Positional[0]);
    int Failures = 0;
    for (int32_t I = 0; I < Kit.Archive()->Count(); ++I) {
        std::string Name = Kit.GetItem(I)->StoredName();
        Reported.reset();
        try {
            Kit.Archive()->VerifyItemAt(I);
        } catch (const std::exception& E) {
            Reported = E.what();
        }
        std::cout << Name << ": " << (Reported ? *Reported : "OK") << "\n";
        Failures += Reported ? 1 : 0;
    }
    return Failures ? 1 : 0;
}

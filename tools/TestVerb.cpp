// "cumulor-zip t ARCHIVE [-p PASSWORD] [-q]": tests every item through the
// archive's test operation and prints "NAME: OK" or "NAME: failure" for each
// (-q keeps only the failures), then a summary line as Info-ZIP's unzip -t
// ends: "No errors detected in ARCHIVE (N items)" or "N items with errors in
// ARCHIVE" (exit 1).
#include "tools/KitVerbSupport.h"

#include "archive/ArchiveItem.h"
#include "tools/Messages.h"
#include "zipkit/ZipKit.h"

#include <iostream>
#include <optional>

namespace {

std::string Items(int32_t Count) {
    return std::to_string(Count) + (Count == 1 ? " item" : " items");
}

} // namespace

int TestVerb(const TVerbArgs& Args) {
    TVerbArguments Parsed = ParseVerbArguments(Args, "p", "q");
    if (Parsed.Positional.size() != 1) throw TUsageError("t takes one ARCHIVE");
    const bool Quiet = Parsed.Flags.count('q') != 0;
    TAbZipKit Kit;
    SetPasswordGiven(Parsed.Options.count('p') != 0);
    if (Parsed.Options.count('p')) Kit.SetPassword(Parsed.Options['p']);
    // A CRC mismatch comes as a failure report rather than an exception.
    std::optional<std::string> Reported;
    Kit.OnProcessItemFailure = [&](TObject*, TAbArchiveItem*, TAbProcessType, TAbErrorClass ErrorClass,
                                   int32_t ErrorCode, std::exception_ptr Failure) {
        Reported = FailureText(ErrorClass, ErrorCode, Failure);
    };
    OpenExistingArchive(Kit, Parsed.Positional[0], true);
    int32_t Failures = 0;
    const int32_t Count = Kit.Count();
    for (int32_t I = 0; I < Count; ++I) {
        std::string Name = Kit.GetItem(I)->StoredName();
        Reported.reset();
        try {
            Kit.TestAt(I);
        } catch (const std::exception& E) {
            Reported = ErrorText(E);
        }
        if (Reported || !Quiet) std::cout << Name << ": " << (Reported ? *Reported : "OK") << "\n";
        Failures += Reported ? 1 : 0;
    }
    const std::string& Archive = Parsed.Positional[0];
    if (Failures == 0)
        std::cout << "No errors detected in " << Archive << " (" << Items(Count) << ")\n";
    else
        std::cout << Items(Failures) << " with errors in " << Archive << "\n";
    return Failures ? 1 : 0;
}

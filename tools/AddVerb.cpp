// "cumulor-zip a ARCHIVE [-r] [--] FILE... [-m METHOD] [-l LEVEL] [-p PASSWORD]
// [-s BYTES]": adds files (the files under a folder with -r), creating the
// archive when it does not exist and replacing an item of the same name. A
// file is stored under the path as given, without drive, leading separator or
// leading "../" (the kit's store options) and without leading "./". Hidden
// files (".name") are added too; a file named that yields no item is an error.
#include "tools/KitVerbSupport.h"

#include "archive/Archive.h"
#include "archive/ArchiveItem.h"
#include "platform/FileSystem.h"
#include "zipkit/ZipKit.h"

#include <filesystem>
#include <iostream>
#include <map>

namespace {

template <typename T>
T Choice(const std::map<std::string, T>& Choices, const std::string& Option, const std::string& Value) {
    auto Found = Choices.find(Value);
    if (Found == Choices.end()) throw TUsageError("bad value for " + Option + ": " + Value);
    return Found->second;
}

int32_t SpanSize(const std::string& Value) {
    size_t End = 0;
    long long Bytes = -1;
    try {
        Bytes = std::stoll(Value, &End);
    } catch (const std::exception&) {
    }
    if (End != Value.size() || Bytes < 65536 || Bytes > 2147483647)
        throw TUsageError("bad span size: " + Value);
    return static_cast<int32_t>(Bytes);
}

std::string WithoutLeadingDot(std::string HostFile) {
    while (HostFile.rfind("./", 0) == 0) HostFile.erase(0, HostFile.find_first_not_of('/', 2));
    return HostFile;
}

} // namespace

int AddVerb(const TVerbArgs& Args) {
    TVerbArguments Parsed = ParseVerbArguments(Args, "mlps", "r");
    if (Parsed.Positional.size() < 2) throw TUsageError("a needs an ARCHIVE and at least one FILE");
    const bool Recurse = Parsed.Flags.count('r') != 0;
    TVerbKit Kit;
    const TAbStoreOptions StoreOptions = Kit.StoreOptions() | soReplace;
    if (Parsed.Options.count('m'))
        Kit.SetCompressionMethodToUse(Choice<TAbZipSupportedMethod>(
            {{"stored", smStored}, {"deflated", smDeflated}, {"best", smBestMethod}}, "-m",
            Parsed.Options['m']));
    if (Parsed.Options.count('l'))
        Kit.SetDeflationOption(Choice<TAbZipDeflationOption>({{"normal", doNormal},
                                                              {"maximum", doMaximum},
                                                              {"fast", doFast},
                                                              {"superfast", doSuperFast},
                                                              {"stored", doInvalid}},
                                                             "-l", Parsed.Options['l']));
    if (Parsed.Options.count('p')) Kit.SetPassword(Parsed.Options['p']);
    if (Parsed.Options.count('s')) Kit.SetSpanningThreshold(SpanSize(Parsed.Options['s']));
    // Masks to add; a folder's mask is searched in its subfolders too.
    std::vector<std::pair<std::string, bool>> Files;
    for (size_t I = 1; I < Parsed.Positional.size(); ++I) {
        const std::string& File = Parsed.Positional[I];
        if (Recurse && std::filesystem::is_directory(File))
            Files.emplace_back(EnginePath(WithoutLeadingDot(File), false) + "\\*", true);
        else if (std::filesystem::is_directory(File))
            throw std::runtime_error(File + ": a folder (-r adds folders)");
        else if (std::filesystem::is_regular_file(File))
            Files.emplace_back(EnginePath(WithoutLeadingDot(File), false), false);
        else
            throw std::runtime_error(File + ": not a regular file");
    }
    int Failures = 0;
    Kit.OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType, TAbErrorClass ErrorClass,
                                   int32_t ErrorCode) {
        std::cerr << Item->StoredName() << ": " << FailureText(ErrorClass, ErrorCode) << "\n";
        ++Failures;
    };
    // Items taken by the current AddFiles call, new or replacing one of the same name.
    int Taken = 0;
    Kit.OnConfirmProcessItem = [&](TObject*, TAbArchiveItem*, TAbProcessType Process, bool& Confirm) {
        if (Confirm && (Process == prAdd || Process == prReplace)) ++Taken;
    };
    Kit.SetFileName(EnginePath(Parsed.Positional[0], true));
    for (size_t I = 0; I < Files.size(); ++I) {
        const auto& [Mask, Folder] = Files[I];
        Kit.SetStoreOptions(Folder ? StoreOptions | soRecurse : StoreOptions);
        const int FailuresBefore = Failures;
        Taken = 0;
        Kit.AddFiles(Mask, faHidden);
        if (!Folder && Taken == 0 && Failures == FailuresBefore) {
            std::cerr << Parsed.Positional[I + 1] << ": not added\n";
            ++Failures;
        }
    }
    Kit.CloseArchive();
    return Failures ? 1 : 0;
}

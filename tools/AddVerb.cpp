// "cumulor-zip a ARCHIVE [-r] [--] FILE... [-m METHOD] [-l LEVEL] [-p PASSWORD
// [--zipcrypto]] [-s BYTES] [-q] [-x PATTERN...]": adds files (the files under a folder with
// -r), creating the archive when it does not exist and replacing an item of
// the same name. A file is stored under the path as given, without drive,
// leading separator or leading "../" (the kit's store options) and without
// leading "./" ("-r ." stores the current folder's files under their own
// names). Hidden files (".name") are added too. A name is taken as written
// but for repeated and trailing separators and leading "./", so "DIR/",
// "DIR//" and "DIR" store the same names. An item whose stored name matches
// a -x PATTERN is left out. A zip keeps each file's Unix mode ("made by
// Unix") and its modification time to the second (a Unix time field), and -r
// stores an entry for every folder it adds ("DIR/"), as Info-ZIP's zip -r
// does, so empty folders come back. A password encrypts with WinZip AES-256;
// the traditional zip encryption, weak but read by old tools, only on request.
// A named file that does not exist is named on standard error and makes the
// exit code 1, as with Info-ZIP's zip; the others are still added. Otherwise
// the command is all or nothing: a file named that yields no item, a file
// that cannot be read whole, or two files that would be stored under one name
// fail it before the archive is saved, so the archive stays as it was (or
// is not created). Once saved, each item added or replaced gets a line
// ("  adding: NAME (deflated 62%)", "updating: ..."), unless -q.
// Named files go to the kit as one list per run of them, each taken as named
// (the kit searches for nothing, so any character may be part of a name);
// each folder goes alone, searched with its subfolders.
#include "tools/KitVerbSupport.h"

#include "archive/ArchiveItem.h"
#include "platform/CodePages.h"
#include "platform/FileSystem.h"
#include "tools/Levels.h"
#include "zipkit/ItemPacking.h"
#include "zipkit/ZipKit.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <utility>

namespace {

// The engine's code for a stored name already taken.
constexpr int32_t DuplicateNameCode = 7;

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

// HostFile without repeated or trailing "/" (the root stays "/"), without
// a trailing "/." and without leading "./" ("./" and "." give ".").
std::string CleanName(const std::string& HostFile) {
    std::string Name;
    for (char C : HostFile)
        if (C != '/' || Name.empty() || Name.back() != '/') Name += C;
    while (Name.size() > 1 && (Name.back() == '/' || Name.ends_with("/.")))
        Name.erase(Name.size() - (Name.back() == '/' ? 1 : 2));
    while (Name.rfind("./", 0) == 0 && Name.size() > 2) Name.erase(0, 2);
    return Name;
}

// The mask of every file under a folder (a host name as CleanName gives it):
// the current folder's is "*", so that its files keep their own names.
std::string FolderMask(const std::string& Folder) {
    if (Folder == ".") return "*";
    const std::string Engine = EnginePath(Folder, false);
    return Engine + (Engine.back() == '\\' ? "*" : "\\*");
}

// "(deflated 62%)" or "(stored 0%)", as Info-ZIP's zip reports an item; the
// methods zip does not write say "compressed".
std::string Compression(const TAbArchiveItem& Item) {
    const int Method = ItemPacking(Item).DataMethod;
    if (Method == 0) return "(stored 0%)";
    const double Size = Item.UncompressedSize();
    const long Saved = Size == 0 ? 0 : std::lround(100.0 * (Size - Item.CompressedSize()) / Size);
    return (Method == 8 || Method == 9 ? "(deflated " : "(compressed ") + std::to_string(Saved) + "%)";
}

// What a command-line name brings: a named file, or a folder's "\\*"
// searched in its subfolders too.
struct TSource {
    std::string Text; // in the engine's form
    bool Folder;
    std::string Named; // as given on the command line
};

// The kit's calls: each run of named files as one list, each folder alone.
std::vector<std::vector<TSource>> Calls(const std::vector<TSource>& Sources) {
    std::vector<std::vector<TSource>> Result;
    for (const TSource& Source : Sources) {
        if (Result.empty() || Source.Folder || Result.back().front().Folder) Result.emplace_back();
        Result.back().push_back(Source);
    }
    return Result;
}

// Args without "--zipcrypto" (before any "--"), and whether it was there.
std::pair<TVerbArgs, bool> TakeZipCrypto(const TVerbArgs& Args) {
    TVerbArgs Rest;
    bool Found = false;
    bool Options = true;
    for (const std::string& Arg : Args) {
        Options = Options && Arg != "--";
        if (Options && Arg == "--zipcrypto")
            Found = true;
        else
            Rest.push_back(Arg);
    }
    return {Rest, Found};
}

} // namespace

int AddVerb(const TVerbArgs& AllArgs) {
    const auto [Args, ZipCrypto] = TakeZipCrypto(AllArgs);
    TVerbArguments Parsed = ParseVerbArguments(Args, "mlps", "rq", true);
    if (Parsed.Positional.size() < 2) throw TUsageError("a needs an ARCHIVE and at least one FILE");
    const bool Recurse = Parsed.Flags.count('r') != 0;
    TAbZipKit Kit;
    // Not soReplace: a name already taken reaches the failure event with the
    // new file, which replaces an item of the archive or, for an item this
    // command added, must be the same file.
    const TAbStoreOptions StoreOptions = Kit.StoreOptions();
    if (Parsed.Options.count('m')) Kit.SetCompressionMethodToUse(MethodChoice(Parsed.Options['m']));
    if (Parsed.Options.count('l')) Kit.SetDeflationOption(LevelChoice(Parsed.Options['l']));
    if (ZipCrypto && !Parsed.Options.count('p')) throw TUsageError("--zipcrypto needs -p PASSWORD");
    if (Parsed.Options.count('p')) {
        Kit.SetPassword(Parsed.Options['p']);
        Kit.SetEncryptionMethod(ZipCrypto ? emTraditional : emAes256);
    }
    if (Parsed.Options.count('s')) Kit.SetSpanningThreshold(SpanSize(Parsed.Options['s']));
    std::vector<TSource> Sources;
    std::vector<std::string> Missing;
    for (size_t I = 1; I < Parsed.Positional.size(); ++I) {
        const std::string& File = Parsed.Positional[I];
        const std::string Clean = CleanName(File);
        // Only a name that is not there is skipped; a name that cannot be
        // looked at fails the command.
        std::error_code Error;
        const std::filesystem::file_status Status = std::filesystem::status(File, Error);
        if (Status.type() == std::filesystem::file_type::not_found)
            Missing.push_back(File);
        else if (Error)
            throw std::filesystem::filesystem_error("cannot look at the file", File, Error);
        else if (Recurse && std::filesystem::is_directory(Status))
            Sources.push_back({FolderMask(Clean), true, File});
        else if (std::filesystem::is_directory(Status))
            throw std::runtime_error(File + ": a folder (-r adds folders)");
        else if (std::filesystem::is_regular_file(Status))
            Sources.push_back({EnginePath(Clean, false), false, File});
        else
            throw std::runtime_error(File + ": not a regular file");
    }
    for (const std::string& File : Missing) std::cerr << File << ": not found\n";
    if (Sources.empty()) return 1;
    // The full names of the files whose items the current call took (new or
    // replacing one of the same name).
    std::set<std::string> Taken;
    // The stored names this command has filled, folded as the engine matches
    // them, with the file each came from: another file for one of them would
    // replace the first (the same file named again is harmless).
    std::map<std::string, std::string> Stored;
    // Files whose item a -x pattern left out, and the items taken (by folded
    // stored name) with whether each replaces one of the archive.
    std::set<std::string> Excluded;
    std::map<std::string, bool> Added;
    const auto LeftOut = [&](const TAbArchiveItem& Item) {
        if (!MatchesAnyPattern(Item.StoredName(), Parsed.Excluded)) return false;
        Excluded.insert(ExpandFileName(Item.DiskName()));
        return true;
    };
    // Any item failure ends the command; raised from here, it also ends a
    // save under way, which then leaves the archive as it was.
    Kit.OnProcessItemFailure = [&](TObject*, TAbArchiveItem* Item, TAbProcessType Process,
                                   TAbErrorClass ErrorClass, int32_t ErrorCode, std::exception_ptr Failure) {
        if (Process != prAdd || ErrorClass != errArchive || ErrorCode != DuplicateNameCode)
            throw std::runtime_error(Item->StoredName() + ": " + FailureText(ErrorClass, ErrorCode, Failure));
        if (LeftOut(*Item)) return;
        const auto Known = Stored.find(UpperCase(Item->StoredName()));
        if (Known == Stored.end()) {
            Kit.ReplaceItem(*Item);
        } else if (Known->second == ExpandFileName(Item->DiskName())) {
            Taken.insert(Known->second);
        } else {
            throw std::runtime_error(Item->StoredName() +
                                     ": two files named differ only in case; both cannot be stored");
        }
    };
    Kit.OnConfirmProcessItem = [&](TObject*, TAbArchiveItem* Item, TAbProcessType Process, bool& Confirm) {
        if (!Confirm || (Process != prAdd && Process != prReplace)) return;
        if (LeftOut(*Item)) {
            Confirm = false;
            return;
        }
        Added.emplace(UpperCase(Item->StoredName()), Process == prReplace);
        Stored.emplace(UpperCase(Item->StoredName()), ExpandFileName(Item->DiskName()));
        Taken.insert(ExpandFileName(Item->DiskName()));
    };
    Kit.OpenOrCreate(EnginePath(Parsed.Positional[0], true), akZip);
    const TAbArchiveType Kind = Kit.ArchiveType();
    const bool Zip = Kind == akZip || Kind == akSpannedZip || Kind == akSelfExtractingZip;
    const TAbStoreOptions ZipOptions = Zip ? soHostDetails | soFolderEntries : 0;
    // The kit's base folder is empty, so full and relative names are taken
    // from the current folder whichever kind comes first.
    for (const std::vector<TSource>& Call : Calls(Sources)) {
        Taken.clear();
        if (Call.front().Folder) {
            Kit.SetStoreOptions(StoreOptions | soRecurse | ZipOptions);
            Kit.AddFiles(Call.front().Text, faHidden);
            continue;
        }
        Kit.SetStoreOptions(StoreOptions | ZipOptions);
        std::vector<std::string> Names;
        for (const TSource& Source : Call) Names.push_back(Source.Text);
        Kit.AddFileList(Names);
        for (const TSource& Source : Call)
            if (Taken.count(ExpandFileName(Source.Text)) == 0 &&
                Excluded.count(ExpandFileName(Source.Text)) == 0)
                throw std::runtime_error(Source.Named + ": not added");
    }
    Kit.Save();
    if (Parsed.Flags.count('q') == 0)
        for (int32_t I = 0; I < Kit.Count(); ++I) {
            const TAbArchiveItem& Item = *Kit.GetItem(I);
            const auto Found = Added.find(UpperCase(Item.StoredName()));
            if (Found == Added.end()) continue;
            std::cout << (Found->second ? "updating: " : "  adding: ") << Item.StoredName() << " "
                      << Compression(Item) << "\n";
        }
    Kit.CloseArchive();
    return Missing.empty() ? 0 : 1;
}

// Shared plumbing of the archive verbs.
#include "tools/KitVerbSupport.h"

#include "platform/FileSystem.h"
#include "platform/GlobMatch.h"
#include "platform/HostPaths.h"
#include "tools/ErrorLines.h"
#include "tools/Messages.h"

#include <filesystem>
#include <iostream>

TVerbArguments ParseVerbArguments(const TVerbArgs& Args, const std::string& OptionLetters,
                                  const std::string& FlagLetters, bool Exclusions) {
    TVerbArguments Result;
    bool Options = true;
    for (size_t I = 0; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        if (!Options || Arg.empty() || Arg[0] != '-') {
            Result.Positional.push_back(Arg);
        } else if (Arg == "--") {
            Options = false;
        } else if (Arg == "--help" || Arg == "-h") {
            throw THelpRequest();
        } else if (Exclusions && Arg == "-x") {
            const size_t First = I + 1;
            while (I + 1 < Args.size() && !Args[I + 1].starts_with("-")) Result.Excluded.push_back(Args[++I]);
            if (I + 1 == First) throw TUsageError("option -x needs at least one PATTERN");
        } else if (Arg.size() == 2 && FlagLetters.find(Arg[1]) != std::string::npos) {
            Result.Flags.insert(Arg[1]);
        } else if (Arg.size() == 2 && OptionLetters.find(Arg[1]) != std::string::npos) {
            if (I + 1 == Args.size()) throw TUsageError("option " + Arg + " needs a value");
            Result.Options[Arg[1]] = Args[++I];
        } else {
            throw TUsageError("unknown option " + Arg);
        }
    }
    if (!Result.Positional.empty()) SetErrorArchive(Result.Positional.front());
    return Result;
}

bool MatchesPattern(const std::string& Name, const std::string& Pattern) {
    return GlobMatch(Name, Pattern, false);
}

bool MatchesAnyPattern(const std::string& Name, const std::vector<std::string>& Patterns) {
    for (const std::string& Pattern : Patterns)
        if (MatchesPattern(Name, Pattern)) return true;
    return false;
}

std::string EnginePath(const std::string& HostPath, bool Absolute) {
    std::string Host = Absolute ? std::filesystem::absolute(HostPath).lexically_normal().string() : HostPath;
    std::optional<std::string> Internal = InternalPath(Host);
    if (!Internal || Internal->empty()) throw TUsageError("unusable path: " + HostPath);
    return *Internal;
}

void OpenExistingArchive(TAbZipKit& Kit, const std::string& HostArchive, bool ReadOnly) {
    const std::string Archive = EnginePath(HostArchive, true);
    if (!FileExists(Archive)) throw std::runtime_error("archive not found");
    Kit.OpenExisting(Archive, ReadOnly);
    // Bytes glued in front of a zip are read past, but said once, as unzip does.
    if (Kit.LeadingBytes() > 0)
        std::cerr << "warning: " << Kit.LeadingBytes()
                  << " extra bytes at beginning or within zipfile (attempting to process anyway)\n";
}

namespace {

std::string ClassText(TAbErrorClass ErrorClass, int32_t ErrorCode) {
    switch (ErrorClass) {
    case errArchive:
        return ArchiveCodeText(ErrorCode);
    case errInOut:
        return SystemErrorText(ErrorCode);
    case errFiler:
        return "read or write error";
    case errFileCreate:
        return "cannot create the file";
    case errFileOpen:
        return "cannot open the file";
    default:
        return "damaged data";
    }
}

} // namespace

std::string FailureText(TAbErrorClass ErrorClass, int32_t ErrorCode, std::exception_ptr Failure) {
    return ExceptionText(Failure, ClassText(ErrorClass, ErrorCode));
}

// The new file is claimed under a unique temporary name in the target's
// folder (a rename never crosses file systems); a rename failure names both
// files.
#include "archive/NewArchiveFile.h"

#include "archive/Errors.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"

namespace {
constexpr int32_t SharingViolation = 32;

// File or path not found: nothing is left to remove.
bool IsAbsent(int32_t Code) {
    return Code == 2 || Code == 3;
}
} // namespace

void RaiseRenameFailure(const std::string& From, const std::string& To) {
    throw EAbException("Cannot rename " + From + " to " + To, 0, From, To);
}

TAbNewArchiveFile::TAbNewArchiveFile(const std::string& Place, const std::string& ModeOf)
    : FName(CreateUniqueTempFile(ExtractFilePath(Place), "VMS")) {
    try {
        FFile = std::make_unique<TFileStream>(FName, fmOpenReadWrite | fmShareExclusive);
        if (FileExists(ModeOf)) CopyFileMode(ModeOf, *FFile);
    } catch (Exception& E) {
        Discard(E);
        throw;
    }
}

TAbNewArchiveFile::~TAbNewArchiveFile() {
    if (!FFile) return;
    FFile.reset();
    DeleteFile(FName);
}

void TAbNewArchiveFile::Discard(Exception& Failure) {
    FFile.reset();
    if (!DeleteFile(FName) && !IsAbsent(LastOSError())) NoteLeftover(Failure, FName);
}

void NoteLeftover(Exception& Failure, const std::string& Name) {
    Failure.AppendLeftBehind("\nTemporary file left behind: ", Name);
}

void TAbNewArchiveFile::Fill(TStream& Source, int64_t From, int64_t Count) {
    Source.Seek(From, soFromBeginning);
    if (Count > 0) FFile->CopyFrom(Source, Count);
    FlushFile(*FFile);
}

void TAbNewArchiveFile::MoveTo(const std::string& Name) {
    if (!RenameFile(FName, Name)) RaiseRenameFailure(FName, Name);
    FFile.reset();
}

std::unique_ptr<TFileStream> TAbNewArchiveFile::Replace(const std::string& Target) {
    if (!ReplaceFile(*FFile, Target)) RaiseRenameFailure(FName, Target);
    return std::move(FFile);
}

std::unique_ptr<TFileStream> TAbNewArchiveFile::Claim(const std::string& Target) {
    if (!RenameFile(FName, Target)) {
        // Another process made the file since it was found absent.
        if (FileExists(Target)) RaiseOSError(SharingViolation);
        RaiseRenameFailure(FName, Target);
    }
    FFile->Renamed(Target);
    return std::move(FFile);
}

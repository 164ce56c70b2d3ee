// The journal is a small text file: a first line naming the format, the
// scratch folder, then, once committed, the move that finishes the run. Names
// are written with "%", spaces and control bytes escaped as %XX, so that any
// name fits on one line. It is always replaced as a whole (WriteFileDurably),
// so it is read either as it was or as it became, never torn.
//
// Every step checks its outcome: a removal that fails for any reason but the
// entry being gone, a rename that fails, a sync that fails, all raise; the
// journal then stays for the next try.
#include "app/run/RunJournal.h"

#include "app/run/RunMessages.h"
#include "platform/DurableFiles.h"
#include "platform/Exceptions.h"
#include "platform/FileKind.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

const std::string Header = "Cumulor journal 2";

std::string Escape(const std::string& Name) {
    std::string Text;
    for (const char C : Name) {
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte <= ' ' || C == '%' || Byte == 127) {
            char Hex[4];
            std::snprintf(Hex, sizeof Hex, "%%%02X", Byte);
            Text += Hex;
        } else {
            Text += C;
        }
    }
    return Text;
}

std::string Unescape(const std::string& Text) {
    std::string Name;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '%' && I + 2 < Text.size()) {
            Name += static_cast<char>(std::stoi(Text.substr(I + 1, 2), nullptr, 16));
            I += 2;
        } else {
            Name += Text[I];
        }
    }
    return Name;
}

std::string ReadAll(const std::string& FileName) {
    TFileStream File(FileName, fmOpenRead | fmShareDenyNone);
    std::string Bytes(static_cast<size_t>(File.Size()), '\0');
    File.ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    return Bytes;
}

// A name relative to the working folder, as a person reads it.
std::string Shown(std::string Relative) {
    std::replace(Relative.begin(), Relative.end(), '\\', '/');
    return "« " + Relative + " »";
}

// A journal in a form this program does not write.
class EUnreadableJournal : public Exception {
public:
    EUnreadableJournal() : Exception("Le journal " + Shown(JournalFileName) + " est illisible") {}
};

[[noreturn]] void Raise(const std::string& What, int32_t Code) {
    throw EInOutError(What + " : " + SystemErrorMessage(Code), Code);
}

} // namespace

TRunJournal::TRunJournal(std::string Folder) : FFolder(std::move(Folder)) {}

bool TRunJournal::Exists() const {
    return EntryExists(Path(JournalFileName)) || EntryExists(DurableCompanionName(Path(JournalFileName)));
}

std::string TRunJournal::ScratchFolder() const {
    return Path(ScratchFolderName) + "\\";
}

void TRunJournal::Write(const std::string& Record) const {
    WriteFileDurably(Path(JournalFileName),
                     Header + "\nscratch " + Escape(ScratchFolderName) + "\n" + Record);
}

void TRunJournal::Begin() {
    Write("");
    if (!CreateDir(Path(ScratchFolderName)))
        Raise("Impossible de créer le dossier " + Shown(ScratchFolderName), LastOSError());
    Sync();
}

void TRunJournal::Commit(const std::string& From, const std::string& To) {
    Write("commit " + Escape(From) + " " + Escape(To) + "\n");
    // On the disk now: whatever a later look at the folder says, this run finishes forward.
    FMove = TMove(From, To);
}

std::optional<TRunJournal::TMove> TRunJournal::CommitRecord() const {
    std::istringstream Lines(ReadAll(Path(JournalFileName)));
    std::string Line;
    if (!std::getline(Lines, Line) || Line != Header) throw EUnreadableJournal();
    while (std::getline(Lines, Line)) {
        std::istringstream Words(Line);
        std::string Kind, From, To;
        Words >> Kind >> From >> To;
        if (Kind == "commit" && !To.empty()) return std::make_pair(Unescape(From), Unescape(To));
    }
    return std::nullopt;
}

void TRunJournal::Resolve() {
    // Once read, the record is remembered: the journal goes before the last
    // sync, and a second try must still know that the run was committed.
    if (EntryExists(Path(JournalFileName))) FMove = CommitRecord();
    FCommitted = FMove.has_value();
    if (FMove) MoveIn(FMove->first, FMove->second);
    Tidy();
}

void TRunJournal::MoveIn(const std::string& From, const std::string& To) {
    // The target is this run's result once its source is gone: a run never
    // starts beside a file of that name.
    if (EntryExists(Path(To))) {
        if (EntryExists(Path(From))) Raise("Impossible de renommer " + Shown(From) + " en " + Shown(To), 80);
        return;
    }
    if (!RenameFile(Path(From), Path(To))) {
        const int32_t Code = LastOSError();
        // Neither the source nor the target: the result was taken away by
        // other hands, and there is nothing left to move.
        if (Code == 2) return;
        Raise("Impossible de renommer " + Shown(From) + " en " + Shown(To), Code);
    }
    Sync();
}

void TRunJournal::Tidy() {
    if (!RemoveFolderTree(ScratchFolder()))
        Raise("Impossible de supprimer le dossier " + Shown(ScratchFolderName), LastOSError());
    Sync();
    Remove(DurableCompanionName(JournalFileName));
    Remove(JournalFileName);
    Sync();
}

void TRunJournal::Sync() const {
    try {
        SyncFolder(FFolder);
    } catch (const EInOutError& E) {
        throw EInOutError("Le disque n'a pas confirmé l'enregistrement du dossier : " + E.Message(),
                          E.ErrorCode, E.FileName);
    }
}

void TRunJournal::Remove(const std::string& Name) {
    if (DeleteFile(Path(Name))) return;
    const int32_t Code = LastOSError();
    if (EntryExists(Path(Name))) Raise("Impossible de supprimer " + Shown(Name), Code);
}

TSettled TRunJournal::Settle() {
    TSettled Settled;
    try {
        Resolve();
    } catch (const EUnreadableJournal& E) {
        Settled.Cause = E.what();
        Settled.Detail = E.what();
        Settled.Unreadable = true;
    } catch (const std::exception& E) {
        const TFailure Failure = DescribeFailure(E);
        Settled.Cause = CauseText(Failure.Kind);
        Settled.Detail = Failure.Detail;
    }
    if (FMove) Settled.Result = FMove->second;
    try {
        for (const std::string& Name : {DurableCompanionName(JournalFileName), std::string(JournalFileName),
                                        std::string(ScratchFolderName)})
            if (EntryExists(Path(Name))) Settled.Leftovers.push_back(Name);
        // A file of that name beside the result that was not moved is not the result.
        Settled.ResultInPlace = FMove && !EntryExists(Path(FMove->first)) && EntryExists(Path(FMove->second));
    } catch (const std::exception& E) {
        if (Settled.Cause.empty()) {
            const TFailure Failure = DescribeFailure(E);
            Settled.Cause = CauseText(Failure.Kind);
            Settled.Detail = Failure.Detail;
        }
        return Settled;
    }
    using enum TFolderState;
    if (!FCommitted)
        Settled.State = Unknown;
    else if (!Settled.Leftovers.empty())
        Settled.State = *FCommitted ? FinishedLater : PutBackLater;
    else if (!Settled.ResultInPlace)
        Settled.State = Unchanged;
    else
        Settled.State = Settled.Cause.empty() ? Finished : Unconfirmed;
    return Settled;
}

// The messages of a failed or refused run. Each says in plain French what went
// wrong, with which file, and ends with what to do; the engine's own text and
// codes never enter the sentence but travel beside it as the technical detail
// (the message box's details, batch mode's last line). A failure met once the
// run has begun writing is followed by the folder's state, checked after the
// journal was acted upon (StateText): a message never claims what it has not
// seen. Paths are shown as the user knows them (host paths).
#pragma once

#include "app/run/RunFailure.h"
#include "app/run/RunJournal.h"
#include "platform/Exceptions.h"

#include <string>

// A failure already worded for the user; the run passes it on unchanged.
class ERunError : public Exception {
public:
    explicit ERunError(std::string Message, std::string Detail = "")
        : Exception(std::move(Message)), FDetail(std::move(Detail)) {}
    // The engine's text and codes; empty when there are none.
    const std::string& Detail() const { return FDetail; }

private:
    std::string FDetail;
};

// Two details as one line, each once.
std::string JoinDetails(const std::string& First, const std::string& Second);

// What happened, as a phrase that follows a colon ("le disque est plein").
std::string CauseText(TFailureKind Kind);

// Folder is the working folder, internal form.
std::string FolderBusyText(const std::string& Folder);
std::string FolderUnusableText(const std::string& Folder, const TFailure& Failure);
// Writing in the folder failed: full disk, no right, failing disk, ...
std::string FolderWriteText(const std::string& Folder, const TFailure& Failure);
std::string RecoveredText(const std::string& Folder);
std::string FinishedEarlierText(const std::string& Folder);
std::string EarlierRunStuckText(const std::string& Folder);
std::string CheckFolderText();
std::string FinishFailedText(const std::string& Folder, const TFailure& Failure);
std::string OutputFailedText(const std::string& Folder, const TFailure& Failure);
// The folder's state as checked after a failure; the cause that made it so is
// left out when the message already gave it (HeadCause, a CauseText).
std::string StateText(const TSettled& Settled, const std::string& HeadCause);
std::string NoBackupText(const std::string& Folder);

std::string EarlierResultText(const std::string& Name);
std::string LeftoversText(const std::string& Names);
std::string SameNameText(const std::string& First, const std::string& Second);
std::string IdenticalScriptsText(const std::string& First, const std::string& Second);

// Backup is the file's name in the working folder. Reading it failed, or it
// is damaged, incomplete, no archive: the wording follows the failure's kind.
std::string BackupFailedText(const std::string& Backup, const TFailure& Failure);
std::string EmptyBackupText(const std::string& Backup);
std::string NoScriptText(const std::string& Backup);
std::string SeveralScriptsText(const std::string& Backup);
std::string PasswordText(const std::string& Backup);
// MissingLine: the start of a line every VORN script holds.
std::string NotVornScriptText(const std::string& Backup, const std::string& MissingLine);
std::string BadBaseText(const std::string& Backup);

// The folder named on the command line (a host path) is not there, or is a
// file; Usage is how to start the program on a folder ("cumulor --batch").
std::string MissingFolderText(const std::string& Given);
std::string FileNotFolderText(const std::string& Given, const std::string& Usage);
// The problem with a folder named on the command line; empty when there is none.
std::string GivenFolderProblem(const std::string& Given, const std::string& Usage);

// A new file that receives an archive's new content beside its final name
// and takes that name only once it is complete and flushed, so that a failed
// or killed save leaves the old file (or no file) in place. Until it is moved,
// the file is removed again on every path, also when its making fails half
// way.
#pragma once

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <memory>
#include <string>

class TAbNewArchiveFile {
public:
    // The file is made in Place's folder; ModeOf names the file whose
    // permission bits it takes, when that exists.
    TAbNewArchiveFile(const std::string& Place, const std::string& ModeOf);
    ~TAbNewArchiveFile();
    TAbNewArchiveFile(const TAbNewArchiveFile&) = delete;
    TAbNewArchiveFile& operator=(const TAbNewArchiveFile&) = delete;

    // Appends Count bytes of Source from From on, then flushes the file.
    void Fill(TStream& Source, int64_t From, int64_t Count);
    // Moves the file to a name that must be free.
    void MoveTo(const std::string& Name);
    // Puts the file in Target's place and hands over its open stream.
    std::unique_ptr<TFileStream> Replace(const std::string& Target);
    // Gives the file Target's name, which must be free, and hands over its open
    // stream; a file that took the name meanwhile is a sharing violation (32).
    std::unique_ptr<TFileStream> Claim(const std::string& Target);
    // Removes the file after Failure stopped the save; when the removal fails
    // too, Failure's message names the file left behind.
    void Discard(Exception& Failure);

private:
    std::string FName;
    std::unique_ptr<TFileStream> FFile;
};

// Adds to Failure's message that the file Name could not be removed.
void NoteLeftover(Exception& Failure, const std::string& Name);
// The failure of a rename that a save depends on.
[[noreturn]] void RaiseRenameFailure(const std::string& From, const std::string& To);

// The journal is a small text file: a first line naming the format, the
// scratch folder, then one line per planned rename. Names are written with
// "%", spaces and control bytes escaped as %XX, so that any file name fits on
// one line. It is always replaced as a whole (WriteFileDurably), so it is
// read either as it was or as it became, never torn.
#include "app/RunJournal.h"

#include "platform/DurableFiles.h"
#include "platform/Exceptions.h"
#include "platform/FileKind.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"
#include "platform/Streams.h"

#include <cstdio>
#include <sstream>

namespace {

const std::string Header = "Cumulor journal 1";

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

} // namespace

TRunJournal::TRunJournal(std::string Folder) : FFolder(std::move(Folder)) {}

bool TRunJournal::Exists() const {
    return EntryExists(Path(JournalFileName)) || EntryExists(DurableCompanionName(Path(JournalFileName)));
}

std::string TRunJournal::ScratchFolder() const {
    return Path(ScratchFolderName) + "\\";
}

void TRunJournal::Write(const TRenameList& Renames) const {
    std::string Text = Header + "\nscratch " + Escape(ScratchFolderName) + "\n";
    for (const auto& [From, To] : Renames) Text += "rename " + Escape(From) + " " + Escape(To) + "\n";
    WriteFileDurably(Path(JournalFileName), Text);
}

TRenameList TRunJournal::Read() const {
    // Only a companion left: the journal was being written for the first time.
    if (!EntryExists(Path(JournalFileName))) return {};
    std::istringstream Lines(ReadAll(Path(JournalFileName)));
    std::string Line;
    if (!std::getline(Lines, Line) || Line != Header)
        throw Exception(std::string("Le journal « ") + JournalFileName + " » est illisible");
    TRenameList Renames;
    while (std::getline(Lines, Line)) {
        std::istringstream Words(Line);
        std::string Kind, From, To;
        Words >> Kind >> From >> To;
        if (Kind == "rename") Renames.emplace_back(Unescape(From), Unescape(To));
    }
    return Renames;
}

void TRunJournal::Begin() {
    Write({});
    if (!CreateDir(Path(ScratchFolderName))) RaiseLastOSError();
    SyncFolder(FFolder);
}

void TRunJournal::Commit(const TRenameList& Renames) {
    Write(Renames);
    for (const auto& [From, To] : Renames) {
        if (RenameFile(Path(From), Path(To))) continue;
        const int32_t Code = LastOSError();
        RaiseOSError(EntryExists(Path(To)) ? 80 : Code);
    }
    SyncFolder(FFolder);
}

void TRunJournal::Finish() {
    if (!RemoveFolderTree(ScratchFolder())) RaiseLastOSError();
    DeleteFile(Path(JournalFileName));
    SyncFolder(FFolder);
}

void TRunJournal::RollBack() {
    const TRenameList Renames = Read();
    // A run stopped between removing its scratch folder and its journal: the
    // result goes back into a scratch folder made again, and away with it.
    if (!Renames.empty() && !EntryExists(Path(ScratchFolderName)) && !CreateDir(Path(ScratchFolderName)))
        RaiseLastOSError();
    for (auto Rename = Renames.rbegin(); Rename != Renames.rend(); ++Rename) {
        const std::string From = Path(Rename->first), To = Path(Rename->second);
        if (!EntryExists(From) && EntryExists(To) && !RenameFile(To, From)) RaiseLastOSError();
    }
    if (!RemoveFolderTree(ScratchFolder())) RaiseLastOSError();
    SyncFolder(FFolder);
    DeleteFile(Path(JournalFileName));
    DeleteFile(DurableCompanionName(Path(JournalFileName)));
    SyncFolder(FFolder);
}

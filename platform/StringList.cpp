#include "platform/StringList.h"

#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Streams.h"

#include <algorithm>
#include <limits>

void TStringList::RaiseIndexError(int32_t Index) {
    throw EListError(Format("Indice de liste hors limites (%d)", {Index}));
}

const std::string& TStringList::Get(int32_t Index) const {
    if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
    return FLines[static_cast<size_t>(Index)];
}

void TStringList::Put(int32_t Index, const std::string& Line) {
    if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
    FLines[static_cast<size_t>(Index)] = Line;
}

int32_t TStringList::Add(const std::string& Line) {
    Insert(Count(), Line);
    return Count() - 1;
}

void TStringList::Insert(int32_t Index, const std::string& Line) {
    if (Index < 0 || Index > Count() || Count() == std::numeric_limits<int32_t>::max())
        RaiseIndexError(Index);
    FLines.insert(FLines.begin() + Index, Line);
}

void TStringList::Delete(int32_t Index) {
    if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
    FLines.erase(FLines.begin() + Index);
}

int32_t TStringList::IndexOf(const std::string& Line) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (FLines[static_cast<size_t>(I)] == Line) return I;
    return -1;
}

void TStringList::SetText(const std::string& Text) {
    FLines.clear();
    const size_t Size = std::min(Text.find('\0'), Text.size());
    size_t Pos = 0;
    while (Pos < Size) {
        const size_t Stop = std::min(Text.find_first_of("\r\n", Pos), Size);
        FLines.push_back(Text.substr(Pos, Stop - Pos));
        Pos = Stop + 1;
        if (Stop + 1 < Size && Text[Stop] == '\r' && Text[Stop + 1] == '\n') ++Pos;
    }
}

std::string TStringList::Text() const {
    std::string Result;
    for (const std::string& Line : FLines) Result += Line + "\r\n";
    return Result;
}

void TStringList::LoadFromStream(TStream& Stream) {
    std::string Bytes(static_cast<size_t>(std::max<int64_t>(Stream.Size() - Stream.Position(), 0)), '\0');
    Stream.ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    SetText(Bytes);
}

void TStringList::LoadFromFile(const std::string& FileName) {
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(File);
}

void TStringList::SaveToStream(TStream& Stream) const {
    const std::string Bytes = Text();
    Stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

void TStringList::SaveToFile(const std::string& FileName) const {
    TFileStream File(FileName, fmCreate);
    SaveToStream(File);
    File.Close();
}

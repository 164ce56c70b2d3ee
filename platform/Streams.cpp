// TStream's derived operations and the memory stream; the file stream is
// each backend's own (FileStream.cpp), but for the words of a failed open.
#include "platform/Streams.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

void TStream::SetSize(int64_t) {}

int64_t TStream::Position() {
    return Seek(0, soFromCurrent);
}

void TStream::SetPosition(int64_t Pos) {
    Seek(Pos, soFromBeginning);
}

int64_t TStream::Size() {
    const int64_t Pos = Seek(0, soFromCurrent);
    const int64_t Result = Seek(0, soFromEnd);
    Seek(Pos, soFromBeginning);
    return Result;
}

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Erreur de lecture du flux");
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Erreur d'écriture du flux");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    const int64_t Result = Count;
    std::vector<uint8_t> Buffer(static_cast<size_t>(std::clamp<int64_t>(Count, 0, 1 << 16)));
    while (Count > 0) {
        const auto N = static_cast<int32_t>(std::min<int64_t>(Count, static_cast<int64_t>(Buffer.size())));
        Source.ReadBuffer(Buffer.data(), N);
        WriteBuffer(Buffer.data(), N);
        Count -= N;
    }
    return Result;
}

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
    if (FPosition < 0 || Count <= 0 || FPosition >= Size()) return 0;
    const auto N = static_cast<int32_t>(std::min<int64_t>(Count, Size() - FPosition));
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
    if (FPosition < 0 || Count <= 0) return 0;
    const int64_t End = FPosition + Count;
    if (End > Size()) FData.resize(static_cast<size_t>(End));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = End;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, int Origin) {
    switch (Origin) {
    case soFromBeginning:
        FPosition = Offset;
        break;
    case soFromCurrent:
        FPosition += Offset;
        break;
    case soFromEnd:
        FPosition = Size() + Offset;
        break;
    default:
        break;
    }
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
    if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
    Source.SetPosition(0);
    const int64_t Count = Source.Size();
    SetSize(Count);
    // Transfers are 32-bit: a large source comes over in pieces.
    for (int64_t Done = 0; Done < Count;) {
        const auto Piece = static_cast<int32_t>(std::min<int64_t>(Count - Done, 1 << 30));
        Source.ReadBuffer(FData.data() + Done, Piece);
        Done += Piece;
    }
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(File);
}

void TMemoryStream::SaveToStream(TStream& Dest) {
    for (int64_t Done = 0; Done < Size();) {
        const auto Piece = static_cast<int32_t>(std::min<int64_t>(Size() - Done, 1 << 30));
        Dest.WriteBuffer(FData.data() + Done, Piece);
        Done += Piece;
    }
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
    TFileStream File(FileName, fmCreate);
    SaveToStream(File);
    File.Close();
}

void TFileStream::RaiseOpenFailure(const std::string& FileName, uint16_t Mode, int32_t Code) {
    const std::string Reason = SystemErrorMessage(Code);
    if (Mode == fmCreate)
        throw EFCreateError("Impossible de créer le fichier " + FileName + ". " + Reason, Code, FileName);
    throw EFOpenError("Impossible d'ouvrir le fichier " + FileName + ". " + Reason, Code, FileName);
}

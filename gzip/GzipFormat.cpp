// Gzip member headers and trailers. Optional header fields other than the
// name (extra field, comment, header CRC) are read past and never written.
#include "gzip/GzipFormat.h"

#include "archive/Errors.h"

#include <array>

namespace {

constexpr uint8_t Id1 = 0x1F, Id2 = 0x8B, MethodDeflate = 8;
constexpr uint8_t FlagHeaderCrc = 2, FlagExtra = 4, FlagName = 8, FlagComment = 16, FlagsReserved = 0xE0;
constexpr uint8_t OsUnix = 3;

uint8_t ReadByte(TStream& Source) {
    uint8_t Byte;
    if (Source.Read(&Byte, 1) != 1) throw EAbGzipInvalid();
    return Byte;
}

uint32_t ReadLittleEndian(TStream& Source, int Bytes) {
    uint32_t Value = 0;
    for (int I = 0; I < Bytes; ++I) Value |= static_cast<uint32_t>(ReadByte(Source)) << (8 * I);
    return Value;
}

std::string ReadZeroTerminated(TStream& Source) {
    std::string Text;
    for (uint8_t Byte = ReadByte(Source); Byte != 0; Byte = ReadByte(Source))
        Text.push_back(static_cast<char>(Byte));
    return Text;
}

void WriteLittleEndian(TStream& Dest, uint32_t Value) {
    std::array<uint8_t, 4> Bytes;
    for (int I = 0; I < 4; ++I) Bytes[I] = static_cast<uint8_t>(Value >> (8 * I));
    Dest.WriteBuffer(Bytes.data(), 4);
}

} // namespace

bool IsGzipMember(TStream& Source) {
    int64_t Start = Source.Position();
    std::array<uint8_t, 3> Magic{};
    bool Result =
        Source.Read(Magic.data(), 3) == 3 && Magic[0] == Id1 && Magic[1] == Id2 && Magic[2] == MethodDeflate;
    Source.SetPosition(Start);
    return Result;
}

TGzipHeader ReadGzipHeader(TStream& Source) {
    if (ReadByte(Source) != Id1 || ReadByte(Source) != Id2 || ReadByte(Source) != MethodDeflate)
        throw EAbGzipInvalid();
    uint8_t Flags = ReadByte(Source);
    if (Flags & FlagsReserved) throw EAbGzipInvalid();
    TGzipHeader Header;
    Header.MTime = ReadLittleEndian(Source, 4);
    ReadLittleEndian(Source, 2); // extra flags, operating system
    if (Flags & FlagExtra) {
        int32_t Length = static_cast<int32_t>(ReadLittleEndian(Source, 2));
        if (Source.Position() > Source.Size() - Length) throw EAbGzipInvalid();
        Source.Seek(Length, soFromCurrent);
    }
    if (Flags & FlagName) Header.FileName = ReadZeroTerminated(Source);
    if (Flags & FlagComment) ReadZeroTerminated(Source);
    if (Flags & FlagHeaderCrc) ReadLittleEndian(Source, 2);
    return Header;
}

void WriteGzipHeader(TStream& Dest, const TGzipHeader& Header) {
    const uint8_t Start[] = {Id1, Id2, MethodDeflate,
                             static_cast<uint8_t>(Header.FileName.empty() ? 0 : FlagName)};
    Dest.WriteBuffer(Start, sizeof Start);
    WriteLittleEndian(Dest, Header.MTime);
    const uint8_t Tail[] = {0, OsUnix};
    Dest.WriteBuffer(Tail, sizeof Tail);
    if (!Header.FileName.empty())
        Dest.WriteBuffer(Header.FileName.c_str(), static_cast<int32_t>(Header.FileName.size()) + 1);
}

TGzipTrailer ReadGzipTrailer(TStream& Source) {
    TGzipTrailer Trailer;
    Trailer.Crc32 = ReadLittleEndian(Source, 4);
    Trailer.Size = ReadLittleEndian(Source, 4);
    return Trailer;
}

void WriteGzipTrailer(TStream& Dest, const TGzipTrailer& Trailer) {
    WriteLittleEndian(Dest, Trailer.Crc32);
    WriteLittleEndian(Dest, Trailer.Size);
}

// Reading and writing ustar headers. Numeric fields are octal text; a size
// past the octal field's 8 GiB is written, and read, in GNU's base-256 form.
// Other base-256 fields are refused rather than misread.
#include "tar/TarFormat.h"

#include "archive/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>

namespace {

using TBlock = std::array<uint8_t, TarBlockSize>;

// Field offsets and lengths of the ustar header.
constexpr int NameAt = 0, NameLen = 100;
constexpr int ModeAt = 100, IdLen = 8;
constexpr int UidAt = 108, GidAt = 116;
constexpr int SizeAt = 124, NumberLen = 12;
constexpr int MTimeAt = 136;
constexpr int ChecksumAt = 148, ChecksumLen = 8;
constexpr int TypeAt = 156;
constexpr int MagicAt = 257;
constexpr int PrefixAt = 345, PrefixLen = 155;

[[noreturn]] void RaiseInvalidTar(const std::string& Why) {
    throw EAbException("Invalid tar archive: " + Why);
}

// strnlen stops at the first NUL or at Len, so a name that fills its field with no terminator is
// read whole and the next field is left out.
std::string FieldText(const TBlock& Block, int At, int Len) {
    const auto* Start = reinterpret_cast<const char*>(Block.data() + At);
    return std::string(Start, strnlen(Start, Len));
}

// An octal field: leading blanks, digits, then a blank or NUL. Empty is 0.
// A first byte of 0x80 marks a positive big-endian number in the other bytes,
// which writers use for sizes past the octal range.
std::optional<int64_t> OctalField(const TBlock& Block, int At, int Len) {
    if (Block[At] == 0x80) {
        uint64_t Big = 0;
        for (int I = 1; I < Len; ++I) {
            // Checked before the shift: a value of at most max >> 8, shifted by 8 with a byte
            // added, is at most max, so the result fits a signed 64-bit number.
            if (Big > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) >> 8) return std::nullopt;
            Big = Big << 8 | Block[At + I];
        }
        return static_cast<int64_t>(Big);
    }
    // Any other first byte with the high bit set, such as the 0xFF of a negative base-256 number,
    // is refused.
    if (Block[At] & 0x80) return std::nullopt;
    int64_t Value = 0;
    int I = 0;
    while (I < Len && Block[At + I] == ' ') ++I;
    for (; I < Len && Block[At + I] >= '0' && Block[At + I] <= '7'; ++I) {
        Value = Value * 8 + (Block[At + I] - '0');
        // The test after each digit keeps Value at most max / 16, so the next multiplication by 8
        // cannot overflow.
        if (Value > std::numeric_limits<int64_t>::max() / 16) return std::nullopt;
    }
    // The digits must run to the end of the field or stop at a blank or NUL. "12x" is refused,
    // while a field of blanks or NULs passes as 0.
    if (I < Len && Block[At + I] != ' ' && Block[At + I] != 0) return std::nullopt;
    return Value;
}

// Unsigned sum of the block with the checksum field read as blanks; old
// writers summed signed bytes, so both sums are accepted.
bool ChecksumMatches(const TBlock& Block) {
    auto Stored = OctalField(Block, ChecksumAt, ChecksumLen);
    if (!Stored) return false;
    int64_t Unsigned = 0, Signed = 0;
    for (int I = 0; I < TarBlockSize; ++I) {
        // The two sums are equal while every byte is below 0x80; each byte from 0x80 up makes the
        // signed sum 256 smaller.
        uint8_t Byte = (I >= ChecksumAt && I < ChecksumAt + ChecksumLen) ? ' ' : Block[I];
        Unsigned += Byte;
        Signed += static_cast<int8_t>(Byte);
    }
    return *Stored == Unsigned || *Stored == Signed;
}

bool IsZeroBlock(const uint8_t* Block) {
    return std::all_of(Block, Block + TarBlockSize, [](uint8_t Byte) { return Byte == 0; });
}

// The room kept below the maximum lets TarPaddedSize add its 511 without overflow.
int64_t CheckedSize(int64_t Size) {
    if (Size < 0 || Size > std::numeric_limits<int64_t>::max() - TarBlockSize)
        RaiseInvalidTar("entry too large");
    return Size;
}

// Name and attribute records are small; one past this is damage.
constexpr int64_t kLargestRecord = 1 << 30;

std::string ReadText(TStream& Source, int64_t Size) {
    // The limit also keeps the cast to the 32-bit count of ReadBuffer exact.
    if (Size > kLargestRecord) RaiseInvalidTar("entry too large");
    std::string Text(static_cast<size_t>(Size), '\0');
    if (Size > 0) Source.ReadBuffer(Text.data(), static_cast<int32_t>(Size));
    // Skips the padding so that the stream stands at the next header: 700 bytes of text occupy
    // 1024, so 324 are passed over.
    Source.Seek(TarPaddedSize(Size) - Size, soFromCurrent);
    return Text;
}

// The path and size records of a pax extended header ("LEN key=value\n").
void ApplyPaxRecords(const std::string& Records, std::optional<std::string>& Path,
                     std::optional<int64_t>& Size) {
    // LEN counts the whole record, its own digits, the blank and the newline included. In "12
    // path=a/b\n" the blank is at 2, and the 8 characters from 3 on are the record; the next one
    // starts at 12.
    size_t At = 0;
    while (At < Records.size()) {
        size_t Blank = Records.find(' ', At);
        if (Blank == std::string::npos) RaiseInvalidTar("bad pax record");
        size_t Length = 0;
        for (size_t I = At; I < Blank; ++I) {
            // Stopping once Length exceeds the text keeps a long run of digits from overflowing
            // it.
            if (Records[I] < '0' || Records[I] > '9' || Length > Records.size())
                RaiseInvalidTar("bad pax record");
            Length = Length * 10 + (Records[I] - '0');
        }
        // Length must cover the digits, the blank and the newline. This keeps the substr count
        // below from going negative and makes At advance on every turn; a record with no digits
        // has Length 0 and fails here too.
        if (Length <= Blank - At + 1 || At + Length > Records.size() || Records[At + Length - 1] != '\n')
            RaiseInvalidTar("bad pax record");
        std::string Record = Records.substr(Blank + 1, At + Length - 1 - (Blank + 1));
        size_t Equals = Record.find('=');
        if (Equals != std::string::npos) {
            std::string Key = Record.substr(0, Equals), Value = Record.substr(Equals + 1);
            if (Key == "path") Path = Value;
            if (Key == "size") {
                // At most 12 digits, so stoll cannot go out of range.
                if (Value.empty() || Value.size() > 12 ||
                    Value.find_first_not_of("0123456789") != std::string::npos)
                    RaiseInvalidTar("bad pax size");
                Size = std::stoll(Value);
            }
        }
        At += Length;
    }
}

// Types '1' to '6' (links, devices, directories, FIFOs) have no data blocks, whatever their size
// field says. Every other flag, unknown ones included, counts as having data.
bool HasData(char TypeFlag) {
    return TypeFlag < '1' || TypeFlag > '6';
}

// Text longer than the field is cut, and text that fills it gets no NUL. Shorter text leaves the
// remaining bytes alone, so the block must start out zeroed.
void PutText(TBlock& Block, int At, int Len, const std::string& Text) {
    std::memcpy(Block.data() + At, Text.data(), std::min<size_t>(Text.size(), Len));
}

// Octal digits filling Len - 1 characters, then NUL; out-of-range values clamp.
void PutOctal(TBlock& Block, int At, int Len, int64_t Value) {
    // Three bits for each digit: a field of 8 holds 7 digits, at most 2097151, and mode 0644
    // becomes "0000644" and a NUL.
    int64_t Limit = (int64_t{1} << (3 * (Len - 1))) - 1;
    Value = std::clamp<int64_t>(Value, 0, Limit);
    for (int I = Len - 2; I >= 0; --I) {
        Block[At + I] = static_cast<uint8_t>('0' + (Value & 7));
        Value >>= 3;
    }
    Block[At + Len - 1] = 0;
}

// A size: octal as PutOctal, or past the octal range, 0x80 and the value big-endian.
void PutSize(TBlock& Block, int64_t Value) {
    // Eleven digits reach 8589934591. One more byte goes to the binary form: 0x80, then zeros but
    // for a 2 in the fifth byte from the end. A negative size goes to PutOctal, which makes it 0.
    if (Value < (int64_t{1} << (3 * (NumberLen - 1)))) return PutOctal(Block, SizeAt, NumberLen, Value);
    Block[SizeAt] = 0x80;
    for (int I = NumberLen - 1; I > 0; --I) {
        Block[SizeAt + I] = static_cast<uint8_t>(Value & 0xFF);
        Value >>= 8;
    }
}

// Must be the last step on a block: the checksum covers all the other fields, so a field changed
// afterwards would make the header invalid.
void WriteBlock(TStream& Dest, TBlock& Block, char TypeFlag) {
    Block[TypeAt] = static_cast<uint8_t>(TypeFlag);
    // The literal is split because "\000" would be read as a single octal escape, and the length
    // is given because the text contains a NUL.
    PutText(Block, MagicAt, 8,
            std::string("ustar\0"
                        "00",
                        8));
    std::fill(Block.begin() + ChecksumAt, Block.begin() + ChecksumAt + ChecksumLen, ' ');
    int64_t Sum = 0;
    for (uint8_t Byte : Block) Sum += Byte;
    // A length of 7 writes six digits and a NUL and leaves the eighth byte as the blank filled in
    // above. Six digits are enough, since 512 bytes of 255 sum to 130560, below 262144.
    PutOctal(Block, ChecksumAt, 7, Sum);
    Dest.WriteBuffer(Block.data(), TarBlockSize);
}

// Splits a long name into a ustar prefix and name at a "/"; empty when none fits.
std::optional<std::pair<std::string, std::string>> SplitForUstar(const std::string& Name) {
    for (size_t Slash = Name.find('/'); Slash != std::string::npos; Slash = Name.find('/', Slash + 1)) {
        // Takes the first "/" that leaves at most 100 characters after it. For 150 characters with
        // slashes at 20 and 60, the first leaves 129, too many, and the second 89, so the prefix
        // is the first 60. The slash itself is not stored, and a trailing one is no split point,
        // as it would leave an empty name.
        if (Slash <= static_cast<size_t>(PrefixLen) &&
            Name.size() - Slash - 1 <= static_cast<size_t>(NameLen) && Slash + 1 < Name.size())
            return std::make_pair(Name.substr(0, Slash), Name.substr(Slash + 1));
    }
    return std::nullopt;
}

} // namespace

int64_t TarPaddedSize(int64_t Size) {
    // Rounds up to whole blocks: 0 stays 0, 1 and 512 give 512, 513 gives 1024.
    return (Size + TarBlockSize - 1) / TarBlockSize * TarBlockSize;
}

bool IsTarBlock(const uint8_t* Block) {
    TBlock Copy;
    std::memcpy(Copy.data(), Block, TarBlockSize);
    // The zero block needs its own test: its stored checksum reads 0, but its sum with the field
    // as blanks is 256.
    return IsZeroBlock(Block) || ChecksumMatches(Copy);
}

bool ProbeTar(TStream& Source) {
    int64_t Start = Source.Position();
    TBlock Block;
    Source.SetPosition(0);
    bool Result = Source.Read(Block.data(), TarBlockSize) == TarBlockSize && IsTarBlock(Block.data());
    Source.SetPosition(Start);
    return Result;
}

std::vector<TTarEntry> ReadTarEntries(TStream& Source) {
    std::vector<TTarEntry> Entries;
    int64_t Size = Source.Size();
    Source.SetPosition(0);
    // A long name and a pax size come in records ahead of the entry they describe, so they are
    // held here until its own header is read.
    std::optional<std::string> LongName;
    std::optional<int64_t> PaxSize;
    std::optional<int32_t> EntryStart; // set at an entry's first record
    TBlock Block;
    while (Source.Position() + TarBlockSize <= Size) {
        int64_t HeaderAt = Source.Position();
        Source.ReadBuffer(Block.data(), TarBlockSize);
        if (IsZeroBlock(Block.data())) break;
        if (!ChecksumMatches(Block)) RaiseInvalidTar("header checksum mismatch");
        auto FieldSize = OctalField(Block, SizeAt, NumberLen);
        if (!FieldSize) RaiseInvalidTar("bad size field");
        char TypeFlag = static_cast<char>(Block[TypeAt]);
        bool IsRecord = TypeFlag == 'L' || TypeFlag == 'K' || TypeFlag == 'x' || TypeFlag == 'g';
        // A pax size belongs to the entry that follows, so a record's own length is always taken
        // from its own header.
        int64_t DataSize = CheckedSize(IsRecord ? *FieldSize : PaxSize.value_or(*FieldSize));
        if (!EntryStart) EntryStart = HeaderAt;
        // Checked before any data is read or skipped, and before ReadText allocates its buffer.
        // Subtracting from Size avoids the overflow that adding a huge padded size to the position
        // could cause.
        if (Source.Position() > Size - TarPaddedSize(DataSize)) RaiseInvalidTar("entry cut short");
        if (IsRecord) {
            std::string Text = ReadText(Source, DataSize);
            // c_str() ends the name at its first NUL, dropping the terminator that the record's
            // size counts.
            if (TypeFlag == 'L') LongName = Text.c_str();
            if (TypeFlag == 'x') ApplyPaxRecords(Text, LongName, PaxSize);
            continue;
        }
        TTarEntry Entry;
        Entry.TypeFlag = TypeFlag == 0 ? TarTypeFile : TypeFlag;
        Entry.Name = FieldText(Block, NameAt, NameLen);
        std::string Prefix = FieldText(Block, PrefixAt, PrefixLen);
        // The comparison includes the NUL after "ustar". GNU's older headers have a blank there
        // and use the prefix bytes for other data, which must not end up in the name.
        if (std::memcmp(Block.data() + MagicAt, "ustar", 6) == 0 && !Prefix.empty())
            Entry.Name = Prefix + "/" + Entry.Name;
        if (LongName) Entry.Name = *LongName;
        Entry.Mode = static_cast<uint32_t>(OctalField(Block, ModeAt, IdLen).value_or(0644) & 07777);
        Entry.MTime = OctalField(Block, MTimeAt, NumberLen).value_or(0);
        Entry.Size = HasData(Entry.TypeFlag) ? DataSize : 0;
        Entry.HeaderOffset = *EntryStart;
        Entry.DataOffset = Source.Position();
        Source.Seek(TarPaddedSize(Entry.Size), soFromCurrent);
        Entries.push_back(std::move(Entry));
        // Cleared after each entry, or the next one would inherit this one's long name or size.
        LongName.reset();
        PaxSize.reset();
        EntryStart.reset();
    }
    return Entries;
}

void WriteTarHeader(TStream& Dest, const TTarEntry& Entry) {
    TBlock Block{};
    std::string Name = Entry.Name, Prefix;
    if (Name.size() > static_cast<size_t>(NameLen)) {
        if (auto Split = SplitForUstar(Name)) {
            std::tie(Prefix, Name) = *Split;
        } else {
            // The record's size counts the NUL after the name, and c_str() supplies it.
            int32_t Length = static_cast<int32_t>(Entry.Name.size()) + 1;
            PutText(Block, NameAt, NameLen, "././@LongLink");
            PutOctal(Block, ModeAt, IdLen, 0644);
            PutOctal(Block, UidAt, IdLen, 0);
            PutOctal(Block, GidAt, IdLen, 0);
            PutOctal(Block, SizeAt, NumberLen, Length);
            PutOctal(Block, MTimeAt, NumberLen, 0);
            WriteBlock(Dest, Block, 'L');
            Dest.WriteBuffer(Entry.Name.c_str(), Length);
            WriteTarPadding(Dest, Length);
            Block = TBlock{};
            // The header itself keeps only the first 100 characters; ReadTarEntries replaces them
            // with the name from the record.
            Name.resize(NameLen);
        }
    }
    PutText(Block, NameAt, NameLen, Name);
    PutOctal(Block, ModeAt, IdLen, Entry.Mode);
    PutOctal(Block, UidAt, IdLen, 0);
    PutOctal(Block, GidAt, IdLen, 0);
    PutSize(Block, Entry.Size);
    // A time before 1970 is negative and is stored as 0 by the clamp.
    PutOctal(Block, MTimeAt, NumberLen, Entry.MTime);
    PutText(Block, PrefixAt, PrefixLen, Prefix);
    WriteBlock(Dest, Block, Entry.TypeFlag);
}

void WriteTarPadding(TStream& Dest, int64_t Size) {
    static const TBlock Zeros{};
    const auto Padding = static_cast<int32_t>(TarPaddedSize(Size) - Size);
    if (Padding > 0) Dest.WriteBuffer(Zeros.data(), Padding);
}

void WriteTarEnd(TStream& Dest) {
    static const TBlock Zeros{};
    Dest.WriteBuffer(Zeros.data(), TarBlockSize);
    Dest.WriteBuffer(Zeros.data(), TarBlockSize);
}

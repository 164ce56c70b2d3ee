// CP850 table and the two upper-casing rules.
#include "platform/CodePages.h"

#include <array>
#include <cstdint>

namespace {

// Unicode code points of the CP850 bytes 128..255.
constexpr std::array<uint16_t, 128> Cp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& Out, uint16_t CodePoint) {
    if (CodePoint < 0x800) {
        Out += static_cast<char>(0xC0 | (CodePoint >> 6));
    } else {
        Out += static_cast<char>(0xE0 | (CodePoint >> 12));
        Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    }
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
}

char AsciiUpper(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C;
}
char AsciiLower(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
}

} // namespace

std::string OemToAnsi(const std::string& Oem) {
    std::string Result;
    Result.reserve(Oem.size());
    for (const char C : Oem) {
        const auto Byte = static_cast<uint8_t>(C);
        if (Byte < 0x80)
            Result += C;
        else
            AppendUtf8(Result, Cp850[Byte - 0x80]);
    }
    return Result;
}

bool AreFileApisAnsi() {
    return true;
}

std::string AnsiUpperCase(const std::string& Text) {
    std::string Result = UpperCase(Text);
    // U+00E0..U+00FE are C3 A0..C3 BE; their capitals are 0x20 lower, U+00F7 excepted.
    for (size_t I = 0; I + 1 < Result.size(); ++I) {
        const auto Lead = static_cast<uint8_t>(Result[I]);
        const auto Next = static_cast<uint8_t>(Result[I + 1]);
        if (Lead == 0xC3 && Next >= 0xA0 && Next <= 0xBE && Next != 0xB7) {
            Result[I + 1] = static_cast<char>(Next - 0x20);
            ++I;
        }
    }
    return Result;
}

std::string UpperCase(const std::string& Text) {
    std::string Result = Text;
    for (char& C : Result) C = AsciiUpper(C);
    return Result;
}

std::string LowerCase(const std::string& Text) {
    std::string Result = Text;
    for (char& C : Result) C = AsciiLower(C);
    return Result;
}

int CompareText(const std::string& A, const std::string& B) {
    const size_t Common = A.size() < B.size() ? A.size() : B.size();
    for (size_t I = 0; I < Common; ++I) {
        const auto X = static_cast<uint8_t>(AsciiUpper(A[I]));
        const auto Y = static_cast<uint8_t>(AsciiUpper(B[I]));
        if (X != Y) return X < Y ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

bool SameText(const std::string& A, const std::string& B) {
    return CompareText(A, B) == 0;
}

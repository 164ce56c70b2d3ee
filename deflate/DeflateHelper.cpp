// Setters of TAbDeflateHelper and the level-letter table.
#include "deflate/DeflateHelper.h"

#include <cctype>

// Keeps the tuning limits, the option bits and the level letter in agreement. Setting a single
// limit or the options to a new value turns the letter into '?', while SetLevelLetter writes
// letter, options and limits together, straight into the fields, so that this mark is not set. An
// unlisted letter changes nothing. Assign saves the two result counts around the whole-object
// copy.
void TAbDeflateHelper::Assign(const TAbDeflateHelper& Source) {
    const int64_t CompressedCount = FCompressedCount;
    const int64_t PlainCount = FPlainCount;
    *this = Source;
    FCompressedCount = CompressedCount;
    FPlainCount = PlainCount;
}

void TAbDeflateHelper::SetLimit(int32_t& Field, int32_t Value) {
    if (Value == Field) return;
    Field = (Value != -1 && Value < 4) ? 4 : Value;
    FLevelLetter = '?';
}

void TAbDeflateHelper::SetSufficientLength(int32_t Value) {
    SetLimit(FSufficientLength, Value);
}
void TAbDeflateHelper::SetChainLimit(int32_t Value) {
    SetLimit(FChainLimit, Value);
}
void TAbDeflateHelper::SetLazyLimit(int32_t Value) {
    SetLimit(FLazyLimit, Value);
}

void TAbDeflateHelper::SetOptions(int32_t Value) {
    if (Value == FOptions) return;
    FOptions = Value;
    FLevelLetter = '?';
}

void TAbDeflateHelper::SetLevelLetter(char Letter) {
    struct Level {
        char Letter;
        bool KeepLazyBit;
        int32_t LowBits, Sufficient, Chain, Lazy;
    };
    static constexpr Level Levels[] = {
        {'0', false, 1, 8, 32, 16},   {'2', false, 15, 8, 32, 16}, {'f', true, 7, 4, 32, 6},
        {'n', false, 15, 16, 32, 24}, {'s', true, 7, 4, 4, 4},     {'x', false, 15, 64, 4096, 258},
    };
    const char Folded = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
    if (Folded == FLevelLetter) return;
    for (const Level& L : Levels) {
        if (L.Letter != Folded) continue;
        FLevelLetter = Folded;
        const int32_t Kept = L.KeepLazyBit ? (FOptions & dfoLazyMatch) : 0;
        // Bits from 16 up, such as dfoDeflate64, survive. For 'f' and 's' the lazy bit does too:
        // options 8 + 16 become 7 + 8 + 16 = 31.
        FOptions = (FOptions & ~0xF) | L.LowBits | Kept;
        FSufficientLength = L.Sufficient;
        FChainLimit = L.Chain;
        FLazyLimit = L.Lazy;
        return;
    }
}

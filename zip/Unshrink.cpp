// LZW decoding of shrunk data. Code 256 escapes a control value: 1 widens the
// codes by one bit (never past 13), 2 frees every leaf code of the table so that
// new strings reuse the lowest freed codes. Strings are unwound through their
// prefix chain onto a stack as deep as the table, which bounds any chain a
// corrupt stream can build (including cycles through undefined codes).
#include "zip/Unshrink.h"

#include <vector>

namespace {

constexpr int kTableSize = 8192;
constexpr int kFirstFree = 257;
constexpr int kMaxCodeSize = 13;
constexpr uint16_t kFree = 0xFFFF;

struct TShrinkTable {
    std::vector<uint16_t> Prefix = std::vector<uint16_t>(kTableSize, kFree);
    std::vector<uint8_t> Suffix = std::vector<uint8_t>(kTableSize, 0);

    TShrinkTable() {
        for (int Code = 0; Code < 256; ++Code) {
            Prefix[Code] = 0;
            Suffix[Code] = static_cast<uint8_t>(Code);
        }
    }

    bool IsFree(int Code) const { return Prefix[Code] == kFree; }

    int NextFreeFrom(int Code) const {
        while (Code < kTableSize && !IsFree(Code)) ++Code;
        return Code;
    }

    // Frees every code that is no other code's prefix. The whole table is
    // scanned: after an earlier clearing, codes above the next free one may be in use.
    void PartialClear() {
        std::vector<bool> IsParent(kTableSize, false);
        for (int Code = kFirstFree; Code < kTableSize; ++Code)
            if (!IsFree(Code) && Prefix[Code] >= kFirstFree) IsParent[Prefix[Code]] = true;
        for (int Code = kFirstFree; Code < kTableSize; ++Code)
            if (!IsParent[Code]) Prefix[Code] = kFree;
    }
};

} // namespace

void Unshrink(TAbUnzipInput& Input, TAbUnzipOutput& Output) {
    TShrinkTable Table;
    std::vector<uint8_t> Stack(kTableSize);
    int CodeSize = 9;
    int NextFree = kFirstFree;

    int OldCode = static_cast<int>(Input.ReadCodeBits(CodeSize));
    if (Input.Exhausted()) return;
    uint8_t LastByte = static_cast<uint8_t>(OldCode);
    Output.PutOutputByte(LastByte);

    while (!Input.Exhausted()) {
        int Code = static_cast<int>(Input.ReadCodeBits(CodeSize));
        while (Code == 256 && !Input.Exhausted()) {
            const uint32_t Control = Input.ReadCodeBits(CodeSize);
            if (Control == 1 && CodeSize < kMaxCodeSize) {
                ++CodeSize;
            } else if (Control == 2) {
                Table.PartialClear();
                NextFree = Table.NextFreeFrom(kFirstFree);
            }
            Code = static_cast<int>(Input.ReadCodeBits(CodeSize));
        }
        if (Input.Exhausted()) return;

        const int CodeRead = Code;
        int Depth = 0;
        // An undefined code (normally the one about to be defined) stands for
        // the previous string followed by that string's first byte.
        if (Table.IsFree(Code)) {
            Stack[Depth++] = LastByte;
            Code = OldCode;
        }
        while (Code >= kFirstFree) {
            if (Depth == kTableSize) return;
            if (Table.IsFree(Code)) {
                Stack[Depth++] = LastByte;
                Code = OldCode;
            } else {
                Stack[Depth++] = Table.Suffix[Code];
                Code = Table.Prefix[Code];
            }
        }
        LastByte = Table.Suffix[Code];
        Output.PutOutputByte(LastByte);
        while (Depth > 0) Output.PutOutputByte(Stack[--Depth]);

        if (NextFree < kTableSize) {
            Table.Prefix[NextFree] = static_cast<uint16_t>(OldCode);
            Table.Suffix[NextFree] = LastByte;
            NextFree = Table.NextFreeFrom(NextFree + 1);
        }
        OldCode = CodeRead;
    }
}

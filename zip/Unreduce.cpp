// Reduced data is a byte stream passed through two layers. The outer layer picks
// each byte either literally (8 bits) or as an index into the follower set of
// the byte before it. The inner layer reads that byte stream as literals, with
// DLE (144) introducing either a literal 144 (DLE 0) or a copy: the byte after
// DLE holds the length in its low bits and the distance's high bits in the rest;
// a length at its maximum takes one more byte, and a final byte gives the
// distance's low eight bits.
#include "zip/Unreduce.h"

#include "archive/Errors.h"

#include <array>

namespace {

constexpr uint8_t kDle = 144;
constexpr int kMaxFollowers = 32;

struct TFollowerSet {
    int Count = 0;
    std::array<uint8_t, kMaxFollowers> Bytes{};
};

// Bits needed to index a set of Count bytes: those of Count - 1, at least 1.
int IndexBits(int Count) {
    int Bits = 1;
    while ((1 << Bits) < Count) ++Bits;
    return Bits;
}

} // namespace

void Unreduce(TAbUnzipInput& Input, TAbUnzipOutput& Output, int Factor) {
    if (Factor < 1 || Factor > 4) throw EAbZipInvalidFactor();
    const int LengthMask = 0xFF >> Factor;
    const int DistanceShift = 8 - Factor;

    std::array<TFollowerSet, 256> Sets;
    for (int Preceding = 255; Preceding >= 0; --Preceding) {
        TFollowerSet& Set = Sets[Preceding];
        Set.Count = static_cast<int>(Input.ReadCodeBits(6));
        if (Set.Count > kMaxFollowers) return;
        for (int I = 0; I < Set.Count; ++I) Set.Bytes[I] = static_cast<uint8_t>(Input.ReadCodeBits(8));
    }

    enum { kLiteral, kAfterDle, kLengthByte, kDistanceByte } State = kLiteral;
    uint8_t LastByte = 0;
    int V = 0;
    int Length = 0;
    while (!Input.Exhausted() && !Output.Full()) {
        const TFollowerSet& Set = Sets[LastByte];
        if (Set.Count == 0 || Input.ReadCodeBits(1) == 1)
            LastByte = static_cast<uint8_t>(Input.ReadCodeBits(8));
        else
            LastByte = Set.Bytes[Input.ReadCodeBits(IndexBits(Set.Count))];
        if (Input.Exhausted()) return;

        switch (State) {
        case kLiteral:
            if (LastByte == kDle)
                State = kAfterDle;
            else
                Output.PutOutputByte(LastByte);
            break;
        case kAfterDle:
            if (LastByte == 0) {
                Output.PutOutputByte(kDle);
                State = kLiteral;
            } else {
                V = LastByte;
                Length = V & LengthMask;
                State = Length == LengthMask ? kLengthByte : kDistanceByte;
            }
            break;
        case kLengthByte:
            Length += LastByte;
            State = kDistanceByte;
            break;
        case kDistanceByte:
            Output.CopyMatch((V >> DistanceShift) * 256 + LastByte + 1, Length + 3);
            State = kLiteral;
            break;
        }
    }
}

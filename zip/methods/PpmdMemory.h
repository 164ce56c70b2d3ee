// The memory of the PPMd variant I model: one block of the size the item
// names, addressed by 32-bit offsets from its start (0 is "none"), and the
// allocator that carves it. The text seen so far grows up from the start;
// 12-byte units, in blocks of 1 to 128 units kept on 38 free lists, take the
// upper seven eighths, contexts from the top down and symbol lists from the
// bottom up. The encoder runs the same allocator, and when and how the
// memory runs out decides when its model restarts or is cut down, so every
// choice here (which list, which half of a split, when free blocks are
// merged) is part of the format.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

class TPpmdMemory {
public:
    static constexpr uint32_t kUnitSize = 12;
    static constexpr unsigned kFreeLists = 38;
    static constexpr uint32_t kStateSize = 6;

    // Size bytes, zero pages that the model touches only as it grows.
    explicit TPpmdMemory(uint32_t Size);

    // Empties the memory: no text, no units in use.
    void ResetMemory();

    uint16_t Get16(uint32_t O) const {
        uint16_t V;
        std::memcpy(&V, B + O, 2);
        return V;
    }
    void Set16(uint32_t O, unsigned V) {
        const auto W = static_cast<uint16_t>(V);
        std::memcpy(B + O, &W, 2);
    }
    uint32_t Get32(uint32_t O) const {
        uint32_t V;
        std::memcpy(&V, B + O, 4);
        return V;
    }
    void Set32(uint32_t O, uint32_t V) { std::memcpy(B + O, &V, 4); }

    // Context fields.
    uint8_t& LastSymbol(uint32_t C) { return B[C]; }
    uint8_t& Flags(uint32_t C) { return B[C + 1]; }
    unsigned TotalFreq(uint32_t C) const { return Get16(C + 2); }
    void SetTotalFreq(uint32_t C, unsigned V) { Set16(C + 2, V); }
    uint32_t Symbols(uint32_t C) const { return Get32(C + 4); }
    void SetSymbols(uint32_t C, uint32_t V) { Set32(C + 4, V); }
    uint32_t Shorter(uint32_t C) const { return Get32(C + 8); }
    void SetShorter(uint32_t C, uint32_t V) { Set32(C + 8, V); }
    static uint32_t OnlySymbol(uint32_t C) { return C + 2; }

    // Symbol fields.
    uint8_t& Symbol(uint32_t S) { return B[S]; }
    uint8_t& Freq(uint32_t S) { return B[S + 1]; }
    uint32_t Successor(uint32_t S) const { return Get32(S + 2); }
    void SetSuccessor(uint32_t S, uint32_t V) { Set32(S + 2, V); }
    void CopyState(uint32_t To, uint32_t From) { std::memmove(B + To, B + From, kStateSize); }
    void SwapStates(uint32_t A, uint32_t C) {
        uint8_t T[kStateSize];
        std::memcpy(T, B + A, kStateSize);
        std::memmove(B + A, B + C, kStateSize);
        std::memcpy(B + C, T, kStateSize);
    }

    // Free block fields.
    uint32_t Stamp(uint32_t N) const { return Get32(N); }
    uint32_t NextNode(uint32_t N) const { return Get32(N + 4); }
    uint32_t NodeUnits(uint32_t N) const { return Get32(N + 8); }

    // Units of the free list Indx; the smallest list holding Units units; bytes of Units units.
    static unsigned UnitsOfList(unsigned Indx);
    static unsigned ListOfUnits(unsigned Units);
    static uint32_t BytesOf(unsigned Units) { return Units * kUnitSize; }

    void PushFree(uint32_t Node, unsigned Indx);
    uint32_t PopFree(unsigned Indx);
    // Returns the tail of a block of OldIndx's size past NewIndx's size to the free lists.
    void SplitBlock(uint32_t Ptr, unsigned OldIndx, unsigned NewIndx);
    // Merges neighbouring free blocks and refiles them by size.
    void MergeFreeBlocks();
    uint32_t AllocUnitsSlowly(unsigned Indx);
    uint32_t AllocUnits(unsigned Indx);
    uint32_t AllocContext();
    uint32_t ShrinkUnits(uint32_t Old, unsigned OldUnits, unsigned NewUnits);
    void FreeUnits(uint32_t Block, unsigned Units);
    // A unit at the bottom of the units gives itself back to the text.
    void FreeUnitAtBottom(uint32_t Block);
    // Moves a block near the bottom of the units to a free one higher up, so
    // that the text can take the room back.
    uint32_t MoveUnitsUp(uint32_t Old, unsigned Units);
    // Gives the free blocks at the bottom of the units back to the text.
    void GiveBottomToText();
    // Bytes in use by text and units.
    uint32_t UsedMemory() const;

    uint8_t* B;
    const uint32_t Size;
    // The end of the text, the bottom of the units, and the gap of units
    // never used yet (symbol lists take its low end, contexts its high end).
    uint32_t Text = 0, UnitsStart = 0, GapLow = 0, GapHigh = 0;
    // Allocations that may still fail before the free blocks are merged again.
    uint32_t MergeCountdown = 0;
    std::array<uint32_t, kFreeLists> FreeList{};
    // The number of blocks on each free list.
    std::array<uint32_t, kFreeLists> FreeCounts{};

private:
    static constexpr uint32_t kFreeStamp = 0xFFFFFFFFu;
    struct TFree {
        void operator()(uint8_t* P) const;
    };
    std::unique_ptr<uint8_t, TFree> FHeap;
};

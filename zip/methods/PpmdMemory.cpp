// The PPMd model memory and its allocator; see PpmdMemory.h.
#include "zip/methods/PpmdMemory.h"

#include <cstdlib>
#include <new>

namespace {

// Unit counts of the free lists: 1-4, then steps of 2, 3 and 4 up to 128.
struct TUnitTables {
    std::array<uint8_t, TPpmdMemory::kFreeLists> ListUnits{};
    std::array<uint8_t, 128> UnitsList{};

    TUnitTables() {
        unsigned Step = 1, Units = 1;
        for (unsigned I = 0; I < TPpmdMemory::kFreeLists; ++I) {
            ListUnits[I] = static_cast<uint8_t>(Units);
            if (I == 3 || I == 7 || I == 11) ++Step;
            Units += Step;
        }
        for (unsigned I = 0, K = 0; K < 128; ++K) {
            if (ListUnits[I] < K + 1) ++I;
            UnitsList[K] = static_cast<uint8_t>(I);
        }
    }
};

const TUnitTables& UnitTables() {
    static const TUnitTables T;
    return T;
}

} // namespace

void TPpmdMemory::TFree::operator()(uint8_t* P) const {
    std::free(P);
}

TPpmdMemory::TPpmdMemory(uint32_t MemorySize) : Size(MemorySize) {
    // calloc leaves the pages untouched until the model reaches them.
    FHeap.reset(static_cast<uint8_t*>(std::calloc(Size + kUnitSize, 1)));
    if (!FHeap) throw std::bad_alloc();
    B = FHeap.get();
}

unsigned TPpmdMemory::UnitsOfList(unsigned Indx) {
    return UnitTables().ListUnits[Indx];
}

unsigned TPpmdMemory::ListOfUnits(unsigned Units) {
    return UnitTables().UnitsList[Units - 1];
}

void TPpmdMemory::ResetMemory() {
    FreeList.fill(0);
    FreeCounts.fill(0);
    Text = 0;
    GapHigh = Text + Size;
    GapLow = UnitsStart = GapHigh - Size / 8 / kUnitSize * 7 * kUnitSize;
    MergeCountdown = 0;
}

void TPpmdMemory::PushFree(uint32_t Node, unsigned Indx) {
    Set32(Node, kFreeStamp);
    Set32(Node + 4, FreeList[Indx]);
    Set32(Node + 8, UnitsOfList(Indx));
    FreeList[Indx] = Node;
    ++FreeCounts[Indx];
}

uint32_t TPpmdMemory::PopFree(unsigned Indx) {
    const uint32_t Node = FreeList[Indx];
    FreeList[Indx] = NextNode(Node);
    --FreeCounts[Indx];
    return Node;
}

void TPpmdMemory::SplitBlock(uint32_t Ptr, unsigned OldIndx, unsigned NewIndx) {
    unsigned Units = UnitsOfList(OldIndx) - UnitsOfList(NewIndx);
    Ptr += BytesOf(UnitsOfList(NewIndx));
    unsigned I = ListOfUnits(Units);
    if (UnitsOfList(I) != Units) {
        const unsigned K = UnitsOfList(--I);
        PushFree(Ptr + BytesOf(K), Units - K - 1);
    }
    PushFree(Ptr, I);
}

void TPpmdMemory::MergeFreeBlocks() {
    uint32_t Head = 0;
    uint32_t Prev = 0; // 0: Head itself, else the block whose next link to set
    auto Link = [&](uint32_t Node) {
        if (Prev == 0)
            Head = Node;
        else
            Set32(Prev + 4, Node);
        Prev = Node;
    };
    MergeCountdown = 1u << 13;
    FreeCounts.fill(0);
    if (GapLow != GapHigh) Set32(GapLow, 0);
    for (unsigned I = 0; I < kFreeLists; ++I) {
        uint32_t Next = FreeList[I];
        FreeList[I] = 0;
        while (Next != 0) {
            const uint32_t Node = Next;
            if (NodeUnits(Node) != 0) {
                Link(Node);
                for (;;) {
                    const uint32_t Node2 = Node + BytesOf(NodeUnits(Node));
                    if (Stamp(Node2) != kFreeStamp) break;
                    Set32(Node + 8, NodeUnits(Node) + NodeUnits(Node2));
                    Set32(Node2 + 8, 0);
                }
            }
            Next = NextNode(Node);
        }
    }
    if (Prev != 0) Set32(Prev + 4, 0);
    while (Head != 0) {
        uint32_t Node = Head;
        Head = NextNode(Node);
        unsigned Units = NodeUnits(Node);
        if (Units == 0) continue;
        for (; Units > 128; Units -= 128, Node += BytesOf(128)) PushFree(Node, kFreeLists - 1);
        unsigned I = ListOfUnits(Units);
        if (UnitsOfList(I) != Units) {
            const unsigned K = UnitsOfList(--I);
            PushFree(Node + BytesOf(K), Units - K - 1);
        }
        PushFree(Node, I);
    }
}

uint32_t TPpmdMemory::AllocUnitsSlowly(unsigned Indx) {
    if (MergeCountdown == 0) {
        MergeFreeBlocks();
        if (FreeList[Indx] != 0) return PopFree(Indx);
    }
    unsigned I = Indx;
    do {
        if (++I == kFreeLists) {
            const uint32_t Bytes = BytesOf(UnitsOfList(Indx));
            --MergeCountdown;
            if (UnitsStart - Text > Bytes) return UnitsStart -= Bytes;
            return 0;
        }
    } while (FreeList[I] == 0);
    const uint32_t Block = PopFree(I);
    SplitBlock(Block, I, Indx);
    return Block;
}

uint32_t TPpmdMemory::AllocUnits(unsigned Indx) {
    if (FreeList[Indx] != 0) return PopFree(Indx);
    const uint32_t Bytes = BytesOf(UnitsOfList(Indx));
    if (Bytes <= GapHigh - GapLow) {
        const uint32_t Block = GapLow;
        GapLow += Bytes;
        return Block;
    }
    return AllocUnitsSlowly(Indx);
}

uint32_t TPpmdMemory::AllocContext() {
    if (GapHigh != GapLow) return GapHigh -= kUnitSize;
    if (FreeList[0] != 0) return PopFree(0);
    return AllocUnitsSlowly(0);
}

uint32_t TPpmdMemory::ShrinkUnits(uint32_t Old, unsigned OldUnits, unsigned NewUnits) {
    const unsigned I0 = ListOfUnits(OldUnits), I1 = ListOfUnits(NewUnits);
    if (I0 == I1) return Old;
    if (FreeList[I1] != 0) {
        const uint32_t Block = PopFree(I1);
        std::memmove(B + Block, B + Old, BytesOf(NewUnits));
        PushFree(Old, I0);
        return Block;
    }
    SplitBlock(Old, I0, I1);
    return Old;
}

void TPpmdMemory::FreeUnits(uint32_t Block, unsigned Units) {
    PushFree(Block, ListOfUnits(Units));
}

void TPpmdMemory::FreeUnitAtBottom(uint32_t Block) {
    if (Block != UnitsStart)
        PushFree(Block, 0);
    else
        UnitsStart += kUnitSize;
}

uint32_t TPpmdMemory::MoveUnitsUp(uint32_t Old, unsigned Units) {
    const unsigned Indx = ListOfUnits(Units);
    if (Old > UnitsStart + 16 * 1024 || Old > FreeList[Indx]) return Old;
    const uint32_t Block = PopFree(Indx);
    std::memmove(B + Block, B + Old, BytesOf(Units));
    if (Old != UnitsStart)
        PushFree(Old, Indx);
    else
        UnitsStart += BytesOf(UnitsOfList(Indx));
    return Block;
}

void TPpmdMemory::GiveBottomToText() {
    std::array<uint32_t, kFreeLists> Count{};
    if (GapLow != GapHigh) Set32(GapLow, 0);
    uint32_t Node = UnitsStart;
    for (; Stamp(Node) == kFreeStamp; Node += BytesOf(NodeUnits(Node))) {
        Set32(Node, 0);
        ++Count[ListOfUnits(NodeUnits(Node))];
    }
    UnitsStart = Node;
    for (unsigned I = 0; I < kFreeLists; ++I) {
        uint32_t Link = 0; // 0: the list's head, else the block whose next link to follow
        while (Count[I] != 0) {
            uint32_t Cur = Link == 0 ? FreeList[I] : NextNode(Link);
            while (Stamp(Cur) == 0) {
                Cur = NextNode(Cur);
                if (Link == 0)
                    FreeList[I] = Cur;
                else
                    Set32(Link + 4, Cur);
                --FreeCounts[I];
                if (--Count[I] == 0) break;
            }
            Link = Cur;
        }
    }
}

uint32_t TPpmdMemory::UsedMemory() const {
    uint32_t Units = 0;
    for (unsigned I = 0; I < kFreeLists; ++I) Units += FreeCounts[I] * UnitsOfList(I);
    return Size - (GapHigh - GapLow) - (UnitsStart - Text) - BytesOf(Units);
}

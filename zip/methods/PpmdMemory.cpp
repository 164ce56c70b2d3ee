// The PPMd model memory and its allocator; see PpmdMemory.h.
#include "zip/methods/PpmdMemory.h"

#include <cstdlib>
#include <new>

namespace {

// Unit counts of the free lists: 1-4, then steps of 2, 3 and 4 up to 128.
struct TUnitTables {
    std::array<uint8_t, TPpmdMemory::kNumIndexes> Indx2Units{};
    std::array<uint8_t, 128> Units2Indx{};

    TUnitTables() {
        unsigned Step = 1, Units = 1;
        for (unsigned I = 0; I < TPpmdMemory::kNumIndexes; ++I) {
            Indx2Units[I] = static_cast<uint8_t>(Units);
            if (I == 3 || I == 7 || I == 11) ++Step;
            Units += Step;
        }
        for (unsigned I = 0, K = 0; K < 128; ++K) {
            if (Indx2Units[I] < K + 1) ++I;
            Units2Indx[K] = static_cast<uint8_t>(I);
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

unsigned TPpmdMemory::I2U(unsigned Indx) {
    return UnitTables().Indx2Units[Indx];
}

unsigned TPpmdMemory::U2I(unsigned Units) {
    return UnitTables().Units2Indx[Units - 1];
}

void TPpmdMemory::ResetMemory() {
    FreeList.fill(0);
    Stamps.fill(0);
    Text = 0;
    HiUnit = Text + Size;
    LoUnit = UnitsStart = HiUnit - Size / 8 / kUnitSize * 7 * kUnitSize;
    GlueCount = 0;
}

void TPpmdMemory::InsertNode(uint32_t Node, unsigned Indx) {
    Set32(Node, kEmptyNode);
    Set32(Node + 4, FreeList[Indx]);
    Set32(Node + 8, I2U(Indx));
    FreeList[Indx] = Node;
    ++Stamps[Indx];
}

uint32_t TPpmdMemory::RemoveNode(unsigned Indx) {
    const uint32_t Node = FreeList[Indx];
    FreeList[Indx] = NextNode(Node);
    --Stamps[Indx];
    return Node;
}

void TPpmdMemory::SplitBlock(uint32_t Ptr, unsigned OldIndx, unsigned NewIndx) {
    unsigned Units = I2U(OldIndx) - I2U(NewIndx);
    Ptr += U2B(I2U(NewIndx));
    unsigned I = U2I(Units);
    if (I2U(I) != Units) {
        const unsigned K = I2U(--I);
        InsertNode(Ptr + U2B(K), Units - K - 1);
    }
    InsertNode(Ptr, I);
}

void TPpmdMemory::GlueFreeBlocks() {
    uint32_t Head = 0;
    uint32_t Prev = 0; // 0: Head itself, else the block whose next link to set
    auto Link = [&](uint32_t Node) {
        if (Prev == 0)
            Head = Node;
        else
            Set32(Prev + 4, Node);
        Prev = Node;
    };
    GlueCount = 1u << 13;
    Stamps.fill(0);
    if (LoUnit != HiUnit) Set32(LoUnit, 0);
    for (unsigned I = 0; I < kNumIndexes; ++I) {
        uint32_t Next = FreeList[I];
        FreeList[I] = 0;
        while (Next != 0) {
            const uint32_t Node = Next;
            if (NodeUnits(Node) != 0) {
                Link(Node);
                for (;;) {
                    const uint32_t Node2 = Node + U2B(NodeUnits(Node));
                    if (Stamp(Node2) != kEmptyNode) break;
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
        for (; Units > 128; Units -= 128, Node += U2B(128)) InsertNode(Node, kNumIndexes - 1);
        unsigned I = U2I(Units);
        if (I2U(I) != Units) {
            const unsigned K = I2U(--I);
            InsertNode(Node + U2B(K), Units - K - 1);
        }
        InsertNode(Node, I);
    }
}

uint32_t TPpmdMemory::AllocUnitsRare(unsigned Indx) {
    if (GlueCount == 0) {
        GlueFreeBlocks();
        if (FreeList[Indx] != 0) return RemoveNode(Indx);
    }
    unsigned I = Indx;
    do {
        if (++I == kNumIndexes) {
            const uint32_t Bytes = U2B(I2U(Indx));
            --GlueCount;
            if (UnitsStart - Text > Bytes) return UnitsStart -= Bytes;
            return 0;
        }
    } while (FreeList[I] == 0);
    const uint32_t Block = RemoveNode(I);
    SplitBlock(Block, I, Indx);
    return Block;
}

uint32_t TPpmdMemory::AllocUnits(unsigned Indx) {
    if (FreeList[Indx] != 0) return RemoveNode(Indx);
    const uint32_t Bytes = U2B(I2U(Indx));
    if (Bytes <= HiUnit - LoUnit) {
        const uint32_t Block = LoUnit;
        LoUnit += Bytes;
        return Block;
    }
    return AllocUnitsRare(Indx);
}

uint32_t TPpmdMemory::AllocContext() {
    if (HiUnit != LoUnit) return HiUnit -= kUnitSize;
    if (FreeList[0] != 0) return RemoveNode(0);
    return AllocUnitsRare(0);
}

uint32_t TPpmdMemory::ShrinkUnits(uint32_t Old, unsigned OldUnits, unsigned NewUnits) {
    const unsigned I0 = U2I(OldUnits), I1 = U2I(NewUnits);
    if (I0 == I1) return Old;
    if (FreeList[I1] != 0) {
        const uint32_t Block = RemoveNode(I1);
        std::memmove(B + Block, B + Old, U2B(NewUnits));
        InsertNode(Old, I0);
        return Block;
    }
    SplitBlock(Old, I0, I1);
    return Old;
}

void TPpmdMemory::FreeUnits(uint32_t Block, unsigned Units) {
    InsertNode(Block, U2I(Units));
}

void TPpmdMemory::SpecialFreeUnit(uint32_t Block) {
    if (Block != UnitsStart)
        InsertNode(Block, 0);
    else
        UnitsStart += kUnitSize;
}

uint32_t TPpmdMemory::MoveUnitsUp(uint32_t Old, unsigned Units) {
    const unsigned Indx = U2I(Units);
    if (Old > UnitsStart + 16 * 1024 || Old > FreeList[Indx]) return Old;
    const uint32_t Block = RemoveNode(Indx);
    std::memmove(B + Block, B + Old, U2B(Units));
    if (Old != UnitsStart)
        InsertNode(Old, Indx);
    else
        UnitsStart += U2B(I2U(Indx));
    return Block;
}

void TPpmdMemory::ExpandTextArea() {
    std::array<uint32_t, kNumIndexes> Count{};
    if (LoUnit != HiUnit) Set32(LoUnit, 0);
    uint32_t Node = UnitsStart;
    for (; Stamp(Node) == kEmptyNode; Node += U2B(NodeUnits(Node))) {
        Set32(Node, 0);
        ++Count[U2I(NodeUnits(Node))];
    }
    UnitsStart = Node;
    for (unsigned I = 0; I < kNumIndexes; ++I) {
        uint32_t Link = 0; // 0: the list's head, else the block whose next link to follow
        while (Count[I] != 0) {
            uint32_t Cur = Link == 0 ? FreeList[I] : NextNode(Link);
            while (Stamp(Cur) == 0) {
                Cur = NextNode(Cur);
                if (Link == 0)
                    FreeList[I] = Cur;
                else
                    Set32(Link + 4, Cur);
                --Stamps[I];
                if (--Count[I] == 0) break;
            }
            Link = Cur;
        }
    }
}

uint32_t TPpmdMemory::UsedMemory() const {
    uint32_t Units = 0;
    for (unsigned I = 0; I < kNumIndexes; ++I) Units += Stamps[I] * I2U(I);
    return Size - (HiUnit - LoUnit) - (UnitsStart - Text) - U2B(Units);
}

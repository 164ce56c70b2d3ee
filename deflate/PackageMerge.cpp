// Package-merge on weights alone. A package at place q of a level's list is
// made of places 2q and 2q + 1 of the level below, and both leaves and packages
// keep their order in every list, so the items chosen at any level are a prefix
// of its list, and the leaves among them are a prefix of the sorted leaves. The
// lengths then follow from how many packages each level's chosen prefix holds,
// with no tree of nodes to build and walk.
#include "deflate/PackageMerge.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

namespace {

struct Leaf {
    uint64_t Weight;
    int Symbol;
};

void QuickSort(std::vector<Leaf>& Items, int L, int R) {
    while (L < R) {
        const uint64_t Pivot = Items[(L + R) / 2].Weight;
        int I = L - 1;
        int J = R + 1;
        for (;;) {
            do --J;
            while (Items[J].Weight > Pivot);
            do ++I;
            while (Items[I].Weight < Pivot);
            if (I < J)
                std::swap(Items[I], Items[J]);
            else
                break;
        }
        QuickSort(Items, L, J);
        L = J + 1;
    }
}

} // namespace

void GenerateCodeLengths(int MaxLength, const uint32_t* Weights, int Count, int32_t* Lengths, int Start) {
    if (MaxLength < 1 || MaxLength > 15)
        throw EAssertionFailed("GenerateCodeLengths: the maximum code length should be in the range 1..15");
    if (Count < 1 || Count > 286)
        throw EAssertionFailed("GenerateCodeLengths: the weight array must have 1..286 elements");
    if (Count >= (1 << MaxLength))
        throw EAssertionFailed("GenerateCodeLengths: the package-merge algorithm should always be feasible");

    int32_t* Result = Lengths + Start;
    std::vector<Leaf> Leaves;
    for (int S = 0; S < Count; ++S) {
        Result[S] = 0;
        if (Weights[S] != 0) Leaves.push_back({Weights[S], S});
    }
    if (Leaves.size() <= 1) {
        Result[Leaves.empty() ? 0 : Leaves[0].Symbol] = 1;
        return;
    }
    const int Used = static_cast<int>(Leaves.size());
    QuickSort(Leaves, 0, Used - 1);

    // Level 0 is the sorted leaves; each further level merges them with the packages of the one below.
    // A leaf goes before a package of equal weight.
    constexpr int MaxItems = 2 * 286;
    uint64_t Below[MaxItems];
    uint64_t Level[MaxItems];
    bool IsPackage[15][MaxItems];
    int Size = Used;
    for (int I = 0; I < Used; ++I) Below[I] = Leaves[I].Weight;
    for (int Depth = 1; Depth < MaxLength; ++Depth) {
        const int Packages = Size / 2;
        int NextLeaf = 0;
        int NextPair = 0;
        int Out = 0;
        while (NextLeaf < Used || NextPair < Packages) {
            const uint64_t PackageWeight =
                NextPair < Packages ? Below[2 * NextPair] + Below[2 * NextPair + 1] : 0;
            const bool TakeLeaf =
                NextLeaf < Used && (NextPair == Packages || Leaves[NextLeaf].Weight <= PackageWeight);
            IsPackage[Depth][Out] = !TakeLeaf;
            if (TakeLeaf) {
                Level[Out++] = Leaves[NextLeaf++].Weight;
            } else {
                Level[Out++] = PackageWeight;
                ++NextPair;
            }
        }
        Size = Out;
        std::copy(Level, Level + Size, Below);
    }

    // Every leaf counts once for itself. The top level's first 2u - 2 items are chosen; the packages
    // among a level's chosen items choose twice as many items of the level below, and each leaf
    // among those is one bit longer.
    auto PackagesAmong = [&](int Depth, int Items) {
        return Depth == 0 ? 0
                          : static_cast<int>(std::count(IsPackage[Depth], IsPackage[Depth] + Items, true));
    };
    for (const Leaf& Item : Leaves) Result[Item.Symbol] = 1;
    int Chosen = 2 * Used - 2;
    for (int Depth = MaxLength - 1; Depth >= 1 && Chosen > 0; --Depth) {
        Chosen = 2 * PackagesAmong(Depth, Chosen);
        const int LeavesChosen = Chosen - PackagesAmong(Depth - 1, Chosen);
        for (int J = 0; J < LeavesChosen; ++J) ++Result[Leaves[J].Symbol];
    }
}

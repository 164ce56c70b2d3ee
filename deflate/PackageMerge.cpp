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
        const uint64_t pivot = Items[(L + R) / 2].Weight;
        int i = L - 1;
        int j = R + 1;
        for (;;) {
            do --j;
            while (Items[j].Weight > pivot);
            do ++i;
            while (Items[i].Weight < pivot);
            if (i < j)
                std::swap(Items[i], Items[j]);
            else
                break;
        }
        QuickSort(Items, L, j);
        L = j + 1;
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

    int32_t* lengths = Lengths + Start;
    std::vector<Leaf> leaves;
    for (int s = 0; s < Count; ++s) {
        lengths[s] = 0;
        if (Weights[s] != 0) leaves.push_back({Weights[s], s});
    }
    if (leaves.size() <= 1) {
        lengths[leaves.empty() ? 0 : leaves[0].Symbol] = 1;
        return;
    }
    const int used = static_cast<int>(leaves.size());
    QuickSort(leaves, 0, used - 1);

    // Level 0 is the sorted leaves; each further level merges them with the packages of the one below.
    // A leaf goes before a package of equal weight.
    constexpr int kMaxItems = 2 * 286;
    uint64_t below[kMaxItems];
    uint64_t level[kMaxItems];
    bool isPackage[15][kMaxItems];
    int size = used;
    for (int i = 0; i < used; ++i) below[i] = leaves[i].Weight;
    for (int depth = 1; depth < MaxLength; ++depth) {
        const int packages = size / 2;
        int leaf = 0;
        int pair = 0;
        int out = 0;
        while (leaf < used || pair < packages) {
            const uint64_t packageWeight = pair < packages ? below[2 * pair] + below[2 * pair + 1] : 0;
            const bool takeLeaf = leaf < used && (pair == packages || leaves[leaf].Weight <= packageWeight);
            isPackage[depth][out] = !takeLeaf;
            if (takeLeaf) {
                level[out++] = leaves[leaf++].Weight;
            } else {
                level[out++] = packageWeight;
                ++pair;
            }
        }
        size = out;
        std::copy(level, level + size, below);
    }

    // Every leaf counts once for itself. The top level's first 2u - 2 items are chosen; the packages
    // among a level's chosen items choose twice as many items of the level below, and each leaf
    // among those is one bit longer.
    auto packagesAmong = [&](int Depth, int Items) {
        return Depth == 0 ? 0
                          : static_cast<int>(std::count(isPackage[Depth], isPackage[Depth] + Items, true));
    };
    for (const Leaf& leaf : leaves) lengths[leaf.Symbol] = 1;
    int chosen = 2 * used - 2;
    for (int depth = MaxLength - 1; depth >= 1 && chosen > 0; --depth) {
        chosen = 2 * packagesAmong(depth, chosen);
        const int leavesChosen = chosen - packagesAmong(depth - 1, chosen);
        for (int j = 0; j < leavesChosen; ++j) ++lengths[leaves[j].Symbol];
    }
}

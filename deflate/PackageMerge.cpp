// Package-merge over nodes held in one vector: a leaf names its symbol, a
// package its two children. Lengths are counted by walking the packages among
// the first 2u - 2 items of the last list (u used symbols) down to their leaves.
#include "deflate/PackageMerge.h"

#include <utility>
#include <vector>

#include "platform/Exceptions.h"

namespace {

struct Node {
    uint64_t Weight;
    int Symbol; // -1 for a package
    int Left;
    int Right;
};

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

void CountLeaves(const std::vector<Node>& Nodes, int Index, int32_t* Lengths) {
    const Node& n = Nodes[Index];
    if (n.Symbol >= 0) {
        ++Lengths[n.Symbol];
        return;
    }
    CountLeaves(Nodes, n.Left, Lengths);
    CountLeaves(Nodes, n.Right, Lengths);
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

    std::vector<Node> nodes;
    nodes.reserve(static_cast<std::size_t>(used) * 2 * MaxLength);
    std::vector<int> leafNodes;
    for (const Leaf& leaf : leaves) {
        leafNodes.push_back(static_cast<int>(nodes.size()));
        nodes.push_back({leaf.Weight, leaf.Symbol, -1, -1});
    }

    std::vector<int> list = leafNodes;
    std::vector<int> next;
    for (int level = 1; level < MaxLength; ++level) {
        next.clear();
        std::size_t leaf = 0;
        std::size_t pair = 0;
        // Packages come out in ascending weight, so the merge is a plain two-way merge.
        while (leaf < leafNodes.size() || pair + 1 < list.size()) {
            const bool havePackage = pair + 1 < list.size();
            const uint64_t packageWeight =
                havePackage ? nodes[list[pair]].Weight + nodes[list[pair + 1]].Weight : 0;
            if (leaf < leafNodes.size() && (!havePackage || nodes[leafNodes[leaf]].Weight <= packageWeight)) {
                next.push_back(leafNodes[leaf++]);
            } else {
                next.push_back(static_cast<int>(nodes.size()));
                nodes.push_back({packageWeight, -1, list[pair], list[pair + 1]});
                pair += 2;
            }
        }
        list.swap(next);
    }

    // Every leaf counts once for itself; each selected package adds one to each leaf inside it.
    for (const Leaf& leaf : leaves) lengths[leaf.Symbol] = 1;
    for (int k = 0; k < 2 * used - 2; ++k) {
        if (nodes[list[k]].Symbol < 0) CountLeaves(nodes, list[k], lengths);
    }
}

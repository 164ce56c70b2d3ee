// TAbNodeManager: hands out fixed-size nodes carved from 8192-byte pages.
// Nodes are never returned one by one; every page goes when the manager does.
// Free nodes are linked through their first pointer-sized word, so a node is
// at least that large and a multiple of it.
// It stays as one of the component's public classes for callers that want it;
// the merge does not use it (package-merge here needs no nodes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TAbNodeManager {
public:
    explicit TAbNodeManager(int32_t NodeSize);

    // An uninitialised node of the size given at construction.
    void* AllocNode();

    int32_t NodeSize() const { return FNodeSize; }
    int32_t NodesPerPage() const { return FNodesPerPage; }

private:
    void AddPage();

    void* FFreeList = nullptr;
    int32_t FNodeSize;
    int32_t FNodesPerPage;
    int32_t FPageSize;
    std::vector<std::unique_ptr<std::byte[]>> FPages;
};

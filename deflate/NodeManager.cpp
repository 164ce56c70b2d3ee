// A new page threads its nodes onto the free list from the lowest address
// up, so the node at the highest address is handed out first.
#include "deflate/NodeManager.h"

#include <cstring>

namespace {
constexpr int32_t PageSize = 8192;
constexpr int32_t LinkSize = sizeof(void*);
} // namespace

TAbNodeManager::TAbNodeManager(int32_t NodeSize) {
    FNodeSize = NodeSize <= LinkSize ? LinkSize : (NodeSize + LinkSize - 1) / LinkSize * LinkSize;
    FNodesPerPage = PageSize / FNodeSize;
    if (FNodesPerPage < 2) {
        FNodesPerPage = 1;
        FPageSize = FNodeSize;
    } else {
        FPageSize = PageSize;
    }
}

void TAbNodeManager::AddPage() {
    FPages.push_back(std::make_unique<std::byte[]>(FPageSize));
    std::byte* Page = FPages.back().get();
    for (int32_t I = 0; I < FNodesPerPage; ++I) {
        std::byte* Node = Page + I * FNodeSize;
        std::memcpy(Node, &FFreeList, sizeof FFreeList);
        FFreeList = Node;
    }
}

void* TAbNodeManager::AllocNode() {
    if (FFreeList == nullptr) AddPage();
    void* Node = FFreeList;
    std::memcpy(&FFreeList, Node, sizeof FFreeList);
    return Node;
}

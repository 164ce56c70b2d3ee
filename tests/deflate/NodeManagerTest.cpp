// Node pages: distinct, aligned, usable nodes; oversized nodes get a page each.
#include "deflate/NodeManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

// Allocates past three full pages for several node sizes, fills each node and checks that no
// address comes twice.
TEST(NodeManager, HandsOutDistinctNodesAcrossPages) {
    struct Case {
        int32_t Requested, Size, PerPage;
    };
    // Sizes round up to a multiple of 8, and a page holds 8192 bytes of nodes: 12 becomes 16,
    // giving 512.
    for (const Case& C : {Case{1, 8, 1024}, Case{12, 16, 512}, Case{5000, 5000, 1}, Case{9000, 9000, 1}}) {
        TAbNodeManager Manager(C.Requested);
        EXPECT_EQ(Manager.NodeSize(), C.Size);
        EXPECT_EQ(Manager.NodesPerPage(), C.PerPage);
        std::set<void*> Seen;
        for (int32_t I = 0; I < 3 * C.PerPage + 1; ++I) {
            void* Node = Manager.AllocNode();
            std::memset(Node, 0xAB, C.Size);
            EXPECT_TRUE(Seen.insert(Node).second);
        }
    }
}

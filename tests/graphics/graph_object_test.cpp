// The graph object's list tree: names and order, the shared data lists, closing and the root
// list handed out only while something is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/graphics/graph_object.h"

namespace {

// Items are numbered from 1 to slcnt, so the names come back in list order.
std::vector<std::string> names(const qor_list* list) {
    std::vector<std::string> out;
    for (int i = 1; i <= slcnt(list); ++i) {
        std::string_view name;
        slni(list, i, &name);
        out.emplace_back(name);
    }
    return out;
}

}  // namespace

TEST(GraphObject, MakesItsListTreeInOrderWithSharedDataLists) {
    qor_pool* pool = xmpoolc(4096, 4096, 0);
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    EXPECT_EQ(names(graph->main_list),
              (std::vector<std::string>{"EXCLVARS", "DISPVARS", "CCVARS", "BYVARS", "BYINFO",
                                        "BYGRPINFO", "PSEUDOMAP", "BYGROUP", "BYSELECT", "CCSELECT",
                                        "WIDGETS", "DISPLAY"}));
    EXPECT_EQ(names(graph->display), (std::vector<std::string>{"DATALIST", "COORDS", "DATALIST2",
                                                               "HLIST", "VLIST", "STATS", "LIMITS"}));
    // Appending through the coords handle makes DATA of datalist hold one item, so both name the
    // same list.
    slinsd(graph->coords, 2.5, QOR_SL_APPEND, "X");
    qor_list* data = nullptr;
    ASSERT_EQ(slgnl(graph->datalist, "DATA", &data), 0);
    EXPECT_EQ(slcnt(data), 1);
    qor_list_id id = 0;
    EXPECT_EQ(rskggl(pool, graph, &id), RSKG_OK);
    EXPECT_EQ(id, slid(graph->main_list));

    rskgcls(pool, graph);
    EXPECT_EQ(graph->coords, nullptr);   // no handle is left naming a freed list
    // Once closed, rskggl refuses and sets the id to 0.
    EXPECT_EQ(rskggl(pool, graph, &id), RSKG_NOT_OPEN);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(rskg_make_lists(pool, graph), RSKG_OK);   // a closed object can be filled again
    EXPECT_EQ(slcnt(graph->main_list), 12);
    rskgtrm(pool, graph);
    // Closing or ending a null graph is accepted.
    rskgcls(pool, nullptr);
    rskgtrm(pool, nullptr);
    // Every block the graph took from the pool has been given back.
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);
    xmpoold(pool);
}

TEST(GraphObject, ARefusedAllocationLeavesARecordThatDestroysCleanly) {
    qor_pool* pool = xmpoolc(4096, 4096, 0);
    rskgraf* graph = nullptr;
    // Refusing the first allocation makes rskgint fail and leaves the graph null; the loop then
    // refuses each later allocation in turn, destroying every partial record, until a pass leaves
    // the refusal unused.
    qor_pool_fail_nth(1);
    EXPECT_EQ(rskgint(pool, &graph), RSKG_LIST_FAILED);
    qor_pool_fail_nth(0);
    EXPECT_EQ(graph, nullptr);
    for (long n = 2; n < 200; ++n) {
        graph = nullptr;
        qor_pool_fail_nth(n);
        int rc = rskgint(pool, &graph);
        long left = qor_pool_fail_nth(0);
        rskgtrm(pool, graph);
        EXPECT_EQ(qor_pool_live_blocks(pool), 0u) << n;
        if (left > 0) {
            EXPECT_EQ(rc, RSKG_OK);
            break;
        }
    }
    xmpoold(pool);
}

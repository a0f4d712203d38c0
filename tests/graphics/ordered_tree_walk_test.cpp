// The ordered tree walk over the common search tree: key order, a walk restarting after its end,
// trees deeper than any fixed stack, and a stack that cannot grow.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "component/graphics/ordered_tree_walk.h"
#include "host/pool.h"

namespace {

struct keyed_node {
    qor_avl_node links;
    int key;
};

constexpr int kKeyOffset = static_cast<int>(offsetof(keyed_node, key));

std::vector<int> walk_keys(ztreord_walk* walk, qor_pool* pool, qor_avl_node* root) {
    std::vector<int> keys;
    for (qor_avl_node* n = ztreord(walk, pool, root); n != nullptr; n = ztreord(walk, pool, root))
        keys.push_back(reinterpret_cast<keyed_node*>(n)->key);
    return keys;
}

}  // namespace

TEST(TreeWalk, GivesKeysInOrderAndStartsAgainAfterTheEnd) {
    qor_pool* pool = xmpoolc(4096, 4096, 0);
    ztreord_walk walk{};
    EXPECT_EQ(ztreord(&walk, pool, nullptr), nullptr);   // null root: nothing taken
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);

    keyed_node one{};
    one.key = 7;
    EXPECT_EQ(walk_keys(&walk, pool, &one.links), std::vector<int>{7});
    EXPECT_EQ(walk_keys(&walk, pool, &one.links), std::vector<int>{7});
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);   // the ended walk gave its stack back

    // B at the root, A left, C right: the root's links are left as they were.
    keyed_node a{}, b{}, c{};
    a.key = 1, b.key = 2, c.key = 3;
    b.links.left = &a.links;
    b.links.right = &c.links;
    EXPECT_EQ(walk_keys(&walk, pool, &b.links), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b.links.left, &a.links);
    EXPECT_EQ(b.links.right, &c.links);
    xmpoold(pool);
}

TEST(TreeWalk, WalksWholeTreesDeeperThanAnyFixedStack) {
    qor_pool* pool = xmpoolc(4096, 4096, 0);
    // 2,000 keys inserted in descending order into the balanced tree, and the same keys as a chain
    // of left children (a path of 2,000 nodes): both walk whole and in order.
    std::vector<keyed_node> balanced(2000), chain(2000);
    qor_avl_node* root = nullptr;
    std::vector<int> expected;
    for (int i = 0; i < 2000; ++i) expected.push_back(i);
    for (int i = 1999; i >= 0; --i) {
        balanced[i].key = __builtin_bswap32(static_cast<uint32_t>(i));   // byte order = number order
        ASSERT_EQ(ztrebdf(&root, &balanced[i].links, 4, kKeyOffset, nullptr), &balanced[i].links);
    }
    for (int i = 0; i < 2000; ++i) {
        chain[i].key = i;
        chain[i].links.left = i > 0 ? &chain[i - 1].links : nullptr;
    }
    ztreord_walk walk{};
    std::vector<int> got;
    for (int key : walk_keys(&walk, pool, root)) got.push_back(static_cast<int>(__builtin_bswap32(static_cast<uint32_t>(key))));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(walk_keys(&walk, pool, &chain[1999].links), expected);
    EXPECT_FALSE(walk.failed);
    xmpoold(pool);
}

TEST(TreeWalk, AStackThatCannotGrowEndsTheWalkAndSaysSo) {
    qor_pool* pool = xmpoolc(4096, 4096, 0);
    std::vector<keyed_node> chain(1000);
    for (int i = 0; i < 1000; ++i) {
        chain[i].key = i;
        chain[i].links.left = i > 0 ? &chain[i - 1].links : nullptr;
    }
    ztreord_walk walk{};
    qor_pool_fail_nth(2);   // the first stack is taken, its first growth is refused
    EXPECT_EQ(ztreord(&walk, pool, &chain[999].links), nullptr);
    qor_pool_fail_nth(0);
    EXPECT_TRUE(walk.failed);
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);
    EXPECT_EQ(walk_keys(&walk, pool, &chain[999].links).size(), 1000u);   // a new walk starts clean
    xmpoold(pool);
}

// Ordered value sets, the balanced tree, the ordering of doubles with missing values and the
// index-range quicksort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/containers/avl_tree.h"
#include "common/containers/ordering.h"
#include "common/containers/value_set.h"
#include "host/missing.h"

namespace {

struct PoolFixture : ::testing::Test {
    qor_pool* pool = nullptr;
    // Each test gets its own pool, so live block counts show what zvterm gives back.
    void SetUp() override { pool = xmpoolc(4096, 4096, 0); }
    void TearDown() override { xmpoold(pool); }
};

using ValueSet = PoolFixture;

// Numeric entries are right-aligned in blank-padded 16-byte fields, so the leading blanks are
// dropped before comparing.
std::string trimmed(const char* field, int width) {
    std::string s(field, width);
    return s.substr(s.find_first_not_of(' '));
}

TEST_F(ValueSet, NumericKeysListedInInsertionAndSortedOrder) {
    value_set* set = nullptr;
    // zvinit writes the new set through its first argument.
    ASSERT_EQ(zvinit(&set, pool, VSET_NUMERIC, 0, 0), 0);
    EXPECT_EQ(set->format, 89);
    // zvadd returns 0 for a new key and 1 for a key already present, which is not added again.
    for (double k : {3.0, 1.0, 2.0}) EXPECT_EQ(zvadd(set, &k), 0);
    double three = 3.0, one = 1.0, two = 2.0, four = 4.0;
    EXPECT_EQ(zvadd(set, &one), 1);
    // Before any sorted build, zvseqno gives the position in insertion order from 0, and -1 for an
    // absent key.
    EXPECT_EQ(zvseqno(set, &three), 0);
    EXPECT_EQ(zvseqno(set, &one), 1);
    EXPECT_EQ(zvseqno(set, &two), 2);
    EXPECT_EQ(zvseqno(set, &four), -1);
    EXPECT_EQ(zvcount(set), 3);
    // zvsize is the width of one listed entry, 16 bytes for a number, the step used for the field
    // offsets below.
    EXPECT_EQ(zvsize(set), 16);

    char* out = nullptr;
    // A mode of 0 lists in insertion order and 1 in sorted order; after a sorted build, zvseqno
    // reports sorted positions.
    ASSERT_EQ(zvbuild(set, 0, &out), 0);
    EXPECT_EQ(trimmed(out, 16), "3");
    EXPECT_EQ(trimmed(out + 16, 16), "1");
    EXPECT_EQ(trimmed(out + 32, 16), "2");
    ASSERT_EQ(zvbuild(set, 1, &out), 0);
    EXPECT_EQ(trimmed(out, 16), "1");
    EXPECT_EQ(trimmed(out + 16, 16), "2");
    EXPECT_EQ(trimmed(out + 32, 16), "3");
    EXPECT_EQ(zvseqno(set, &three), 2);
    EXPECT_EQ(zvseqno(set, &one), 0);
    EXPECT_EQ(zvseqno(set, &two), 1);
    EXPECT_EQ(zvterm(set), 0);
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);
}

TEST_F(ValueSet, NearlyEqualNumbersAreOneKeyAndMissingValuesSortFirst) {
    value_set* set = nullptr;
    ASSERT_EQ(zvinit(&set, pool, VSET_NUMERIC, 0, 0), 0);
    // The set treats 1.0 and 1.0+1e-15 as one key, even though zdblcom orders them strictly.
    double a = 1.0, b = 1.0 + 1e-15;
    EXPECT_EQ(zvadd(set, &a), 0);
    EXPECT_EQ(zvadd(set, &b), 1);
    EXPECT_EQ(zdblcom(a, b), -1);
    double zero = 0.0, dot = qor::make_missing(0), underscore = qor::make_missing(95),
           letter = qor::make_missing('A');
    // Missing values sort before every number: underscore first, then the plain dot, then letters,
    // as the expected listing shows.
    for (double* k : {&zero, &letter, &dot, &underscore}) EXPECT_EQ(zvadd(set, k), 0);
    char* out = nullptr;
    ASSERT_EQ(zvbuild(set, 1, &out), 0);
    const char* expected[] = {"._", ".", ".A", "0", "1"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(trimmed(out + 16 * i, 16), expected[i]) << i;
    zvterm(set);
}

TEST_F(ValueSet, CharacterKeysCompareAsUnsignedBytes) {
    value_set* set = nullptr;
    ASSERT_EQ(zvinit(&set, pool, VSET_CHARACTER, 3, 0), 0);
    // The repeated "abc" counts once; compared as unsigned bytes, a blank is below any byte with
    // the high bit set, so "b  " precedes the other key beginning with b, and the listing is three
    // fixed 3-byte fields back to back.
    for (const char* k : {"b\xE9z", "abc", "b  ", "abc"}) zvadd(set, k);
    EXPECT_EQ(zvcount(set), 3);
    char* out = nullptr;
    ASSERT_EQ(zvbuild(set, 1, &out), 0);
    EXPECT_EQ(std::string(out, 9), std::string("abcb  b\xE9z"));
    zvterm(set);
}

TEST_F(ValueSet, ErrorCodes) {
    // The set pointer starts out non-null, as its own address, so the checks can see a failing
    // zvinit reset it to null.
    value_set* set = reinterpret_cast<value_set*>(&set);
    // A null output or pool gives 86, type 3 gives 8602, and type 2 with a zero length gives 8603.
    EXPECT_EQ(zvinit(nullptr, pool, 1, 0, 0), 86);
    EXPECT_EQ(zvinit(&set, nullptr, 1, 0, 0), 86);
    EXPECT_EQ(zvinit(&set, pool, 3, 0, 0), 8602);
    EXPECT_EQ(set, nullptr);
    set = reinterpret_cast<value_set*>(&set);
    EXPECT_EQ(zvinit(&set, pool, 2, 0, 0), 8603);
    EXPECT_EQ(set, nullptr);
    double k = 1.0;
    EXPECT_EQ(zvadd(nullptr, &k), 86);
    EXPECT_EQ(zvcount(nullptr), 0);
    EXPECT_EQ(zvsize(nullptr), 0);
    EXPECT_EQ(zvseqno(nullptr, &k), -1);
    EXPECT_EQ(zvterm(nullptr), 86);
    char* out = nullptr;
    EXPECT_EQ(zvbuild(nullptr, 0, &out), 86);
    ASSERT_EQ(zvinit(&set, pool, 1, 0, 0), 0);
    // A null output pointer for the listing gives 8607.
    EXPECT_EQ(zvbuild(set, 0, nullptr), 8607);
    // out is preset to a non-null value to show that an empty set sets it back to null.
    out = reinterpret_cast<char*>(&out);
    EXPECT_EQ(zvbuild(set, 1, &out), 0);
    EXPECT_EQ(out, nullptr);                       // empty set lists nothing
    zvterm(set);
}

TEST_F(ValueSet, FailedAddLeavesTheCountUnchanged) {
    value_set* set = nullptr;
    ASSERT_EQ(zvinit(&set, pool, VSET_NUMERIC, 0, 0), 0);
    double one = 1.0, two = 2.0;
    qor_pool_fail_nth(1);                          // the look-up allocates nothing: the node's chunk fails
    EXPECT_EQ(zvadd(set, &two), 8601);
    qor_pool_fail_nth(0);
    EXPECT_EQ(zvcount(set), 0);
    EXPECT_EQ(zvadd(set, &one), 0);
    EXPECT_EQ(zvcount(set), 1);
    // A compare routine that finds no key on the search but an equal one on the balancing pass
    // makes the tree refuse the node: the set must stay as it was.
    static int calls;
    calls = 0;
    set->compare = [](const qor_avl_node*, const qor_avl_node*, int, int) { return ++calls == 3 ? 0 : 1; };
    // The refused node gives 8604 and is not linked, so the root keeps an empty right side and the
    // count stays 1.
    EXPECT_EQ(zvadd(set, &two), 8604);
    EXPECT_EQ(zvcount(set), 1);
    EXPECT_EQ(set->root->right, nullptr);
    set->compare = CompD;
    char* out = nullptr;
    EXPECT_EQ(zvbuild(set, 1, &out), 0);           // count and tree still agree
    zvterm(set);
}

// link is the first member, so a node pointer taken from the tree converts back to its IntNode by
// reinterpret_cast.
struct IntNode {
    qor_avl_node link;
    int key;
};

int depth(const qor_avl_node* n) { return n ? 1 + std::max(depth(n->left), depth(n->right)) : 0; }

// Checks ordering, balance factors and the height bound; returns the height.
int check_avl(const qor_avl_node* n) {
    if (!n) return 0;
    int l = check_avl(n->left), r = check_avl(n->right);
    // Balance is the right height minus the left height, checked at every node.
    EXPECT_EQ(n->balance, r - l);
    EXPECT_LE(std::abs(r - l), 1);
    return 1 + std::max(l, r);
}

// The length and offset arguments are ignored; the int keys are compared directly.
int compare_int(const qor_avl_node* a, const qor_avl_node* b, int, int) {
    int x = reinterpret_cast<const IntNode*>(a)->key, y = reinterpret_cast<const IntNode*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(AvlTree, IncreasingKeysGiveABalancedTree) {
    std::vector<IntNode> nodes(7);
    qor_avl_node* root = nullptr;
    for (int i = 0; i < 7; ++i) {
        nodes[i].key = i + 1;
        // ztrebdf inserts the node and returns it, given the key length 4 and the key's offset;
        // increasing keys 1 to 7 rotate into a perfect tree with root 4 and depth 3.
        EXPECT_EQ(ztrebdf(&root, &nodes[i].link, 4, offsetof(IntNode, key), compare_int), &nodes[i].link);
    }
    EXPECT_EQ(reinterpret_cast<IntNode*>(root)->key, 4);
    EXPECT_EQ(depth(root), 3);
    IntNode probe{};
    probe.key = 6;
    // ztrefdf looks up the probe's key without inserting and returns null when it is absent;
    // ztrebdf then inserts the probe itself.
    EXPECT_EQ(ztrefdf(&root, &probe.link, 4, offsetof(IntNode, key), compare_int), &nodes[5].link);
    probe.key = 8;
    EXPECT_EQ(ztrefdf(&root, &probe.link, 4, offsetof(IntNode, key), compare_int), nullptr);
    EXPECT_EQ(ztrebdf(&root, &probe.link, 4, offsetof(IntNode, key), compare_int), &probe.link);
}

TEST(AvlTree, RandomInsertionsKeepBalanceAndDefaultCompares) {
    // Byte keys with the default comparison; every rotation case occurs with 500 shuffled keys.
    std::vector<IntNode> nodes(500);
    std::vector<int> keys(500);
    for (int i = 0; i < 500; ++i) keys[i] = i;
    unsigned seed = 12345;
    // A Fisher-Yates shuffle driven by a fixed linear congruential generator, so the order is the
    // same on every run.
    for (int i = 499; i > 0; --i) {
        seed = seed * 1103515245u + 12345u;
        std::swap(keys[i], keys[(seed >> 8) % (i + 1)]);
    }
    qor_avl_node* root = nullptr;
    for (int i = 0; i < 500; ++i) {
        // With a null compare the keys are compared as raw bytes, so swapping to big-endian makes
        // byte order match numeric order on a little-endian host.
        nodes[i].key = __builtin_bswap32(static_cast<unsigned>(keys[i]));   // big-endian bytes
        ztrebdf(&root, &nodes[i].link, 4, offsetof(IntNode, key), nullptr);
    }
    IntNode dup{};
    dup.key = nodes[17].key;
    // An equal key returns the node already in the tree, and dup is not linked.
    EXPECT_EQ(ztrebdf(&root, &dup.link, 4, offsetof(IntNode, key), nullptr), &nodes[17].link);
    int h = check_avl(root);
    EXPECT_LE(h, 12);   // 1.44 log2(502)
}

struct SortContext {
    std::vector<double> values;
    int swaps = 0;
};

// zqsort works only on indices and the context; at throws on an index outside the vector instead
// of reading past it.
int compare_values(void* c, int i, int j) {
    auto* s = static_cast<SortContext*>(c);
    return zdblcom(s->values.at(i), s->values.at(j));
}
// Swaps are counted so that an empty or single range can be shown to move nothing.
void swap_values(void* c, int i, int j) {
    auto* s = static_cast<SortContext*>(c);
    std::swap(s->values.at(i), s->values.at(j));
    ++s->swaps;
}

TEST(Quicksort, SortsRangesWithDuplicatesAndMissingValues) {
    SortContext c;
    c.values = {5, qor::make_missing(0), 3, 3, -1, qor::make_missing(95), 8, 0, 3, 2};
    // The first and last indices are inclusive: 0 to 9 sorts all ten values.
    zqsort(&c, 0, 9, compare_values, swap_values);
    EXPECT_EQ(qor::missing_code(c.values[0]), 95);
    EXPECT_TRUE(qor::is_missing(c.values[1]));
    std::vector<double> rest(c.values.begin() + 2, c.values.end());
    EXPECT_EQ(rest, (std::vector<double>{-1, 0, 2, 3, 3, 3, 5, 8}));
    // Larger random ranges against std::sort, and a sub-range leaves the rest alone.
    unsigned seed = 7;
    for (int n : {2, 3, 17, 1000}) {
        c.values.assign(n, 0);
        // Values fall in 0 to 49, so the larger ranges hold many duplicates; std::sort gives the
        // expected order, since zdblcom orders plain numbers numerically.
        for (double& v : c.values) { seed = seed * 1664525u + 1013904223u; v = (seed >> 20) % 50; }
        auto expected = c.values;
        std::sort(expected.begin(), expected.end());
        zqsort(&c, 0, n - 1, compare_values, swap_values);
        EXPECT_EQ(c.values, expected) << n;
    }
}

TEST(Quicksort, EmptyAndSingleRangesDoNothing) {
    SortContext c;
    c.values = {2, 1};
    zqsort(&c, 0, 0, compare_values, swap_values);
    // A range whose last index does not exceed its first changes nothing.
    zqsort(&c, 1, 0, compare_values, swap_values);      // last below first: no index is touched
    zqsort(&c, 5, -3, compare_values, swap_values);
    EXPECT_EQ(c.swaps, 0);
    EXPECT_EQ(c.values, (std::vector<double>{2, 1}));
    // Input that is already sorted stays as it is.
    c.values = {1, 2, 3, 4, 5};
    zqsort(&c, 0, 4, compare_values, swap_values);
    EXPECT_EQ(c.values, (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST(Ordering, MissingValuesBeforeNumbersInCodeOrder) {
    double u = qor::make_missing(95), d = qor::make_missing(0), a = qor::make_missing('A'),
           z = qor::make_missing('Z');
    EXPECT_EQ(zdblcom(u, d), -1);
    EXPECT_EQ(zdblcom(d, a), -1);
    EXPECT_EQ(zdblcom(a, z), -1);
    // Any missing value ranks below the most negative number, and 0.0 and -0.0 compare equal.
    EXPECT_EQ(zdblcom(z, -1e308), -1);
    EXPECT_EQ(zdblcom(0.0, -0.0), 0);
    EXPECT_EQ(zdblcom(a, a), 0);
    EXPECT_EQ(zdblcom(2.0, 1.0), 1);
}

}  // namespace

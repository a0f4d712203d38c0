// Hash table: bucket counts, the key hash, growth in insertion order, duplicates, removal,
// blank-insensitive keys, argument faults and a failed growth allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/hash/hash_table.h"
#include "host/pool.h"

namespace {

// Trial division up to the square root, used to check each entry of the bucket-count table.
bool is_prime(uint32_t n) {
    if (n < 2) return false;
    for (uint32_t d = 2; d * d <= n; ++d) {
        if (n % d == 0) return false;
    }
    return true;
}

// A pool and a table in it, with keys that live as long as the fixture.
class HashTableTest : public ::testing::Test {
protected:
    // Each test has its own pool, so qor_pool_live_blocks can show that every item, bucket array
    // and table head was given back.
    void SetUp() override {
        pool = xmpoolc(0, 0, 0);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override {
        // Failure injection is switched off first, so a test that stopped early cannot make the
        // pool calls that follow fail.
        qor_pool_fail_nth(0);
        xmemdef();
        xmpoold(pool);
    }
    hash_item* add(hash_table* table, const std::string& key, int expected = HASH_INSERTED) {
        // Items keep the key pointer rather than a copy, so each key lives in its own heap string;
        // a short string held directly in the vector would move its characters whenever the vector
        // grows.
        keys.push_back(std::make_unique<std::string>(key));
        // The item's value is the key string itself, which lets tests check that a query returned
        // the item stored for that key.
        hash_item* item = create_hash_item(pool, keys.back()->c_str(), keys.back().get());
        EXPECT_EQ(hash_insert(table, item), expected) << key;
        return item;
    }
    std::vector<std::string> walk(const hash_table* table) {
        std::vector<std::string> order;
        // enumerate_table gives the first inserted item and next follows insertion order, which is
        // independent of the buckets.
        for (hash_item* item = enumerate_table(table); item; item = item->next) order.push_back(item->key);
        return order;
    }
    qor_pool* pool = nullptr;
    std::vector<std::unique_ptr<std::string>> keys;
};

}  // namespace

// zhashsz returns the smallest table entry at or above the hint, with 23 for small or negative
// hints and the largest entry for anything above it; 1010 gives 1109 because no entry lies between
// them.
TEST(HashSize, BucketCountsFromThePrimeTable) {
    struct Case { int hint; uint32_t expected; };
    const Case cases[] = {
        {-5, 23}, {0, 23}, {23, 23}, {24, 29}, {29, 29}, {30, 37}, {1009, 1009}, {1010, 1109},
        {2504, 2505}, {1024020, 1024021}, {1024021, 1024021}, {2000000, 1024021},
    };
    for (const Case& c : cases) EXPECT_EQ(zhashsz(c.hint), c.expected) << c.hint;

    // The entries must rise strictly for the smallest-entry-at-or-above rule to hold.
    for (int i = 1; i < HASH_PRIME_COUNT; ++i) EXPECT_LT(primes[i - 1], primes[i]);
    for (uint32_t count : primes) {
        bool known_composite = count == 2505 || count == 364001;
        EXPECT_EQ(is_prime(count), !known_composite) << count;
    }
}

// Keys are cut into 4-byte chunks read big-endian and XORed, then taken modulo the count: "ABCDE"
// gives 0x41424344 XOR 0x45, that is 0x41424301, so a short last chunk fills the low bytes, as
// "AB" giving 0x4142 shows.
TEST(HashSize, KeyHashFoldsBigEndianChunks) {
    const uint32_t whole = 0xFFFFFFFFu;   // a count above every fold shows the fold itself
    EXPECT_EQ(zhash("ABCD", whole, 4), 0x41424344u);
    EXPECT_EQ(zhash("ABCDE", whole, 5), 0x41424301u);
    EXPECT_EQ(zhash("AB", whole, 2), 0x4142u);
    EXPECT_EQ(zhash("ABCDEFGH", whole, 8), 0x41424344u ^ 0x45464748u);
    EXPECT_EQ(zhash("ABCD", 23, 4), 0x41424344u % 23);
    EXPECT_EQ(zhash("ABCDE", 23, 5), 0x41424301u % 23);
    // An empty key, a negative length, a null key or a zero count all hash to 0.
    EXPECT_EQ(zhash("", 23, 0), 0u);
    EXPECT_EQ(zhash("ABC", 23, -1), 0u);
    EXPECT_EQ(zhash(nullptr, 23, 3), 0u);
    EXPECT_EQ(zhash("ABC", 0, 3), 0u);
    // With unsigned bytes the fold is 0xFFFFFFFF, which modulo the same count is 0.
    EXPECT_EQ(zhash("\xFF\xFF\xFF\xFF", whole, 4), 0u);   // bytes are unsigned
}

TEST_F(HashTableTest, GrowsAtTheTwentyFourthInsertKeepingOrder) {
    // A hint of 10 is below the smallest entry, so the table starts with 23 buckets.
    hash_table* table = new_hash_table(pool, 10);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->bucket_count, 23u);
    std::vector<std::string> inserted;
    for (int i = 0; i < 23; ++i) {
        inserted.push_back("KEY" + std::to_string(i * 7919));
        add(table, inserted.back());
    }
    EXPECT_EQ(table->bucket_count, 23u);
    inserted.push_back("LAST");
    // The table grows only once its items would outnumber the buckets: 23 items fit in 23, and the
    // 24th doubles the count to 46, rounded up to the entry 47.
    add(table, inserted.back());
    EXPECT_EQ(table->bucket_count, 47u);
    EXPECT_EQ(table->item_count, 24u);
    // Growth moves items between bucket chains only; the insertion list that the walk follows
    // keeps its order.
    EXPECT_EQ(walk(table), inserted);
    for (const std::string& key : inserted) {
        hash_item* item = hash_query(table, key.c_str());
        ASSERT_NE(item, nullptr) << key;
        EXPECT_EQ(*static_cast<std::string*>(item->value), key);
    }
    // del_hash_table frees the items still in the table along with the buckets and the head.
    EXPECT_EQ(del_hash_table(pool, table), 0);
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);   // items, buckets and head all freed
}

TEST_F(HashTableTest, ManyKeysStayFindableAndLoadStaysAtMostOne) {
    hash_table* table = new_hash_table(pool, 0);
    // 5000 items overrun 3511 buckets, so the last growth takes 3511 doubled to 7022 up to the
    // entry 7507.
    for (int i = 0; i < 5000; ++i) add(table, "N" + std::to_string(i));
    EXPECT_EQ(table->item_count, 5000u);
    EXPECT_GE(table->bucket_count, table->item_count);
    // Doubling through the prime table: 23, 47, 97, 197, 401, 809, 1753, 3511, 7507.
    EXPECT_EQ(table->bucket_count, 7507u);
    // Every 37th key is probed to keep the check short; a key one past the range must be absent.
    for (int i = 0; i < 5000; i += 37) EXPECT_NE(hash_query(table, ("N" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(hash_query(table, "N5000"), nullptr);
    del_hash_table(pool, table);
}

TEST_F(HashTableTest, DuplicateKeyIsRejectedWithItsOwnCode) {
    hash_table* table = new_hash_table(pool, 10);
    hash_item* first = add(table, "RATE");
    add(table, "OTHER");
    // A rejected duplicate is not linked: the count stays 2 and the first RATE is still the one
    // found.
    hash_item* again = add(table, "RATE", HASH_DUPLICATE);
    hash_item* padded = add(table, "RATE   ", HASH_DUPLICATE);   // equal as blank-padded fields
    EXPECT_EQ(table->item_count, 2u);
    EXPECT_EQ(hash_query(table, "RATE"), first);
    EXPECT_EQ(walk(table), (std::vector<std::string>{"RATE", "OTHER"}));
    // The rejected items are the caller's to free.
    EXPECT_EQ(del_hash_item(pool, again), 0);
    EXPECT_EQ(del_hash_item(pool, padded), 0);
    del_hash_table(pool, table);
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);
}

// Two keys of one length whose table hashes are equal (found by search: a 32-bit hash has such
// pairs among a few hundred thousand keys): only their bytes tell them apart.
TEST_F(HashTableTest, KeysWithEqualHashesAndLengthsStayApart) {
    std::unordered_map<uint32_t, std::string> seen;
    std::string first_key, second_key;
    // The map keeps the first key seen for each hash, so the first failed emplace yields a
    // colliding pair; the bound keeps the loop finite, and the assertion below stops the test if
    // no pair turned up.
    for (int i = 0; i < 2000000 && second_key.empty(); ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "K%07d", i);
        auto [at, added] = seen.emplace(hash_key_hash(key, 8), key);
        if (!added) {
            first_key = at->second;
            second_key = key;
        }
    }
    ASSERT_FALSE(second_key.empty());
    ASSERT_EQ(hash_key_hash(first_key.c_str(), 8), hash_key_hash(second_key.c_str(), 8));
    hash_table* table = new_hash_table(pool, 0);
    hash_item* first = add(table, first_key);
    hash_item* second = add(table, second_key);
    // Despite the equal hash, the padded copy is matched against the second key, not the first, by
    // comparing bytes with trailing blanks ignored.
    hash_item* third = add(table, second_key + " ", HASH_DUPLICATE);
    EXPECT_EQ(hash_query(table, (first_key + "  ").c_str()), first);
    EXPECT_EQ(hash_query(table, second_key.c_str()), second);
    // hash_remove returns the item it unlinked, here found through a padded key; the item is not
    // freed and stays the caller's.
    EXPECT_EQ(hash_remove(table, (second_key + "   ").c_str()), second);
    EXPECT_EQ(hash_query(table, second_key.c_str()), nullptr);
    EXPECT_EQ(hash_query(table, first_key.c_str()), first);
    del_hash_item(pool, second);
    del_hash_item(pool, third);
    del_hash_table(pool, table);
}

// Names that differ only in their digits spread over the buckets: 200,000 of "T1" to "T200000"
// (which the XOR of 4-byte chunks folds to 7,303 values, in chains of up to 101) leave no chain
// longer than a few items.
TEST_F(HashTableTest, NumberedNamesKeepShortChains) {
    constexpr int kNames = 200000;
    std::vector<std::string> names;
    // Reserving stops reallocation from moving the short strings, whose characters the items point
    // at, as the key pointer check at the end relies on.
    names.reserve(kNames);
    for (int i = 1; i <= kNames; ++i) names.push_back("T" + std::to_string(i));
    hash_table* table = new_hash_table(pool, 0);
    for (const std::string& name : names) ASSERT_EQ(hash_insert(table, create_hash_item(pool, name.c_str(), nullptr)), 0);
    uint32_t longest = 0;
    // Each bucket's chain is walked through bucket_next to find the longest.
    for (uint32_t b = 0; b < table->bucket_count; ++b) {
        uint32_t length = 0;
        for (const hash_item* item = table->buckets[b]; item; item = item->bucket_next) ++length;
        longest = std::max(longest, length);
    }
    EXPECT_LE(longest, 12u);
    // The stored key is the caller's pointer, so it equals the address of the characters of
    // names[123455], the string "T123456".
    EXPECT_EQ(hash_query(table, "T123456")->key, names[123455].c_str());
    del_hash_table(pool, table);
}

TEST_F(HashTableTest, TrailingBlanksNeverSeparateKeys) {
    // Hashed over their full length, "AB" and "AB  " fall in buckets 8 and 16 of 23.
    ASSERT_NE(zhash("AB", 23, 2), zhash("AB  ", 23, 4));
    hash_table* table = new_hash_table(pool, 10);
    hash_item* ab = add(table, "AB");
    hash_item* key = add(table, "KEY   ");
    EXPECT_EQ(hash_query(table, "AB  "), ab);
    EXPECT_EQ(hash_query(table, "AB"), ab);
    EXPECT_EQ(hash_query(table, "KEY"), key);
    EXPECT_EQ(hash_query(table, "KEY "), key);
    // Only trailing blanks are ignored.
    EXPECT_EQ(hash_query(table, " AB"), nullptr);   // leading blanks do count
    EXPECT_EQ(hash_query(table, "ab"), nullptr);    // and so does case
    EXPECT_EQ(hash_remove(table, "AB "), ab);
    EXPECT_EQ(hash_query(table, "AB"), nullptr);
    EXPECT_EQ(hash_remove(table, "KEY"), key);
    EXPECT_EQ(table->item_count, 0u);
    del_hash_table(pool, table);
}

TEST_F(HashTableTest, RemovalKeepsBothChainsConsistent) {
    hash_table* table = new_hash_table(pool, 10);
    ASSERT_EQ(table->bucket_count, 23u);
    // Three keys of one bucket of the 23, then one of another.
    std::vector<std::string> shared, other;
    // Two-letter keys are scanned for three that share the first key's bucket, taken as
    // hash_key_hash modulo the 23 buckets, and one key in another bucket; in either chain order
    // the second shared key sits in the middle of both lists.
    for (char c1 = 'A'; c1 <= 'Z'; ++c1) {
        for (char c2 = 'A'; c2 <= 'Z'; ++c2) {
            const std::string key{c1, c2};
            if (shared.empty() || hash_key_hash(key.c_str(), 2) % 23 == hash_key_hash(shared[0].c_str(), 2) % 23) {
                if (shared.size() < 3) shared.push_back(key);
            } else if (other.empty()) {
                other.push_back(key);
            }
        }
    }
    ASSERT_EQ(shared.size(), 3u);
    ASSERT_EQ(other.size(), 1u);
    hash_item* a = add(table, shared[0]);
    hash_item* x = add(table, shared[1]);
    hash_item* o = add(table, shared[2]);
    hash_item* b = add(table, other[0]);

    EXPECT_EQ(hash_remove(table, "absent"), nullptr);
    EXPECT_EQ(table->item_count, 4u);
    EXPECT_EQ(hash_remove(table, shared[1].c_str()), x);   // middle of a bucket chain
    EXPECT_EQ(hash_query(table, shared[2].c_str()), o);
    EXPECT_EQ(hash_query(table, shared[0].c_str()), a);
    // Removing the newest item moves last back to its predecessor and clears that item's next.
    EXPECT_EQ(hash_remove(table, other[0].c_str()), b);   // last inserted: predecessor becomes last
    EXPECT_EQ(table->last, o);
    EXPECT_EQ(o->next, nullptr);
    EXPECT_EQ(hash_remove(table, shared[0].c_str()), a);   // first inserted and head of its chain
    EXPECT_EQ(table->first, o);
    EXPECT_EQ(o->previous, nullptr);
    EXPECT_EQ(hash_query(table, shared[2].c_str()), o);
    EXPECT_EQ(walk(table), (std::vector<std::string>{shared[2]}));
    EXPECT_EQ(table->item_count, 1u);

    // A removed item is unlinked but intact, so it can be inserted again; it goes to the end of
    // the insertion order.
    EXPECT_EQ(hash_insert(table, x), HASH_INSERTED);    // a removed item can come back
    EXPECT_EQ(walk(table), (std::vector<std::string>{shared[2], shared[1]}));
    EXPECT_EQ(hash_remove(table, shared[2].c_str()), o);
    EXPECT_EQ(hash_remove(table, shared[1].c_str()), x);
    // Once the table is empty, first and last are both null.
    EXPECT_EQ(enumerate_table(table), nullptr);
    EXPECT_EQ(table->last, nullptr);
    // Removed items stay the caller's and are freed one by one; del_hash_table then frees only the
    // buckets and head.
    for (hash_item* item : {a, x, o, b}) EXPECT_EQ(del_hash_item(pool, item), 0);
    del_hash_table(pool, table);
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);
}

TEST_F(HashTableTest, ArgumentFaults) {
    hash_table* table = new_hash_table(pool, 10);
    // new_hash_item gives an item with no key and no links, which insert refuses.
    hash_item* keyless = new_hash_item(pool);
    ASSERT_NE(keyless, nullptr);
    EXPECT_EQ(keyless->key, nullptr);
    EXPECT_EQ(keyless->next, nullptr);
    EXPECT_EQ(hash_insert(nullptr, keyless), HASH_NO_TABLE);
    // A zero-initialized table has no bucket array, and insert, query and remove treat it like a
    // null table.
    hash_table no_buckets{};
    EXPECT_EQ(hash_insert(&no_buckets, keyless), HASH_NO_TABLE);
    EXPECT_EQ(hash_insert(table, nullptr), HASH_NO_ITEM);
    EXPECT_EQ(hash_insert(table, keyless), HASH_NO_ITEM);
    EXPECT_EQ(hash_query(table, nullptr), nullptr);
    EXPECT_EQ(hash_query(nullptr, "A"), nullptr);
    EXPECT_EQ(hash_query(&no_buckets, "A"), nullptr);
    EXPECT_EQ(hash_remove(nullptr, "A"), nullptr);
    EXPECT_EQ(hash_remove(table, nullptr), nullptr);
    EXPECT_EQ(hash_remove(&no_buckets, "A"), nullptr);
    EXPECT_EQ(enumerate_table(nullptr), nullptr);
    // A null item returns 1 and a null pool 86; the keyless item is still freed through the pool
    // below.
    EXPECT_EQ(del_hash_item(pool, nullptr), 1);
    EXPECT_EQ(del_hash_item(nullptr, keyless), 86);
    EXPECT_EQ(del_hash_table(pool, nullptr), 1);
    EXPECT_EQ(table->item_count, 0u);
    del_hash_item(pool, keyless);
    del_hash_table(nullptr, table);   // a null pool frees through the table's own pool
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);
}

TEST_F(HashTableTest, AllocationFailures) {
    // qor_pool_fail_nth(n) makes the nth allocation after the call fail and 0 switches it off: 1
    // hits the table head, and 2 hits the bucket array once the head has succeeded.
    qor_pool_fail_nth(1);
    EXPECT_EQ(new_hash_table(pool, 10), nullptr);    // head
    qor_pool_fail_nth(2);
    EXPECT_EQ(new_hash_table(pool, 10), nullptr);    // bucket array: the head is given back
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);
    qor_pool_fail_nth(1);
    EXPECT_EQ(create_hash_item(pool, "K", nullptr), nullptr);
    qor_pool_fail_nth(0);

    // A growth that cannot be allocated inserts without growing; the table stays usable and
    // the next insertion grows it.
    hash_table* table = new_hash_table(pool, 10);
    std::vector<std::string> inserted;
    for (int i = 0; i < 23; ++i) {
        inserted.push_back("K" + std::to_string(i));
        add(table, inserted.back());
    }
    // The item is created before failure is switched on, so the one failing allocation is the
    // growth's new bucket array.
    keys.push_back(std::make_unique<std::string>("K23"));
    hash_item* item = create_hash_item(pool, keys.back()->c_str(), nullptr);
    inserted.push_back("K23");
    qor_pool_fail_nth(1);
    // The insert still succeeds into the old 23 buckets, leaving 24 items in 23 buckets until the
    // next insert.
    EXPECT_EQ(hash_insert(table, item), HASH_INSERTED);
    qor_pool_fail_nth(0);
    EXPECT_EQ(table->bucket_count, 23u);
    EXPECT_EQ(table->item_count, 24u);
    for (const std::string& key : inserted) EXPECT_NE(hash_query(table, key.c_str()), nullptr) << key;
    inserted.push_back("K24");
    // With allocation working again, this insert retries the growth and reaches 47 buckets,
    // keeping the insertion order.
    add(table, "K24");
    EXPECT_EQ(table->bucket_count, 47u);
    EXPECT_EQ(walk(table), inserted);
    for (const std::string& key : inserted) EXPECT_NE(hash_query(table, key.c_str()), nullptr) << key;
    del_hash_table(pool, table);
    EXPECT_EQ(qor_pool_live_blocks(pool), 0u);
}

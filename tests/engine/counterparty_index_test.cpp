// The index read_cpty looks counterparties up in: every recorded identifier found as the table
// finds it, identifiers whose table hashes collide told apart, and the table consulted whenever
// the index is missing or was made for the table as it stood before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hash/hash_table.h"
#include "common/memory/pool_memory.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/counterparty_index.h"
#include "host/pool.h"

namespace {

struct IndexedTable : ::testing::Test {
    qor_pool* pool = xmpoolc(0, 0, 0);
    RSKCPTYCON* c = new_cpty_con(pool);
    RSKCPTYTYPE* type = new_cpty_type(pool, "CORP", nullptr, nullptr, nullptr, 4);
    // The data set a record names; the index never reads it.
    RSKCPTYDS* set = static_cast<RSKCPTYDS*>(vmalcp_handler(pool, sizeof(RSKCPTYDS), QOR_ALLOC_ZERO));

    ~IndexedTable() override { xmpoold(pool); }
    RSKCPTY* record(const std::string& id, int observation) {
        RSKCPTY* counterparty = new_cpty(pool, id.c_str(), type, observation, set);
        if (counterparty == nullptr) {
            ADD_FAILURE() << id;
            return nullptr;
        }
        EXPECT_EQ(hash_insert(c->counterparties, create_hash_item(pool, counterparty->id, counterparty)),
                  HASH_INSERTED);
        return counterparty;
    }
};

TEST_F(IndexedTable, FindsWhatTheTableFinds) {
    c->counterparties = new_hash_table(pool, 100);
    // C1 ... C3000: the table's chunk-XOR hash gives them far fewer values than identifiers, so
    // its chains are long; identifiers longer than 8 bytes too.
    std::vector<RSKCPTY*> recorded;
    for (int n = 1; n <= 3000; ++n) recorded.push_back(record("C" + std::to_string(n), n));
    recorded.push_back(record("A_VERY_LONG_IDENTIFIER_OF_32_CHR", 3001));
    EXPECT_EQ(find_cpty(c, "C17"), recorded[16]);   // the table alone, before any index
    build_cpty_index(pool, c);
    ASSERT_NE(c->index, nullptr);
    for (int n = 1; n <= 3000; ++n) ASSERT_EQ(find_cpty(c, ("C" + std::to_string(n)).c_str()), recorded[n - 1]) << n;
    EXPECT_EQ(find_cpty(c, "A_VERY_LONG_IDENTIFIER_OF_32_CHR"), recorded[3000]);
    // Trailing blanks do not tell identifiers apart; anything else does.
    EXPECT_EQ(find_cpty(c, "C42   "), recorded[41]);
    for (const char* unknown : {"C0", "C3001", "c42", " C42", "C42X", "A_VERY_LONG_IDENTIFIER_OF_32_CHX", ""})
        EXPECT_EQ(find_cpty(c, unknown), nullptr) << unknown;
}

TEST_F(IndexedTable, ATableChangedSinceTheIndexIsAskedItself) {
    c->counterparties = new_hash_table(pool, 10);
    RSKCPTY* a = record("A", 1);
    build_cpty_index(pool, c);
    RSKCPTY* b = record("B", 2);   // recorded after the index was made
    EXPECT_EQ(find_cpty(c, "A"), a);
    EXPECT_EQ(find_cpty(c, "B"), b);
    build_cpty_index(pool, c);
    EXPECT_EQ(find_cpty(c, "B"), b);
    free_cpty_index(pool, c);
    EXPECT_EQ(c->index, nullptr);
    EXPECT_EQ(find_cpty(c, "B"), b);
    // An empty table has no index; no table finds nothing.
    c->counterparties = new_hash_table(pool, 10);
    build_cpty_index(pool, c);
    EXPECT_EQ(c->index, nullptr);
    EXPECT_EQ(find_cpty(c, "A"), nullptr);
    c->counterparties = nullptr;
    EXPECT_EQ(find_cpty(c, "A"), nullptr);
}

TEST_F(IndexedTable, WithoutMemoryForTheIndexTheTableAnswers) {
    c->counterparties = new_hash_table(pool, 10);
    RSKCPTY* a = record("A", 1);
    for (long nth : {1L, 2L}) {
        qor_pool_fail_nth(nth);
        build_cpty_index(pool, c);
        qor_pool_fail_nth(0);
        EXPECT_EQ(c->index, nullptr) << nth;
        EXPECT_EQ(find_cpty(c, "A"), a) << nth;
    }
}

}  // namespace

// The value lists an instrument file collects while it is written: distinct keys, sorted at the
// end as the blank-padded keys (or numbers) order, numbers within the key tolerance kept once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/instrument_value_lists.h"
#include "host/missing.h"
#include "host/pool.h"

namespace {

class ValueListsTest : public ::testing::Test {
protected:
    void SetUp() override { pool_ = xmpoolc(4096, 4096, 0); }
    void TearDown() override { xmpoold(pool_); }

    std::vector<std::string> texts(RSKVALUELIST* list, int width) {
        EXPECT_EQ(value_list_sort(list), 0);
        const uint32_t n = value_list_count(list);
        std::string all(static_cast<size_t>(n) * width, '?');
        value_list_copy(list, 0, n, all.data());
        std::vector<std::string> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(all.substr(static_cast<size_t>(i) * width, width));
        return out;
    }
    std::vector<double> numbers(RSKVALUELIST* list) {
        EXPECT_EQ(value_list_sort(list), 0);
        std::vector<double> out(value_list_count(list));
        value_list_copy(list, 0, static_cast<uint32_t>(out.size()), reinterpret_cast<char*>(out.data()));
        return out;
    }

    qor_pool* pool_ = nullptr;
};

// Texts compare as their padded bytes: a key with a byte below the blank after a shorter
// prefix sorts before the prefix, one above after it; trailing blanks do not make a new key.
TEST_F(ValueListsTest, TextsAreKeptOnceAndSortedAsTheirPaddedBytes) {
    RSKVALUELIST* list = value_list_create(pool_, false, 6);
    ASSERT_NE(list, nullptr);
    for (const char* key : {"ab    ", "b     ", "ab\x01   ", "abc   ", "ab    ", "a     ", "abc   ", "b     "})
        ASSERT_EQ(value_list_add(list, key), 0);
    EXPECT_EQ(value_list_count(list), 5u);
    EXPECT_EQ(texts(list, 6), (std::vector<std::string>{"a     ", "ab\x01   ", "ab    ", "abc   ", "b     "}));
    value_list_free(list);
}

// Thousands of keys in descending order grow the table many times and still come out sorted,
// each once.
TEST_F(ValueListsTest, ManyKeysOutOfOrderComeOutSortedOnce) {
    RSKVALUELIST* list = value_list_create(pool_, false, 8);
    for (int round = 0; round < 2; ++round)
        for (int i = 20000; i > 0; --i) {
            char key[9];
            std::snprintf(key, sizeof key, "K%07d", i);
            ASSERT_EQ(value_list_add(list, key), 0);
        }
    const std::vector<std::string> got = texts(list, 8);
    ASSERT_EQ(got.size(), 20000u);
    EXPECT_EQ(got.front(), "K0000001");
    EXPECT_EQ(got.back(), "K0020000");
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]);
    value_list_free(list);
}

// Numbers: missing values first (ordinary before .A), then ascending; values that differ only in
// their last places are one key, kept as the smallest; 0 and -0 are one key.
TEST_F(ValueListsTest, NumbersWithinTheToleranceAreOneKey) {
    RSKVALUELIST* list = value_list_create(pool_, true, 8);
    const double near_one = std::nextafter(1.0, 2.0);
    for (double x : {2.0, near_one, 1.0, qor::make_missing('A'), qor::missing(), -0.0, 0.0, 1.5, 2.0, 1.0 + 1e-9})
        ASSERT_EQ(value_list_add(list, &x), 0);
    const std::vector<double> got = numbers(list);
    ASSERT_EQ(got.size(), 7u);
    EXPECT_TRUE(qor::is_missing(got[0]) && qor::missing_code(got[0]) == 0);
    EXPECT_EQ(qor::missing_code(got[1]), 'A');
    EXPECT_EQ(got[2], 0.0);
    EXPECT_EQ(got[3], 1.0);
    EXPECT_EQ(got[4], 1.0 + 1e-9);
    EXPECT_EQ(got[5], 1.5);
    EXPECT_EQ(got[6], 2.0);
    value_list_free(list);
}

}  // namespace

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

// Keys that ascend for a while (past one block of entries) are held without a table; the first
// key out of order builds it from them, so that old keys met again are still kept once. Numbers
// too close to tell apart, met in ascending order, are still one value.
TEST_F(ValueListsTest, AscendingKeysThenOldOnesAreKeptOnce) {
    constexpr int kAscending = 140000;
    RSKVALUELIST* texts_list = value_list_create(pool_, false, 12);
    RSKVALUELIST* numbers_list = value_list_create(pool_, true, 8);
    auto add_both = [&](int i) {
        char key[13];
        std::snprintf(key, sizeof key, "P%07d    ", i);
        ASSERT_EQ(value_list_add(texts_list, key), 0);
        const double x = i * 0.25;
        ASSERT_EQ(value_list_add(numbers_list, &x), 0);
    };
    for (int i = 0; i < kAscending; i += 2) add_both(i);
    add_both(kAscending - 2);                         // the last again
    for (int i = 0; i < kAscending; i += 1000) add_both(i);   // old keys, out of order
    for (int i = 1; i < 2001; i += 2) add_both(i);   // new keys among the old
    const double near = std::nextafter(0.5, 1.0);    // one value with 0.5
    ASSERT_EQ(value_list_add(numbers_list, &near), 0);
    const std::vector<std::string> got = texts(texts_list, 12);
    const std::vector<double> numbers_got = numbers(numbers_list);
    ASSERT_EQ(got.size(), static_cast<size_t>(kAscending / 2 + 1000));
    ASSERT_EQ(numbers_got.size(), got.size());
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]);
    for (size_t i = 1; i < numbers_got.size(); ++i) ASSERT_LT(numbers_got[i - 1], numbers_got[i]);
    EXPECT_EQ(got[1], "P0000001    ");
    EXPECT_EQ(numbers_got[2], 0.5);
    value_list_free(texts_list);
    value_list_free(numbers_list);
}

// Numbers met in ascending order that differ only in their last places are one key.
TEST_F(ValueListsTest, AscendingNumbersWithinTheToleranceAreOneKey) {
    RSKVALUELIST* list = value_list_create(pool_, true, 8);
    for (double x : {1.0, std::nextafter(1.0, 2.0), 2.0, 3.0}) ASSERT_EQ(value_list_add(list, &x), 0);
    EXPECT_EQ(numbers(list), (std::vector<double>{1.0, 2.0, 3.0}));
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

// Memory that runs out for good when the table must grow: each new key is refused and leaves the
// list as it was, so that the table never fills (a probe in a full table would not end); keys
// already held are still found. When memory comes back, the refused keys are taken.
TEST_F(ValueListsTest, KeysThatWouldNeedAGrownTableAreRefusedWithoutMemory) {
    RSKVALUELIST* list = value_list_create(pool_, true, 8);
    // Descending keys: the table is made at the second key, with 1024 slots for 512 keys.
    double x = 100000;
    ASSERT_EQ(value_list_add(list, &x), 0);
    x -= 1;
    ASSERT_EQ(value_list_add(list, &x), 0);
    uint32_t taken = 2;
    for (int i = 0; i < 3000; ++i) {
        x -= 1;
        qor_pool_fail_nth(1);   // the next allocation fails, whichever it is
        const int rc = value_list_add(list, &x);
        qor_pool_fail_nth(0);
        if (rc == 0) {
            ++taken;
            ASSERT_EQ(value_list_count(list), taken);
            continue;
        }
        ASSERT_EQ(value_list_count(list), taken) << "a refused key was kept, key " << i;
        const double held = 100000;
        ASSERT_EQ(value_list_add(list, &held), 0);
        ASSERT_EQ(value_list_count(list), taken);
    }
    EXPECT_EQ(taken, 512u);
    // Memory back: every key of the run, refused or not, is held once and in order.
    for (double y = 100000; y > x - 1; y -= 1) ASSERT_EQ(value_list_add(list, &y), 0);
    const std::vector<double> got = numbers(list);
    ASSERT_EQ(got.size(), 3002u);
    EXPECT_EQ(got.front(), 100000 - 3001);
    EXPECT_EQ(got.back(), 100000);
    value_list_free(list);
}

}  // namespace

// The run's index of needed-factor masks: it grows past half full and finds every mask again,
// masks whose hashes collide are told apart by their bits, and equal bits under two types are two
// masks (each type's positions decide their states by their own).
#include <set>
#include <vector>

#include "engine/run/mask_index.h"
#include "tests/engine/pricing_fixture.h"

namespace {

class MaskIndexTest : public PricingHarness {
protected:
    void SetUp() override {
        PricingHarness::SetUp();
        prepare(1, 1, {"_value_ = spot;"});
        saved_bytes_ = run()->mask_bytes;
        run()->mask_bytes = 8;   // 64 bits for the cases below; the index reads no other field
    }
    void TearDown() override {
        run()->mask_bytes = saved_bytes_;
        PricingHarness::TearDown();
    }
    // The mask of 8 bytes whose bits are the number n.
    static std::vector<uint8_t> bits(uint64_t n) {
        std::vector<uint8_t> m(8);
        for (int i = 0; i < 8; ++i) m[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
        return m;
    }
    RSKNEEDEDMASK* find(int32_t type, uint64_t n) {
        const std::vector<uint8_t> m = bits(n);
        return rskex_mask_index(con, type, m.data(), rskex_mask_hash(type, m.data(), m.size()));
    }
    int32_t saved_bytes_ = 0;
};

TEST_F(MaskIndexTest, GrowsPastHalfFullAndFindsEveryMaskAgain) {
    std::vector<RSKNEEDEDMASK*> made;
    for (uint64_t n = 1; n <= 300; ++n) {
        RSKNEEDEDMASK* m = find(0, n * 0x9E3779B97F4A7C15ull);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->mask, reinterpret_cast<uint8_t*>(m + 1));
        made.push_back(m);
        // Never more than half full: a probe meets a free slot soon.
        EXPECT_LE(pricing().mask_index_count * 2, pricing().mask_index_size);
    }
    EXPECT_EQ(pricing().mask_index_count, 300);
    EXPECT_EQ(pricing().mask_index_size, 1024);   // 64, doubled at 33, 65, 129 and 257 masks
    EXPECT_EQ(std::set<RSKNEEDEDMASK*>(made.begin(), made.end()).size(), 300u);
    for (uint64_t n = 1; n <= 300; ++n) EXPECT_EQ(find(0, n * 0x9E3779B97F4A7C15ull), made[n - 1]) << n;
    EXPECT_EQ(pricing().mask_index_count, 300);
}

TEST_F(MaskIndexTest, CollidingHashesAreToldApartByTheirBits) {
    // Every mask given the same hash: they share one probe sequence and differ only in their bits.
    std::vector<RSKNEEDEDMASK*> made;
    for (uint64_t n = 0; n < 40; ++n) {
        const std::vector<uint8_t> m = bits(uint64_t{1} << n);
        made.push_back(rskex_mask_index(con, 3, m.data(), 77u));
        ASSERT_NE(made.back(), nullptr);
        EXPECT_EQ(std::memcmp(made.back()->mask, m.data(), 8), 0);
    }
    EXPECT_EQ(std::set<RSKNEEDEDMASK*>(made.begin(), made.end()).size(), 40u);
    for (uint64_t n = 0; n < 40; ++n) {
        const std::vector<uint8_t> m = bits(uint64_t{1} << n);
        EXPECT_EQ(rskex_mask_index(con, 3, m.data(), 77u), made[n]) << n;
    }
    EXPECT_EQ(pricing().mask_index_count, 40);
}

TEST_F(MaskIndexTest, EqualBitsUnderTwoTypesAreTwoMasks) {
    RSKNEEDEDMASK* first = find(0, 0xF0F0);
    RSKNEEDEDMASK* second = find(1, 0xF0F0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->type_number, 0);
    EXPECT_EQ(second->type_number, 1);
    // Even when their hashes are made equal, the type tells them apart.
    const std::vector<uint8_t> m = bits(0xABCD);
    RSKNEEDEDMASK* a = rskex_mask_index(con, 0, m.data(), 5u);
    RSKNEEDEDMASK* b = rskex_mask_index(con, 1, m.data(), 5u);
    EXPECT_NE(a, b);
    EXPECT_EQ(rskex_mask_index(con, 0, m.data(), 5u), a);
    EXPECT_EQ(rskex_mask_index(con, 1, m.data(), 5u), b);
    EXPECT_EQ(find(0, 0xF0F0), first);
    EXPECT_EQ(find(1, 0xF0F0), second);
    EXPECT_EQ(pricing().mask_index_count, 4);
}

}  // namespace

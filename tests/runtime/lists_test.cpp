// Typed lists in memory: items by name and position, absence, types and integer ranges,
// sublists shared by reference and freed once, cycles refused, deep copies, item texts, printing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/lists.h"
#include "host/missing.h"
#include "runtime/core/print_internal.h"

namespace {

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return b;
}

TEST(Lists, ItemsByNameAndPosition) {
    size_t base = qor_list_live_count();
    qor_list* l = nullptr;
    ASSERT_NE(slnewl(&l, nullptr, 84), 0u);
    EXPECT_EQ(slinsd(l, 2.5, QOR_SL_APPEND, "Rate"), 0);
    EXPECT_EQ(slinsc(l, std::string_view("a\0b", 3), QOR_SL_APPEND, "TEXT"), 0);
    EXPECT_EQ(slinsi(l, 7, 1, "first"), 0);                 // before everything
    EXPECT_EQ(slinsc(l, "anon", 3, ""), 0);                 // unnamed, in the middle
    EXPECT_EQ(slinsd(l, 1, 0, "X"), QOR_SL_POSITION);
    EXPECT_EQ(slinsd(l, 1, 6, "X"), QOR_SL_POSITION);
    EXPECT_EQ(slinsd(l, 1, QOR_SL_APPEND, std::string(QOR_SL_NAME_MAX + 1, 'n')), QOR_SL_BAD_NAME);
    ASSERT_EQ(slcnt(l), 4);
    const char* want_names[] = {"first", "Rate", "", "TEXT"};
    const char want_types[] = {'N', 'N', 'C', 'C'};
    for (int i = 1; i <= 4; ++i) {
        std::string_view name;
        char type = 0;
        EXPECT_EQ(slni(l, i, &name), 0);
        EXPECT_EQ(slityp(l, i, &type), 0);
        EXPECT_EQ(name, want_names[i - 1]);
        EXPECT_EQ(type, want_types[i - 1]);
    }
    std::string_view name;
    EXPECT_EQ(slni(l, 5, &name), QOR_SL_POSITION);

    double d = 0;
    EXPECT_EQ(slgnd(l, "rate", &d), 0);                    // names ignore case
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(slgnd(l, "NOPE", &d, 9.0), QOR_SL_ABSENT);   // absence: the default, not an error
    EXPECT_EQ(d, 9.0);
    EXPECT_EQ(slgnd(l, "NOPE", &d), QOR_SL_ABSENT);
    EXPECT_EQ(bits(d), bits(qor::missing()));
    EXPECT_EQ(slgnd(l, "TEXT", &d), QOR_SL_WRONG_TYPE);
    std::string_view text;
    EXPECT_EQ(slgnc(l, "text", &text), 0);
    EXPECT_EQ(text, std::string_view("a\0b", 3));
    EXPECT_EQ(slgnc(l, "none", &text, "dflt"), QOR_SL_ABSENT);
    EXPECT_EQ(text, "dflt");
    EXPECT_EQ(slitmc(l, 3, &text), 0);
    EXPECT_EQ(text, "anon");
    EXPECT_EQ(slitmc(l, 1, &text), QOR_SL_WRONG_TYPE);
    EXPECT_EQ(slitmd(l, 9, &d), QOR_SL_POSITION);
    EXPECT_EQ(slsrchn(l, "TEXT"), 4);
    EXPECT_EQ(slsrchn(l, "none"), 0);
    EXPECT_EQ(slsrchc(l, "anon"), 3);
    EXPECT_EQ(slsrchc(l, "zzz"), 0);

    // Set by name replaces the first item of the name (changing its type) or appends.
    EXPECT_EQ(slsnc(l, "RATE", "now text"), 0);
    EXPECT_EQ(slgnc(l, "Rate", &text), 0);
    EXPECT_EQ(text, "now text");
    EXPECT_EQ(slsnd(l, "NEW", 4), 0);
    EXPECT_EQ(slcnt(l), 5);
    EXPECT_EQ(slsitmd(l, 3, -1.5), 0);
    EXPECT_EQ(slitmd(l, 3, &d), 0);
    EXPECT_EQ(d, -1.5);
    EXPECT_EQ(slditm(l, 1), 0);
    EXPECT_EQ(slditm(l, 5), QOR_SL_POSITION);
    EXPECT_EQ(slcnt(l), 4);
    EXPECT_EQ(slni(l, 1, &name), 0);
    EXPECT_EQ(name, "Rate");
    EXPECT_EQ(slclear(l), 0);
    EXPECT_EQ(slcnt(l), 0);
    EXPECT_EQ(sldel(l, 1), 0);
    EXPECT_EQ(qor_list_live_count(), base);
}

TEST(Lists, IntegerItemsMustFit) {
    qor_list* l = nullptr;
    slnewl(&l, nullptr, 84);
    slsnd(l, "small", 3.9);
    slsnd(l, "negative", -3.9);
    slsnd(l, "big", 40000);
    slsnd(l, "missing", qor::make_missing('A'));
    struct { const char* name; int code16; int16_t v16; int code32; int32_t v32; } cases[] = {
        {"small", 0, 3, 0, 3},
        {"negative", 0, -3, 0, -3},
        {"big", QOR_SL_RANGE, 0, 0, 40000},
        {"missing", QOR_SL_RANGE, 0, QOR_SL_RANGE, 0},
        {"absent", QOR_SL_ABSENT, 0, QOR_SL_ABSENT, 0},
    };
    for (auto& c : cases) {
        int16_t s = 77;
        int32_t i = 77;
        EXPECT_EQ(slgns(l, c.name, &s), c.code16) << c.name;
        EXPECT_EQ(s, c.v16) << c.name;
        EXPECT_EQ(slgni(l, c.name, &i), c.code32) << c.name;
        EXPECT_EQ(i, c.v32) << c.name;
    }
    sldel(l, 0);
}

// A sublist inserted under two names in two parents is one list; freeing the tree frees it once.
TEST(Lists, SharedSublistsAreOneListFreedOnce) {
    size_t base = qor_list_live_count();
    qor_list *root = nullptr, *display = nullptr, *datalist = nullptr, *coords = nullptr;
    qor_list_id root_id = slnewl(&root, nullptr, 84);
    qor_list_id display_id = slnewl(&display, nullptr, 84);
    qor_list_id datalist_id = slnewl(&datalist, nullptr, 84);
    qor_list_id coords_id = slnewl(&coords, nullptr, 84);
    ASSERT_EQ(slinsl(root, display_id, QOR_SL_APPEND, "DISPLAY"), 0);
    ASSERT_EQ(slinsl(display, datalist_id, QOR_SL_APPEND, "DATALIST"), 0);
    ASSERT_EQ(slinsl(display, coords_id, QOR_SL_APPEND, "COORDS"), 0);
    ASSERT_EQ(slinsl(datalist, coords_id, QOR_SL_APPEND, "DATA"), 0);
    EXPECT_EQ(slistp(coords_id), coords);
    slinsd(coords, 1.0, QOR_SL_APPEND, "X");
    qor_list* data = nullptr;
    ASSERT_EQ(slgnl(datalist, "DATA", &data), 0);
    EXPECT_EQ(slcnt(data), 1);                      // seen through both names

    // A list may not contain itself, directly or through its sublists.
    EXPECT_EQ(slinsl(coords, coords_id, QOR_SL_APPEND, "SELF"), QOR_SL_CYCLE);
    EXPECT_EQ(slinsl(coords, root_id, QOR_SL_APPEND, "ROOT"), QOR_SL_CYCLE);
    EXPECT_EQ(slsnl(datalist, "DATA", display_id), QOR_SL_CYCLE);
    EXPECT_EQ(slinsl(coords, 999999, QOR_SL_APPEND, "GONE"), QOR_SL_NULL);

    // Giving up the caller's claim on a held sublist frees nothing.
    EXPECT_EQ(slfree(coords_id, 1), 0);
    EXPECT_EQ(slistp(coords_id), coords);
    // Deleting one of two holders keeps it; deleting the last frees it.
    ASSERT_EQ(slditm(display, 2), 0);
    EXPECT_EQ(slistp(coords_id), coords);
    EXPECT_EQ(slfree(root_id, 1), 0);
    EXPECT_EQ(slistp(root_id), nullptr);
    EXPECT_EQ(slistp(display_id), nullptr);
    EXPECT_EQ(slistp(coords_id), nullptr);
    EXPECT_EQ(qor_list_live_count(), base);
    EXPECT_EQ(slfree(root_id, 1), QOR_SL_NULL);     // freeing twice is refused, not a crash
}

// Identifiers over many lists (a graph's rows make a million): each resolves to its own list
// while it lives and to none once freed, a freed identifier is not handed out again, and freeing
// a parent of thousands of rows releases every one.
TEST(Lists, IdentifiersOfManyListsResolveUntilFreed) {
    const size_t base = qor_list_live_count();
    qor_list* parent = nullptr;
    const qor_list_id parent_id = slnewl(&parent, nullptr, 84);
    ASSERT_NE(parent_id, 0u);
    constexpr int kRows = 20000;   // several pages of identifiers
    std::vector<qor_list_id> ids;
    for (int i = 0; i < kRows; ++i) {
        qor_list* row = nullptr;
        qor_list_id id = slnewl(&row, nullptr, 84);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(slinsd(row, i, QOR_SL_APPEND, "N"), 0);
        ASSERT_EQ(slinsl(parent, id, QOR_SL_APPEND, "ROW"), 0);
        ids.push_back(id);
    }
    EXPECT_EQ(qor_list_live_count(), base + 1 + kRows);
    for (int i = 0; i < kRows; i += 997) {
        double n = -1;
        EXPECT_EQ(slgnd(slistp(ids[static_cast<size_t>(i)]), "N", &n), 0);
        EXPECT_EQ(n, i);
    }
    EXPECT_EQ(sldel(parent, 0), 0);
    EXPECT_EQ(qor_list_live_count(), base);
    EXPECT_EQ(slistp(parent_id), nullptr);
    for (qor_list_id id : ids) EXPECT_EQ(slistp(id), nullptr) << id;
    qor_list* later = nullptr;
    const qor_list_id later_id = slnewl(&later, nullptr, 84);
    EXPECT_GT(later_id, ids.back());   // not a freed one again
    EXPECT_EQ(slistp(later_id), later);
    sldel(later, 0);
}

// A value handed out by a list may be given back to the same list: inserted while the list grows
// (its items move) or set on the item it points into, it is copied whole.
TEST(Lists, ValuesOfTheSameListCanBeInsertedAndSetAgain) {
    qor_list* l = nullptr;
    ASSERT_NE(slnewl(&l, nullptr, 84), 0u);
    const std::string long_value(40, 'L');
    for (int i = 0; i < 6; ++i) ASSERT_EQ(slinsc(l, i == 0 ? std::string("short") : long_value, QOR_SL_APPEND, "V"), 0);
    for (int round = 0; round < 40; ++round) {   // through several growths of the list
        std::string_view first, named;
        ASSERT_EQ(slitmc(l, 1, &first), 0);
        ASSERT_EQ(slinsc(l, first, QOR_SL_APPEND, first), 0);   // name and value both from the list
        ASSERT_EQ(slgnc(l, "V", &named), 0);
        ASSERT_EQ(slsnc(l, "V", named), 0);                      // the item set to its own value
    }
    std::string_view value, name;
    ASSERT_EQ(slitmc(l, slcnt(l), &value), 0);
    ASSERT_EQ(slni(l, slcnt(l), &name), 0);
    EXPECT_EQ(value, "short");
    EXPECT_EQ(name, "short");
    ASSERT_EQ(slgnc(l, "V", &value), 0);
    EXPECT_EQ(value, "short");
    EXPECT_EQ(slcnt(l), 46);
    sldel(l, 0);
}

TEST(Lists, CopyIsDeepAndKeepsSharing) {
    size_t base = qor_list_live_count();
    qor_list *src = nullptr, *shared = nullptr, *dst = nullptr;
    slnewl(&src, nullptr, 84);
    qor_list_id shared_id = slnewl(&shared, nullptr, 84);
    slinsd(shared, 5, QOR_SL_APPEND, "V");
    slinsl(src, shared_id, QOR_SL_APPEND, "A");
    slinsl(src, shared_id, QOR_SL_APPEND, "B");
    slinsc(src, "t", QOR_SL_APPEND, "T");
    qor_list_id dst_id = slnewl(&dst, nullptr, 84);
    slinsd(dst, 1, QOR_SL_APPEND, "KEPT");
    ASSERT_EQ(slcopy(src, dst), dst_id);
    ASSERT_EQ(slcnt(dst), 4);
    qor_list *a = nullptr, *b = nullptr;
    slgnl(dst, "A", &a);
    slgnl(dst, "B", &b);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, shared);
    slsnd(a, "V", 6);
    double v = 0;
    slgnd(shared, "V", &v);
    EXPECT_EQ(v, 5);
    sldel(src, 0);
    sldel(dst, 0);
    EXPECT_EQ(qor_list_live_count(), base);
}

TEST(Lists, DeepNestingIsFreedWithoutRecursion) {
    size_t base = qor_list_live_count();
    qor_list* root = nullptr;
    slnewl(&root, nullptr, 84);
    qor_list* at = root;
    for (int i = 0; i < 200000; ++i) {
        qor_list* next = nullptr;
        qor_list_id id = slnewl(&next, nullptr, 84);
        ASSERT_EQ(slinsl(at, id, QOR_SL_APPEND, "N"), 0);
        at = next;
        if (i == 10) break;   // the cycle check walks the chain; keep the insertion loop short
    }
    // Build the long chain bottom-up, where each insertion checks an empty parent.
    qor_list* bottom = nullptr;
    qor_list_id chain = slnewl(&bottom, nullptr, 84);
    for (int i = 0; i < 200000; ++i) {
        qor_list* parent = nullptr;
        qor_list_id id = slnewl(&parent, nullptr, 84);
        ASSERT_EQ(slinsl(parent, chain, QOR_SL_APPEND, "N"), 0);
        chain = id;
    }
    ASSERT_EQ(slinsl(at, chain, QOR_SL_APPEND, "CHAIN"), 0);
    qor_list* copy = nullptr;
    slnewl(&copy, nullptr, 84);
    std::string log = ::testing::TempDir() + "lists_deep_copy.log";
    ASSERT_EQ(qor_print_set_log_file(log.c_str()), 0);
    EXPECT_EQ(slcopy(root, copy), 0u);              // deeper than a copy follows: refused
    qor_print_set_log_file(nullptr);
    EXPECT_EQ(slcnt(copy), 0);
    std::ifstream in(log);
    std::stringstream logged;
    logged << in.rdbuf();
    EXPECT_NE(logged.str().find("ERROR: The list is nested deeper than 256 levels"), std::string::npos)
        << logged.str();
    sldel(copy, 0);
    EXPECT_EQ(sldel(root, 0), 0);
    EXPECT_EQ(qor_list_live_count(), base);
}

TEST(Lists, ItemTextsAndPrinting) {
    qor_list *l = nullptr, *sub = nullptr;
    slnewl(&l, nullptr, 84);
    struct { double value; const char* text; } numbers[] = {
        {0.1, "0.1"}, {-2, "-2"}, {1e300, "1e+300"}, {1.0 / 3, "0.3333333333333333"},
        {qor::missing(), "."}, {qor::make_missing('_'), "._"}, {qor::make_missing('Z'), ".Z"},
    };
    for (auto& n : numbers) slinsd(l, n.value, QOR_SL_APPEND, "N");
    for (size_t i = 0; i < std::size(numbers); ++i) {
        std::string text;
        EXPECT_EQ(slstrng(l, static_cast<int>(i + 1), &text), 0);
        EXPECT_EQ(text, numbers[i].text);
    }
    qor_list_id sub_id = slnewl(&sub, nullptr, 84);
    slinsc(sub, std::string_view("x\0y", 3), QOR_SL_APPEND, "BIN");
    slinsl(l, sub_id, QOR_SL_APPEND, "SUB");
    std::string text;
    EXPECT_EQ(slstrng(l, slcnt(l), &text), QOR_SL_WRONG_TYPE);

    std::string log = ::testing::TempDir() + "lists_print.log";
    ASSERT_EQ(qor_print_set_log_file(log.c_str()), 0);
    slput(l, "The invalid list: ", 2);
    qor_print_set_log_file(nullptr);
    std::ifstream in(log);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("The invalid list: "), std::string::npos);
    EXPECT_NE(all.str().find("N ._"), std::string::npos);
    EXPECT_NE(all.str().find("SUB L (1 items)"), std::string::npos);
    EXPECT_NE(all.str().find("BIN C \"x\\x00y\""), std::string::npos);
    sldel(l, 0);
}

}  // namespace

// The BY-group navigator over small data sets: groups in data order, value lists and totals,
// moves by value and in data order, the BY line, the X columns, and its failures.
#include <string>
#include <vector>

#include "tests/graphics/graph_fixture.h"

namespace {

using Navigator = GraphTest;

// values is a flat array of fixed-width, unterminated fields; value i is the value_size bytes
// starting at i * value_size, so with a width of 8, value 2 is bytes 16 to 23.
std::string value_at(const bynav_info& info, int i) {
    return std::string(info.values + static_cast<size_t>(i) * info.value_size,
                       static_cast<size_t>(info.value_size));
}
// An all-blank string ends up empty: find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// first erase removes everything and the second then has nothing to find.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

}  // namespace

TEST_F(Navigator, BuildsGroupsInDataOrderAndReadsTheirColumns) {
    write("ab", {{"A", 1, 10, 100}, {"A", 1, 11, 101}, {"B", 1, 20, 200}, {"B", 1, 21, 201}});
    zbynav* nav = nullptr;
    int nby = 0;
    bynav_info* info = nullptr;
    // open_built opens, declares and builds the navigator, and reports the BY variable count and
    // one info record per BY variable.
    ASSERT_EQ(open_built(&nav, "ab", {"DESK"}, &nby, &info), BYNAV_OK);
    ASSERT_EQ(nby, 1);
    EXPECT_EQ(info[0].value_count, 2);
    int64_t obs = 0;
    int group = 0;
    double* cols[2] = {};
    // After the build the navigator stands on group 1; zbynavg hands back one array per requested
    // X column, each holding the group's obs values.
    ASSERT_EQ(zbynavg(nav, &obs, &group, 2, cols, 0, nullptr), BYNAV_OK);
    EXPECT_EQ(group, 1);
    ASSERT_EQ(obs, 2);
    EXPECT_EQ(cols[0][0], 10);
    EXPECT_EQ(cols[0][1], 11);
    EXPECT_EQ(cols[1][1], 101);
    const char* line = nullptr;
    int length = 0;
    // GROUP_NEXT from group 1 reaches group 2, the last, so it returns BYNAV_LAST. The BY line
    // comes back as a pointer and a length, not as a terminated string.
    EXPECT_EQ(zbynavp(nav, BYNAV_GROUP_NEXT, &obs, &group, &line, &length), BYNAV_LAST);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(std::string(line, length), "DESK=\"B\"");
    ASSERT_EQ(zbynavg(nav, &obs, &group, 2, cols, 0, nullptr), BYNAV_OK);
    EXPECT_EQ(cols[0][0], 20);
    EXPECT_EQ(cols[1][1], 201);
    zbynavc(nav);
}

TEST_F(Navigator, RefusesDataNotInGroupsAndStaysInTheErrorState) {
    // A comes back after B, so the A rows are split across two runs and the build refuses the
    // data.
    write("aba", {{"A", 1, 1, 1}, {"A", 1, 2, 2}, {"B", 1, 3, 3}, {"A", 1, 4, 4}});
    zbynav* nav = nullptr;
    EXPECT_EQ(open_built(&nav, "aba", {"DESK"}), BYNAV_BAD_DATA);
    EXPECT_NE(log().find("Data not in groups."), std::string::npos);
    // Once the build has failed, every later call returns BYNAV_STICKY instead of acting.
    EXPECT_EQ(zbynavp(nav, BYNAV_GROUP_FIRST, nullptr, nullptr, nullptr, nullptr), BYNAV_STICKY);
    EXPECT_EQ(zbynavt(nav, 0), BYNAV_STICKY);
    zbynavc(nav);
}

TEST_F(Navigator, CharacterTotalIsSteppedOverButReachedByTotal) {
    // "+" sorts before EUR and USD: it is the total and the ends of the value steps leave it out.
    write("cur", {{"EUR", 1, 1, 1}, {"USD", 1, 2, 2}, {"+", 1, 3, 3}});
    zbynav* nav = nullptr;
    bynav_info* info = nullptr;
    ASSERT_EQ(open_built(&nav, "cur", {"DESK"}, nullptr, &info), BYNAV_OK);
    // "+" takes index 0 of the value list because it sorts first.
    EXPECT_EQ(info[0].total, 0);
    EXPECT_EQ(zbynavt(nav, 0), 1);
    int group = 0;
    // VALUE_LAST stops at USD, group 2, and VALUE_FIRST at EUR, group 1; neither lands on the
    // total, even though it sorts first.
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_LAST, 0, nullptr, &group, nullptr, nullptr), BYNAV_LAST);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_FIRST, 0, nullptr, &group, nullptr, nullptr), BYNAV_FIRST);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(trimmed(value_at(info[0], info[0].index)), "EUR");
    // PREV from the first real value stays where it is and returns BYNAV_FIRST again.
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_PREV, 0, nullptr, &group, nullptr, nullptr), BYNAV_FIRST);
    EXPECT_EQ(group, 1);
    const char* line = nullptr;
    int length = -1;
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_TOTAL, 0, nullptr, &group, &line, &length), BYNAV_OK);
    EXPECT_EQ(group, 3);
    EXPECT_EQ(length, 0);   // a variable on its total is left out of the BY line
    // RESET leaves the total and goes back to the first real value.
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_RESET, 0, nullptr, &group, nullptr, nullptr), BYNAV_FIRST);
    EXPECT_EQ(group, 1);
    zbynavc(nav);
}

TEST_F(Navigator, NumericValuesListInNumberOrderWithTheirTotal) {
    // Formatted keys sort 3, -5, -10 as text; the value list is in number order, and the total
    // (the missing value "._", formatted as "_") is found and stepped over.
    double total = qor::make_missing('_');
    // The data hold 3, -5, -10 and the total in that order, so they are groups 1 to 4.
    write("num", {{"A", 3, 1, 1}, {"A", -5, 2, 2}, {"A", -10, 3, 3}, {"A", total, 4, 4}});
    zbynav* nav = nullptr;
    bynav_info* info = nullptr;
    ASSERT_EQ(open_built(&nav, "num", {"BUCKET"}, nullptr, &info), BYNAV_OK);
    ASSERT_EQ(info[0].value_count, 4);
    std::vector<std::string> values;
    for (int i = 0; i < 4; ++i) values.push_back(trimmed(value_at(info[0], i)));
    EXPECT_EQ(values[info[0].total], "_");
    values.erase(values.begin() + info[0].total);
    EXPECT_EQ(values, (std::vector<std::string>{"-10", "-5", "3"}));
    int group = 0;
    // The first value in number order is -10, which is group 3 in data order; NEXT reaches -5,
    // group 2, and then 3, group 1.
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_FIRST, 0, nullptr, &group, nullptr, nullptr), BYNAV_FIRST);
    EXPECT_EQ(group, 3);
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_NEXT, 0, nullptr, &group, nullptr, nullptr), BYNAV_OK);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_NEXT, 0, nullptr, &group, nullptr, nullptr), BYNAV_LAST);
    EXPECT_EQ(group, 1);
    // A NEXT past the last real value does not move onto the total; it stays on group 1 and
    // returns BYNAV_LAST again.
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_NEXT, 0, nullptr, &group, nullptr, nullptr), BYNAV_LAST);
    EXPECT_EQ(group, 1);
    zbynavc(nav);
}

TEST_F(Navigator, ValueStepsSkipCombinationsWithoutAGroup) {
    // DESK A has buckets 1 and 3, B only 2, C only 4: from A/1 the next bucket with A is 3, and
    // after it there is none.
    write("two", {{"A", 1, 1, 1}, {"A", 3, 2, 2}, {"B", 2, 3, 3}, {"C", 4, 4, 4}});
    zbynav* nav = nullptr;
    bynav_info* info = nullptr;
    ASSERT_EQ(open_built(&nav, "two", {"DESK", "BUCKET"}, nullptr, &info), BYNAV_OK);
    int group = 0;
    const char* line = nullptr;
    int length = 0;
    // Stepping BUCKET keeps DESK at A: bucket 2 exists only with B, so from A/1 the next group is
    // A/3, group 2. The numeric value sits right-aligned in its BY line field.
    EXPECT_EQ(zbynav1(nav, 1, BYNAV_VALUE_NEXT, 0, nullptr, &group, &line, &length), BYNAV_OK);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(trimmed(std::string(line, length)), "DESK=\"A\" BUCKET=           3");
    // No further bucket for A: not found, nothing moves, not positioned.
    EXPECT_EQ(zbynav1(nav, 1, BYNAV_VALUE_NEXT, 0, nullptr, &group, nullptr, nullptr), BYNAV_NOT_FOUND);
    // The failed step leaves the value index on 3, yet the navigator is no longer on a group, so
    // the read is refused.
    EXPECT_EQ(trimmed(value_at(info[1], info[1].index)), "3");
    double* cols[1] = {};
    EXPECT_EQ(zbynavg(nav, nullptr, nullptr, 1, cols, 0, nullptr), BYNAV_NOT_POSITIONED);
    zbynavc(nav);
}

TEST_F(Navigator, AFaultingCallLeavesTheNavigatorInTheErrorState) {
    write("ab", {{"A", 1, 10, 100}, {"B", 1, 20, 200}});
    write("empty", {});
    double* cols[3] = {};
    struct fault {
        const char* what;
        int (*call)(zbynav*, double**);   // the faulting call on a built navigator
    };
    // The lambdas capture nothing, so each converts to the plain function pointer the struct
    // holds. "ab" has two DESK values, so index 2 is one past the last, and there is just one BY
    // variable, so index 1 is past it.
    const fault faults[] = {
        {"more columns than X variables",
         [](zbynav* n, double** c) { return zbynavg(n, nullptr, nullptr, 3, c, 0, nullptr); }},
        {"a value index equal to the number of values",
         [](zbynav* n, double**) { return zbynav1(n, 0, BYNAV_VALUE_SET, 2, nullptr, nullptr, nullptr, nullptr); }},
        {"a BY variable index past the last",
         [](zbynav* n, double**) { return zbynavt(n, 1); }},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.what);
        zbynav* nav = nullptr;
        // Each fault gets a freshly built navigator, so every case starts outside the error state.
        ASSERT_EQ(open_built(&nav, "ab", {"DESK"}), BYNAV_OK);
        EXPECT_EQ(f.call(nav, cols), BYNAV_INTERNAL);
        EXPECT_EQ(zbynavg(nav, nullptr, nullptr, 1, cols, 0, nullptr), BYNAV_STICKY);
        EXPECT_EQ(zbynavp(nav, BYNAV_GROUP_FIRST, nullptr, nullptr, nullptr, nullptr), BYNAV_STICKY);
        zbynavc(nav);
    }
    // The log builds up over the loop; only the SET fault's message is checked.
    EXPECT_NE(log().find("zbynav1: SET: bad index 2 for DESK."), std::string::npos);
    zbynav* nav = nullptr;
    EXPECT_EQ(open_built(&nav, "empty", {"DESK"}), BYNAV_BAD_DATA);   // no observations
    EXPECT_EQ(zbynavb(nav, nullptr, nullptr, nullptr), BYNAV_STICKY);
    zbynavc(nav);
}

TEST_F(Navigator, WithoutByVariablesTheDataSetIsOneGroup) {
    write("flat", {{"A", 1, 1, 1}, {"B", 2, 2, 2}, {"C", 3, 3, 3}});
    zbynav* nav = nullptr;
    // With no BY variables the open returns BYNAV_NO_BY, yet the navigator still serves the whole
    // data set as a single group of three observations.
    EXPECT_EQ(open_built(&nav, "flat", {}), BYNAV_NO_BY);
    int64_t obs = 0;
    int group = 0;
    EXPECT_EQ(zbynavp(nav, BYNAV_GROUP_FIRST, &obs, &group, nullptr, nullptr), BYNAV_FIRST);
    EXPECT_EQ(obs, 3);
    EXPECT_EQ(group, 1);
    double* cols[2] = {};
    // Reading the same group twice gives the same columns again.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(zbynavg(nav, &obs, &group, 2, cols, 0, nullptr), BYNAV_OK);
        EXPECT_EQ(obs, 3);
        EXPECT_EQ(cols[0][2], 3);
    }
    // A value step needs BY variable 0, and there is none here.
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_FIRST, 0, nullptr, nullptr, nullptr, nullptr), BYNAV_INTERNAL);
    zbynavc(nav);
}

TEST_F(Navigator, XVariablesTakeTheirPlacesWhenBuilt) {
    // VALUE declared X and then given no role: PL is the first (and only) numeric column.
    write("ab", {{"A", 1, 10, 100}, {"B", 1, 20, 200}});
    qor_member_name m = member("ab");
    zbynav* nav = nullptr;
    ASSERT_EQ(zbynavo(&nav, "GTEST   ", &m, 0, nullptr), BYNAV_OK);
    ASSERT_EQ(zbynavv(nav, "DESK", 4, BYNAV_KIND_CHARACTER, BYNAV_ROLE_BY, 1, nullptr), BYNAV_OK);
    ASSERT_EQ(zbynavv(nav, "VALUE", 5, BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr), BYNAV_OK);
    // Declaring VALUE again with no role takes it out of the X columns, which leaves PL as the
    // only one.
    ASSERT_EQ(zbynavv(nav, "VALUE", 5, BYNAV_KIND_NUMERIC, BYNAV_ROLE_NONE, 0, nullptr), BYNAV_OK);
    ASSERT_EQ(zbynavv(nav, "PL", 2, BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr), BYNAV_OK);
    EXPECT_EQ(zbynavv(nav, "NOSUCH", 6, BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr), BYNAV_NOT_FOUND);
    // DESK is character in the data, so declaring it numeric is refused with BYNAV_WRONG_TYPE.
    EXPECT_EQ(zbynavv(nav, "DESK", 4, BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr), BYNAV_WRONG_TYPE);
    zbynavc(nav);
    // The first navigator only checked the declarations; this second one repeats the valid ones
    // and is then built.
    ASSERT_EQ(zbynavo(&nav, "GTEST   ", &m, 0, nullptr), BYNAV_OK);
    ASSERT_EQ(zbynavv(nav, "DESK", 4, BYNAV_KIND_CHARACTER, BYNAV_ROLE_BY, 1, nullptr), BYNAV_OK);
    ASSERT_EQ(zbynavv(nav, "VALUE", 5, BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr), BYNAV_OK);
    ASSERT_EQ(zbynavv(nav, "VALUE", 5, BYNAV_KIND_NUMERIC, BYNAV_ROLE_NONE, 0, nullptr), BYNAV_OK);
    ASSERT_EQ(zbynavv(nav, "PL", 2, BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr), BYNAV_OK);
    ASSERT_EQ(zbynavb(nav, nullptr, nullptr, nullptr), BYNAV_OK);
    double* cols[1] = {};
    ASSERT_EQ(zbynavg(nav, nullptr, nullptr, 1, cols, 0, nullptr), BYNAV_OK);
    EXPECT_EQ(cols[0][0], 10);
    double* two[2] = {};
    // Only one X column is left, so asking for two is an internal error.
    EXPECT_EQ(zbynavg(nav, nullptr, nullptr, 2, two, 0, nullptr), BYNAV_INTERNAL);
    zbynavc(nav);
}

TEST_F(Navigator, ListsTwoThousandKeysInKeyOrder) {
    // Groups met in descending key order: the key list holds every group, ascending.
    std::vector<graph_row> rows;
    // Keys are written from D01999 down to D00000, so groups appear in descending key order;
    // "D%05d" fills 6 characters plus the NUL, well inside the 9-byte buffer.
    for (int i = 1999; i >= 0; --i) {
        char desk[9];
        std::snprintf(desk, sizeof desk, "D%05d", i);
        rows.push_back({desk, 1, static_cast<double>(i), 0});
    }
    write("many", rows);
    zbynav* nav = nullptr;
    bynav_keys* keys = nullptr;
    ASSERT_EQ(open_built(&nav, "many", {"DESK"}, nullptr, nullptr, &keys), BYNAV_OK);
    ASSERT_EQ(keys->group_count, 2000);
    for (int i = 0; i < 2000; ++i) {
        char desk[9];
        std::snprintf(desk, sizeof desk, "D%05d", i);
        ASSERT_EQ(std::string(keys->keys[i], 6), desk) << i;
    }
    int group = 0;
    EXPECT_EQ(zbynav1(nav, 0, BYNAV_VALUE_FIRST, 0, nullptr, &group, nullptr, nullptr), BYNAV_FIRST);
    // The smallest key, D00000, was written last, so it is group 2000.
    EXPECT_EQ(group, 2000);
    zbynavc(nav);
}

TEST_F(Navigator, EveryRefusedAllocationGivesOutOfMemoryAndFreesThePool) {
    write("cur", {{"EUR", 1, 1, 1}, {"USD", 2, 2, 2}, {"+", 3, 3, 3}});
    int failures = 0;
    // Each pass refuses the n-th allocation during the open, the build and one read.
    for (long n = 1; n < 400; ++n) {
        zbynav* nav = nullptr;
        qor_pool_fail_nth(n);
        int rc = open_built(&nav, "cur", {"DESK", "BUCKET"});
        double* cols[2] = {};
        if (rc == BYNAV_OK) rc = zbynavg(nav, nullptr, nullptr, 2, cols, 0, nullptr);
        // Resetting the failure count returns how many allocations were still to go before the
        // refusal; a positive count means the refusal was never reached.
        long left = qor_pool_fail_nth(0);
        zbynavc(nav);
        if (left > 0) {   // the refusal was never reached: everything ran
            EXPECT_EQ(rc, BYNAV_OK);
            break;
        }
        // Otherwise the refusal did happen, and the run must end in one of the listed codes.
        ++failures;
        EXPECT_TRUE(rc == BYNAV_NO_MEMORY || rc == BYNAV_HOST_FAILED || rc == BYNAV_OK) << n << ": " << rc;
    }
    // The refusal must have landed at least six times before a run completed untouched.
    EXPECT_GT(failures, 5);
}

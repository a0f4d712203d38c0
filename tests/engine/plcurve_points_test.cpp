// The P/L curve's sums of one position's states into a cell's point records: which state goes to
// which point when a call covers only the states from `first` to `last` (a part of the grid, or
// the states left after a call that stopped), the state number handed on, states without a row
// and a missing base value; bit for bit what adding the states one after another gives, sums at
// zero of either sign included.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/analyses/scenario/shifted_states.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"

namespace {

uint64_t bits_of(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// One call's inputs: the item's points and local range, the states the call covers and the
// state the walk starts at.
struct WalkCase {
    const char* name;
    int32_t points;
    int64_t item_first, item_end;
    int64_t first, last, start;
    double base;
};

// What the sums must be: each point j of [item_first, item_end) takes state start + j -
// item_first when that lies in [first, last]; the walk stops at the first state past `last`.
int reference_walk(const WalkCase& c, const std::vector<double>& values, int64_t row_count, int32_t row_doubles,
                   std::vector<RSKPLPOINT>* points, int64_t* state) {
    int64_t s = c.start;
    for (int64_t j = c.item_first; j < c.item_end; ++j, ++s) {
        if (s > c.last) {
            *state = s;
            return 1;
        }
        if (s < c.first) continue;
        const bool has_row = s >= 0 && s + 2 < row_count;
        const double v = has_row ? values[static_cast<size_t>(s + 2) * static_cast<size_t>(row_doubles)] : qor::missing();
        rsk_point_add(&(*points)[static_cast<size_t>(j) + 1], v, c.base);
    }
    *state = s;
    return 0;
}

TEST(PlCurvePoints, StatesGoToTheirPointsInEveryWindow) {
    const int32_t row_doubles = 3;
    const int64_t row_count = 2 + 12;   // the base rows, then states 0..11
    std::vector<double> rows(static_cast<size_t>(row_count * row_doubles), -99.0);
    // Gains, losses, values of either sign, zero and a missing value among the states.
    const double state_values[] = {101.5, 98.25, -3.0, 0.0, 100.0, qor::missing(), 250.75, -0.5, 99.999, 1e-300, 7.0, -42.0};
    for (int64_t s = 0; s < 12; ++s) rows[static_cast<size_t>((s + 2) * row_doubles)] = state_values[s];
    const WalkCase cases[] = {
        {"every state", 10, 0, 10, 0, 100, 0, 100.0},
        {"a part of the grid", 10, 3, 8, 0, 100, 3, 100.0},
        {"states before first stepped over", 10, 0, 10, 4, 100, 0, 100.0},
        {"stops past last", 10, 0, 10, 0, 5, 0, 100.0},
        {"window inside", 10, 0, 10, 2, 6, 0, 100.0},
        {"window past the item", 10, 0, 6, 8, 20, 0, 100.0},
        {"starts past last", 10, 0, 10, 0, 3, 5, 100.0},
        {"states without a row", 10, 0, 10, 0, 100, 6, 100.0},
        {"state numbers below zero", 10, 0, 10, -5, 100, -3, 100.0},
        {"empty item", 10, 4, 4, 0, 100, 2, 100.0},
        {"first after last", 10, 0, 10, 5, 2, 0, 100.0},
        {"missing base", 10, 0, 10, 0, 100, 0, qor::missing()},
        {"negative base", 10, 0, 10, 1, 8, 0, -20.0},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        RSKRUNBLOCK run{};
        run.results = rows.data();
        run.row_count = row_count;
        run.row_doubles = row_doubles;
        run.loop.base_value_copy = c.base;
        RSKCON con{};
        con.run_block = &run;
        RSKGRIDITEM item{};
        item.points[0] = c.points;
        item.points[1] = 1;
        item.record = 1;   // a record before the item's, which must stay as it is
        item.first = c.item_first;
        item.end = c.item_end;
        item.status = RSKGRID_STATES;
        // Point records holding earlier positions' sums, one missing (a point no position valued).
        std::vector<RSKPLPOINT> expected(static_cast<size_t>(c.points) + 2);
        for (size_t k = 0; k < expected.size(); ++k) {
            const double f = static_cast<double>(k);
            expected[k] = RSKPLPOINT{0.1 * f, 1000.0 + f, 2.5 * f, -1.5 * f, 1000.0 + f, -f};
        }
        expected[5].pl = qor::missing();
        // Sums at zero of either sign, which a state that leaves them alone must keep to the bit.
        expected[2].gain = -0.0;
        expected[3].loss = 0.0;
        expected[4].negative_value = -0.0;
        expected[6].positive_value = 0.0;
        std::vector<RSKPLPOINT> got = expected;
        int64_t expected_state = 0;
        const int expected_rc = reference_walk(c, rows, row_count, row_doubles, &expected, &expected_state);
        int64_t state = c.start;
        const int rc = rsk_grid_range(&con, nullptr, item, c.first, c.last, got.data(), &state);
        EXPECT_EQ(rc, expected_rc);
        EXPECT_EQ(state, expected_state);
        for (size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(bits_of(got[k].pl), bits_of(expected[k].pl));
            EXPECT_EQ(bits_of(got[k].value), bits_of(expected[k].value));
            EXPECT_EQ(bits_of(got[k].gain), bits_of(expected[k].gain));
            EXPECT_EQ(bits_of(got[k].loss), bits_of(expected[k].loss));
            EXPECT_EQ(bits_of(got[k].positive_value), bits_of(expected[k].positive_value));
            EXPECT_EQ(bits_of(got[k].negative_value), bits_of(expected[k].negative_value));
        }
    }
}

}  // namespace

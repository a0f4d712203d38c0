// The optimisation's constraint and bounds data sets: rows addressed by the class values of a
// real cross-classification, each reason a row is refused, the constraint arrays built from the
// rows kept, and the data sets that cannot be read.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/analyses/optimisation/optimisation_constraints.h"
#include "runtime/storage/libraries.h"
#include "tests/engine/aggregation_fixture.h"
#include "tests/engine/dataset_writer.h"

namespace {

// Three decision cells "A", "B", "C" of the class variable DESK, in a library of the test.
class OptimisationDataSets : public AggregationEngine {
protected:
    // Builds a one-variable aggregation with desks A, B and C, each fed 1.0, then registers its
    // three cells as decision cells with a current value of 100 each. opt_cells_begin must come
    // before the adds and opt_cells_end after them; with a total of 300 every weight is 1/3.
    void SetUp() override {
        AggregationEngine::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so the fixture stops
        // here instead of building on a broken engine.
        if (HasFatalFailure()) return;
        // The process id keeps the library directory of parallel test processes apart.
        dir_ = ::testing::TempDir() + "/optds_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir_);
        // Data sets written with write_test_dataset("OPTT", ...) land in this directory and are
        // read back as "optt.<member>".
        ASSERT_EQ(qor::runtime::assign_library("OPTT", dir_, "V9"), 0);
        RSKVARIABLE* desk = class_variable("DESK", 8);
        RSKCROSSCLASS* x = cross("BYDESK");
        hierarchy(x, {"DESK"});
        control_ = build(x);
        ASSERT_NE(control_, nullptr);
        for (const char* name : {"A", "B", "C"}) {
            set_text(desk, name);
            ASSERT_EQ(feed(control_, 1.0), 0);
        }
        res_.aggregation = control_;
        ASSERT_EQ(opt_cells_begin(con, &res_, 3, control_->key_size), 0);
        // The cells in key order, as the aggregation hands them over.
        ASSERT_EQ(call<EngineSlot::rskgrp2>()(con, control_), 0);
        // Each cell's key goes in with a current value of 100.0, in the order the aggregation's
        // first page lists them, so A, B and C get indexes 0, 1 and 2.
        for (RSKCCCELL* cell = control_->base_pages[0]->cells; cell != nullptr; cell = cell->page_next)
            ASSERT_NE(opt_cells_add(con, &res_, cell->key, 100.0), nullptr);
        ASSERT_EQ(opt_cells_end(&res_), 0);
    }
    // Undoes SetUp in reverse: the library assignment goes before its directory is removed, and
    // the base teardown runs last.
    void TearDown() override {
        qor::runtime::clear_library("OPTT");
        std::filesystem::remove_all(dir_);
        AggregationEngine::TearDown();
    }
    // The cell index of a desk's key.
    int32_t cell_of(const char* desk) {
        // Zero-filled over the whole key, so only DESK's eight bytes vary between lookups.
        std::vector<char> key(static_cast<size_t>(control_->key_size), 0);
        std::string text(desk);
        // DESK was declared with length 8, so "A" becomes "A" plus seven blanks before it is
        // copied at the variable's offset.
        text.resize(8, ' ');
        std::memcpy(key.data() + control_->variables[0]->offset, text.data(), 8);
        return getindex(&res_, key.data());
    }
    // Opens the data set with condso and reads it with condsr only if the open returned 0;
    // otherwise the open's code comes back, for example 99 for a member that does not exist.
    // EXPECT is used because gtest's ASSERT works only in void functions.
    int read(int32_t kind, const char* member) {
        const std::string reference = std::string("optt.") + member;
        EXPECT_EQ(opt_dataset_set(&ds_, kind, reference.c_str(), static_cast<int32_t>(reference.size())), 0);
        const int rc = condso(con, &ds_);
        if (rc != 0) return rc;
        return condsr(con, &res_, &ds_);
    }
    // The search resumes one byte past each hit, so overlapping hits are counted; the tests use it
    // to require a message exactly once.
    size_t count(const std::string& text) {
        const std::string all = log();
        size_t found = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++found;
        return found;
    }

    std::string dir_;
    // The aggregation built in SetUp; res_ and ds_ are reused by every read, so a test can inspect
    // ds_.dataset and ds_.error after a call.
    RSKAGGCTL* control_ = nullptr;
    RSKOPTRES res_{};
    RSKOPTDS ds_{};
};

// Shared by the lincon tests: a constraint name, a type, the DESK cell, and a number that is the
// right-hand side on a type row and the coefficient on a cell row.
const std::vector<TestColumn> kConstraintColumns = {
    {"CName", true, 32}, {"CType", true, 8}, {"Desk", true, 8}, {"CCoef", false, 8}};

TEST_F(OptimisationDataSets, CellTableFindsEveryDecisionCell) {
    EXPECT_EQ(res_.table.hash_size, 5);   // LargestPrime(6)
    EXPECT_EQ(cell_of("A"), 0);
    EXPECT_EQ(cell_of("B"), 1);
    EXPECT_EQ(cell_of("C"), 2);
    // A key that matches no decision cell gives -1.
    EXPECT_EQ(cell_of("D"), -1);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(res_.weights[c], 1.0 / 3.0);
    RSKOPTRES none{};
    // A count of zero decision cells is refused with 2 before any table is built.
    EXPECT_EQ(opt_cells_begin(con, &none, 0, 8), 2);   // no decision cell: refused
}

// Weights are shares of the present current values; a total of 0 leaves them undefined.
TEST_F(OptimisationDataSets, WeightsShareThePresentCurrentValues) {
    const char* keys[] = {"k1", "k2", "k3"};
    const struct {
        const char* title;
        double values[3];
        int result;
        double weights[3];
    } cases[] = {
        {"one missing", {100, qor::missing(), 300}, 0, {0.25, 0, 0.75}},
        {"short and long", {-100, 200, 300}, 0, {-0.25, 0.5, 0.75}},
        {"total zero", {-100, 100, 0}, 2, {0, 0, 0}},
    };
    // For example, "one missing": the total is 100 + 300 = 400, so the weights are 0.25 and 0.75,
    // and the missing value gets 0. In "total zero", -100 + 100 + 0 = 0, so opt_cells_end returns
    // 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        RSKOPTRES res{};
        ASSERT_EQ(opt_cells_begin(con, &res, 3, 2), 0);
        for (int i = 0; i < 3; ++i) ASSERT_NE(opt_cells_add(con, &res, keys[i], c.values[i]), nullptr);
        // Adding k2 again returns the existing entry and keeps its first value; the weights
        // checked below still use it, for example 0.5 in "short and long".
        EXPECT_EQ(opt_cells_add(con, &res, keys[1], 0.0)->index, 1);   // found again, not added
        EXPECT_EQ(opt_cells_end(&res), c.result);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(res.weights[i], c.weights[i]) << i;
        EXPECT_EQ(getindex(&res, "k3"), 2);
        EXPECT_EQ(getindex(&res, "k4"), -1);
    }
}

TEST_F(OptimisationDataSets, ConstraintRowsAreCheckedOneByOne) {
    ASSERT_EQ(write_test_dataset("OPTT", "lin", kConstraintColumns,
                                 {
                                     {"tech", " le", "", "0.6"},      // 1: LE, left-justified and upper-cased
                                     {"tech", "", "A", "1"},          // 2
                                     {"tech", "", "B", "0.5"},        // 3
                                     {"", "GE", "", "0"},             // 4: CName is missing
                                     {"floor", "", "C", "."},         // 5: CCoef is missing
                                     {"floor", "LT", "", "0.1"},      // 6: CType value is invalid
                                     {"floor", "", "Z", "1"},         // 7: no type, no cell
                                     {"floor", "GE", "A", "1"},       // 8: a type and a cell
                                     {"Floor", ">=", "", "0.1"},      // 9: GE
                                     {"floor", "", "C", "1"},         // 10
                                     {"floor", "=", "", "0.2"},       // 11: the last type row stands
                                 }),
              0);
    ASSERT_EQ(read(RSKOPT_DS_LINCON, "lin"), 0) << log();
    const RSKOPTCONS& k = res_.constraints;
    // Rows 1 to 3 make TECH. Rows 9 to 11 make FLOOR, where row 11's "=" replaces row 9's GE, so
    // FLOOR is EQ with 0.2.
    ASSERT_EQ(k.count, 2);
    // Ascending names: FLOOR 0, TECH 1.
    EXPECT_EQ(std::string(k.names[0], 5), "FLOOR");
    EXPECT_EQ(std::string(k.names[1], 4), "TECH");
    EXPECT_EQ(k.type[0], RSKOPT_CON_EQ);
    EXPECT_EQ(k.rhs[0], 0.2);
    EXPECT_EQ(k.type[1], RSKOPT_CON_LE);
    EXPECT_EQ(k.rhs[1], 0.6);
    ASSERT_EQ(k.coefficients, 3);   // in row order
    // Traced: row 2 (TECH, A, 1) and row 3 (TECH, B, 0.5) give constraint 1 with cells 0 and 1;
    // row 10 (FLOOR, C, 1) gives constraint 0 with cell 2.
    EXPECT_EQ(std::vector<int32_t>(k.coefficient_row, k.coefficient_row + 3), std::vector<int32_t>({1, 1, 0}));
    EXPECT_EQ(std::vector<int32_t>(k.coefficient_cell, k.coefficient_cell + 3), std::vector<int32_t>({0, 1, 2}));
    EXPECT_EQ(std::vector<double>(k.coefficient_value, k.coefficient_value + 3), std::vector<double>({1, 0.5, 1}));
    const struct {
        const char* reason;
        int observation;
    } skipped[] = {{"CName is missing", 4},
                   {"CCoef is missing", 5},
                   {"CType value is invalid", 6},
                   {"Both CType and Crossclass cell are missing", 7},
                   {"Both CType and Crossclass cell are specified", 8}};
    // Observation numbers count from 1 in the data set's row order. Row 7's desk Z names no cell,
    // so it counts as having no cell.
    for (const auto& s : skipped)
        EXPECT_EQ(count(std::string(s.reason) + ": observation " + std::to_string(s.observation) +
                        " of the lincon data set optt.lin is skipped."),
                  1u)
            << s.reason << "\n"
            << log();
    // Exactly five refusals: every other row was used.
    EXPECT_EQ(count("is skipped"), 5u);
    EXPECT_EQ(count("2 user constraints were read from data set optt.lin."), 1u) << log();
}

TEST_F(OptimisationDataSets, ConstraintDataSetsThatGiveNoConstraints) {
    // Both rows are refused, so the read succeeds with 0 constraints rather than failing.
    ASSERT_EQ(write_test_dataset("OPTT", "none", kConstraintColumns, {{"", "LE", "", "1"}, {"x", "LT", "", "1"}}), 0);
    ASSERT_EQ(read(RSKOPT_DS_LINCON, "none"), 0) << log();
    EXPECT_EQ(res_.constraints.count, 0);
    EXPECT_EQ(count("0 user constraints were read from data set optt.none."), 1u) << log();

    ASSERT_EQ(write_test_dataset("OPTT", "untyped", kConstraintColumns, {{"cap", "", "A", "1"}, {"lim", "GE", "", "0"}}),
              0);
    // A constraint with a coefficient row but no type row fails the whole read with 1.
    EXPECT_EQ(read(RSKOPT_DS_LINCON, "untyped"), 1);
    EXPECT_EQ(count("Constraint CAP has no type row"), 1u) << log();

    ASSERT_EQ(write_test_dataset("OPTT", "nocoef", {{"CName", true, 32}, {"CType", true, 8}, {"Desk", true, 8}},
                                 {{"cap", "LE", "", ""}}),
              0);
    EXPECT_EQ(read(RSKOPT_DS_LINCON, "nocoef"), 1);
    EXPECT_EQ(count("Variable CCoef is not in data set optt.nocoef."), 1u) << log();
    EXPECT_EQ(ds_.dataset, nullptr);   // closed on the way out

    // A missing member fails at condso with 99, so condsr is never called.
    EXPECT_EQ(read(RSKOPT_DS_BOUNDS, "absent"), 99);
    EXPECT_EQ(ds_.error, 1);
}

TEST_F(OptimisationDataSets, BoundsRowsAreCheckedOneByOne) {
    const std::vector<TestColumn> columns = {{"Desk", true, 8}, {"LB", false, 8}, {"UB", false, 8}};
    // Bounds are indexed by cell: A is 0, B is 1 and C is 2.
    ASSERT_EQ(write_test_dataset("OPTT", "bds", columns,
                                 {
                                     {"A", "0.1", "0.5"},
                                     {"B", "0.2", "0.1"},   // refused: B keeps no bounds
                                     {"Z", "0", "1"},       // no such cell
                                     {"C", "0.3", "0.3"},   // equal bounds are accepted
                                     {"A", ".", "0.6"},     // a later row overwrites what it gives
                                 }),
              0);
    ASSERT_EQ(read(RSKOPT_DS_BOUNDS, "bds"), 0) << log();
    const RSKOPTCONS& k = res_.constraints;
    // A's second row has a missing LB, so the 0.1 from the first row stays while UB becomes 0.6.
    EXPECT_EQ(k.lower[0], 0.1);
    EXPECT_EQ(k.upper[0], 0.6);
    // B's only row was refused, so both of its bounds remain missing.
    EXPECT_TRUE(qor::is_missing(k.lower[1]));
    EXPECT_TRUE(qor::is_missing(k.upper[1]));
    EXPECT_EQ(k.lower[2], 0.3);
    EXPECT_EQ(k.upper[2], 0.3);
    EXPECT_EQ(count("Lower bound is greater than upper bound: observation 2 of the bounds data set optt.bds is skipped."),
              1u)
        << log();
    EXPECT_EQ(count("Crossclass cell is either missing or invalid: observation 3 of the bounds data set optt.bds is skipped."),
              1u)
        << log();

    // A bounds data set without a UB column fails with 1 and names the column in the log.
    ASSERT_EQ(write_test_dataset("OPTT", "noub", {{"Desk", true, 8}, {"LB", false, 8}}, {{"A", "0"}}), 0);
    EXPECT_EQ(read(RSKOPT_DS_BOUNDS, "noub"), 1);
    EXPECT_EQ(count("Variable UB is not in data set optt.noub."), 1u) << log();
}

// Every allocation of reading either data set refused in turn: a failure, the data set closed,
// and a later read that succeeds.
TEST_F(OptimisationDataSets, ReadingSurvivesEachAllocationRefused) {
    ASSERT_EQ(write_test_dataset("OPTT", "lin", kConstraintColumns,
                                 {{"tech", "LE", "", "0.6"}, {"tech", "", "A", "1"}, {"cap", "GE", "", "0"},
                                  {"cap", "", "B", "1"}}),
              0);
    ASSERT_EQ(write_test_dataset("OPTT", "bds", {{"Desk", true, 8}, {"LB", false, 8}, {"UB", false, 8}},
                                 {{"A", "0.1", "0.5"}}),
              0);
    // For each kind, the first allocation is refused, then the second, and so on, until a read
    // succeeds or 200 is reached.
    for (const int32_t kind : {RSKOPT_DS_LINCON, RSKOPT_DS_BOUNDS}) {
        SCOPED_TRACE(kind);
        int rc = 1;
        long nth = 1;
        for (; nth < 200 && rc != 0; ++nth) {
            // Each attempt starts from empty constraints, so a success cannot rest on what an
            // earlier, failed attempt left in res_.
            res_.constraints = RSKOPTCONS{};
            qor_pool_fail_nth(nth);
            rc = read(kind, kind == RSKOPT_DS_LINCON ? "lin" : "bds");
            // Injection is switched off straight after the read, so the checks below and the next
            // attempt allocate normally.
            qor_pool_fail_nth(0);
            EXPECT_EQ(ds_.dataset, nullptr) << nth;
        }
        EXPECT_EQ(rc, 0);
        // nth is incremented after the successful attempt too: success on the first try would
        // leave it at 2.
        EXPECT_GT(nth, 2);   // some allocation was refused before the read went through
        // The lincon rows give TECH and CAP; the bounds row gives A an upper bound of 0.5.
        if (kind == RSKOPT_DS_LINCON) EXPECT_EQ(res_.constraints.count, 2);
        else EXPECT_EQ(res_.constraints.upper[0], 0.5);
    }
    // At least one refused allocation reported itself in the log.
    EXPECT_NE(log().find("Out of memory"), std::string::npos);
}

}  // namespace

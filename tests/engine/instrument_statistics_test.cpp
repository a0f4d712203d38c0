// Instrument statistics: a project's statistics specification made into the run's table, positions
// added to cells, cells rolled into a total and finished, checked against values worked out here
// from the positions; the cell value deviation from its sums; set-up failures and out of memory.
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/analyses/instrument_statistics/instrument_statistics.h"
#include "engine/model/filters/filters.h"
#include "engine/model/names/name_records.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/projects/projects.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/files.h"
#include "host/missing.h"
#include "host/pool.h"
#include "tests/engine/definitions_fixture.h"

namespace {

using qor::is_missing;

// A position: its base value (the weight) and the value of the variable.
struct Position {
    // base is written to the run's first base-value slot and qty to the value the qty variable
    // points at. Either may be the missing value M, and then the position counts in no statistic.
    double base, qty;
};

// The statistics of a set of positions worked out directly: positions without base value or
// without a value are left out; the deviation takes two passes.
struct Expected {
    // n, sum and wgt start at 0 because they accumulate. The others are always set in the
    // constructor. When no position counts, wgt stays 0 while sum is turned missing.
    double n = 0, sum = 0, mean, wgtmean, min, max, std, wgt = 0;
    // vardef 2 divides the squared deviations by n - 1. Any other value divides by n.
    Expected(const std::vector<Position>& positions, int vardef) {
        double weighted = 0;
        std::vector<double> xs;
        for (const Position& p : positions) {
            // Both values must be present, so a position with a base value but no value is not
            // even in n.
            if (is_missing(p.base) || is_missing(p.qty)) continue;
            xs.push_back(p.qty);
            sum += p.qty;
            wgt += p.base;
            // Base values may be negative. In the third cell the counted bases are -4, 3 and 1, so
            // wgt is 0.
            weighted += p.base * p.qty;
        }
        n = static_cast<double>(xs.size());
        mean = n > 0 ? sum / n : qor::missing();
        // wgtmean depends on wgt, not n. The third cell has three counted positions but wgt 0, so
        // its weighted mean is missing.
        wgtmean = wgt != 0 ? weighted / wgt : qor::missing();
        min = n > 0 ? *std::min_element(xs.begin(), xs.end()) : qor::missing();
        max = n > 0 ? *std::max_element(xs.begin(), xs.end()) : qor::missing();
        double squares = 0;
        // The mean is known before this second pass. The squares are taken about it, so large
        // equal parts of the values cancel before squaring.
        for (double x : xs) squares += (x - mean) * (x - mean);
        // The first cell has mean 5 and squares 32 over 8 values. That gives sqrt(32/8) = 2 under
        // vardef 1 and sqrt(32/7) under vardef 2. A single value gives a missing deviation.
        std = n >= 2 ? std::sqrt(squares / (vardef == 2 ? n - 1 : n)) : qor::missing();
        // This must come after the mean is worked out, because the mean divides sum. With n 0 the
        // mean is already missing.
        if (n == 0) sum = qor::missing();
    }
};

// The index of each code here is the index expect_all checks: 0 SUM through 6 STD and 7 WGT. The
// table keeps the order in which the codes are specified.
const int kAllCodes[] = {RSKSTAT_SUM, RSKSTAT_MEAN, RSKSTAT_WGTMEAN, RSKSTAT_N,
                         RSKSTAT_MIN, RSKSTAT_MAX,  RSKSTAT_STD,     RSKSTAT_WGT};

// The fixture declares qty as an instrument variable whose value is read from qty_value_. It
// installs its own zeroed run block on con and names the project's statistics specification "st",
// which each test defines or deliberately leaves undefined.
class StatisticsTest : public DefinitionsTest {
protected:
    void SetUp() override {
        DefinitionsTest::SetUp();
        ASSERT_EQ(declare("qty", RSKVKIND_INSTRUMENT, 1, 201), 0) << log();
        // spot has factor kind; SetUpKeepsTheUsableEntriesInOrder uses it as a variable the table
        // must refuse.
        ASSERT_EQ(declare("spot", RSKVKIND_FACTOR, 1, 301), 0) << log();
        qty_ = variable("qty");
        saved_value_ = qty_->value;
        // Redirecting the value pointer lets add() set the variable for each position by a plain
        // assignment. TearDown puts the old pointer back.
        qty_->value = &qty_value_;
        run_.reset(new RSKRUNBLOCK{});
        run_->results_header = 88;
        run_->run_options = &options_;
        // The run reads vardef through run_options, so tests switch it by writing options_ between
        // cells.
        options_.vardef = 1;
        saved_run_ = con->run_block;
        // The engine calls under test find the run block through con. The previous one is kept so
        // TearDown can restore it.
        con->run_block = run_.get();
        rskname(con, &project_.name, "p1", 2);
        // rsasta0 looks the specification up by this name. Until specify() is called, no
        // specification of that name exists.
        rskname(con, &project_.statistics, "st", 2);
    }
    void TearDown() override {
        // Restores happen before the base fixture tears down, while con and the variable still
        // exist.
        con->run_block = saved_run_;
        qty_->value = saved_value_;
        DefinitionsTest::TearDown();
    }

    // Defines statistics specification "st": each code on the variable named.
    void specify(const std::vector<std::pair<int, const char*>>& entries) {
        RSKCATOBJ* object = nullptr;
        RSKNAMEREC name = name_of("st");
        ASSERT_EQ(rsktsgd(con, &object, &name, nullptr, nullptr), 0) << log();
        // The catalog object found under "st" carries the statistics list that rsktsga appends
        // entries to.
        auto* list = static_cast<RSKTRANSTATS*>(object->object);
        for (const auto& [code, variable_name] : entries)
            ASSERT_EQ(rsktsga(con, list, code, variable_name, -1, nullptr, 0), 0);
    }
    void specify_all() {
        std::vector<std::pair<int, const char*>> entries;
        for (int code : kAllCodes) entries.emplace_back(code, "qty");
        specify(entries);
        // rsasta0 turns the specification into run_->result_sets, so new_cell and output are only
        // meaningful after it.
        ASSERT_EQ(rsasta0(con, &project_), 0) << log();
    }

    std::vector<double> new_cell() const {
        // The cell is sized from the table built by rsasta0: 11 doubles plus 8 per entry. It is
        // all zeros, which the roll-up tests treat as an empty cell.
        return std::vector<double>(static_cast<size_t>(11 + 8 * run_->result_sets.inst_stat_count), 0.0);
    }
    void add(std::vector<double>& cell, const Position& p) {
        run_->pricing.base_value[0] = p.base;
        qty_value_ = p.qty;
        // rsasta2 reads the base value and the variable's value just set and adds the position
        // into the cell.
        EXPECT_EQ(rsasta2(con, cell.data()), 0);
    }
    std::vector<double> cell_of(const std::vector<Position>& positions) {
        std::vector<double> cell = new_cell();
        for (const Position& p : positions) add(cell, p);
        return cell;
    }
    // Finishes the cell and answers the output values of the table, in table order.
    std::vector<double> output(std::vector<double>& cell) {
        EXPECT_EQ(rsasta4(con, cell.data()), 0);
        // rsasta4 then rsasta5 finish the cell in place and publish each entry's value into the
        // table. A finished cell is not reused; the tests build a new one with cell_of.
        EXPECT_EQ(rsasta5(con, cell.data()), 0);
        std::vector<double> values;
        // Only the table's values are returned, so the result reflects the cell finished last.
        for (int i = 0; i < run_->result_sets.inst_stat_count; ++i) values.push_back(run_->result_sets.inst_stats[i].value);
        return values;
    }
    // Compares the eight statistics of kAllCodes order with the worked values.
    // The deviation within `std_relative` of its worked value, the rest within rounding.
    static void expect_all(const std::vector<double>& got, const Expected& e, double std_relative = 1e-12) {
        const double want[] = {e.sum, e.mean, e.wgtmean, e.n, e.min, e.max, e.std, e.wgt};
        const char* names[] = {"SUM", "MEAN", "WGTMEAN", "N", "MIN", "MAX", "STD", "WGT"};
        ASSERT_EQ(got.size(), 8u);
        for (int k = 0; k < 8; ++k) {
            // A missing expectation requires a missing result, since a number near zero would not
            // do.
            if (is_missing(want[k])) {
                EXPECT_TRUE(is_missing(got[k])) << names[k] << " " << got[k];
            } else {
                const double relative = k == 6 ? std_relative : 1e-12;
                // The bound is relative above magnitude 1 and absolute below it. For want 1e6 and
                // the default 1e-12 the allowed error is 1e-6.
                EXPECT_NEAR(got[k], want[k], relative * std::max(1.0, std::fabs(want[k]))) << names[k];
            }
        }
    }

    RSKVARIABLE* qty_ = nullptr;
    void* saved_value_ = nullptr;
    // This is the storage the qty variable reads its value from during rsasta2.
    double qty_value_ = 0;
    RSKOPTREC options_{};
    std::unique_ptr<RSKRUNBLOCK> run_;
    RSKRUNBLOCK* saved_run_ = nullptr;
    RSKPROJECT project_{};
};

// M stands for the engine's missing value in the position tables below.
const double M = qor::missing();

// Three cells of positions; the first holds a textbook sample (population deviation 2, sample
// deviation sqrt(32/7)), the others a position without base value and one without a value.
const std::vector<std::vector<Position>> kCells = {
    {{1, 2}, {1, 4}, {1, 4}, {1, 4}, {1, 5}, {1, 5}, {1, 7}, {1, 9}},
    {{10, -3.5}, {M, 1000}, {2.5, 8}},
    {{-4, 1.25}, {7, M}, {3, 0.5}, {1, 6}},
};

TEST_F(StatisticsTest, CellsAndTheirRollUpMatchTheWorkedValues) {
    specify_all();
    ASSERT_EQ(run_->result_sets.inst_stat_count, 8);
    // Each VARDEF round starts its own total, so the two rounds do not mix.
    for (int vardef : {1, 2}) {
        SCOPED_TRACE(vardef);
        options_.vardef = static_cast<uint8_t>(vardef);
        std::vector<double> total = new_cell();
        std::vector<Position> everything;
        for (const auto& positions : kCells) {
            std::vector<double> cell = cell_of(positions);
            // The cell is rolled into the total before output finishes it, so rsasta3 works on
            // unfinished cells.
            ASSERT_EQ(rsasta3(con, total.data(), cell.data()), 0);
            everything.insert(everything.end(), positions.begin(), positions.end());
            expect_all(output(cell), Expected(positions, vardef));
        }
        // The total must equal the statistics worked out over every position of the three cells,
        // as if they were one cell.
        expect_all(output(total), Expected(everything, vardef));
    }
    // The textbook sample's deviations, written out.
    options_.vardef = 1;
    // A new cell is built for each VARDEF because output has already finished the previous one.
    std::vector<double> first = cell_of(kCells[0]);
    EXPECT_DOUBLE_EQ(output(first)[6], 2.0);
    options_.vardef = 2;
    first = cell_of(kCells[0]);
    EXPECT_DOUBLE_EQ(output(first)[6], std::sqrt(32.0 / 7.0));
    // The position without base value is not even in N: 2 of 3 positions count.
    std::vector<double> second = cell_of(kCells[1]);
    // The second cell counts -3.5 and 8: sum 4.5, wgt 12.5, weighted sum -35 + 20 = -15, so
    // wgtmean is -1.2.
    EXPECT_EQ(output(second)[3], 2.0);
}

TEST_F(StatisticsTest, SmallAndConstantCells) {
    specify_all();
    struct Case {
        const char* what;
        std::vector<Position> positions;
        bool equal;                  // the deviation is exactly 0
        bool split;                  // also rolled together from its first/last and middle positions
    };
    const Case cases[] = {
        {"one position: no deviation, the mean is the value", {{3, 42.5}}, false, false},
        {"no position with a value: N 0, the rest missing", {{1, M}, {M, 4}}, false, false},
        {"equal values", {{1, 0.1}, {2, 0.1}, {3, 0.1}, {4, 0.1}, {5, 0.1}, {6, 0.1}, {7, 0.1}}, true, false},
        {"near-constant large values", {{1, 1e6}, {1, 1e6 + 0x1p-10}, {1, 1e6 + 0x2p-10}, {1, 1e6 + 0x4p-10}}, false, true},
    };
    for (int vardef : {1, 2}) {
        options_.vardef = static_cast<uint8_t>(vardef);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " vardef " + std::to_string(vardef));
            // Only the first three columns are printed. Each case is run under both VARDEF values.
            std::vector<double> cell = cell_of(c.positions);
            const std::vector<double> got = output(cell);
            const Expected want(c.positions, vardef);
            // The deviation gets a 1e-6 relative bound here; the other statistics keep the
            // rounding bound.
            expect_all(got, want, 1e-6);
            if (c.equal) {
                EXPECT_EQ(got[6], 0.0);
            }
            // The spread of the near-constant cell survives (a sum of squares would lose it all),
            // also when its positions come from two cells rolled together.
            if (c.split) {
                EXPECT_NEAR(got[6], want.std, 1e-6 * want.std);
                // The parent is built from the first and last positions and the child from the
                // middle two. Merging them must give the same deviation as one cell.
                std::vector<double> parent = cell_of({c.positions[0], c.positions[3]});
                std::vector<double> child = cell_of({c.positions[1], c.positions[2]});
                ASSERT_EQ(rsasta3(con, parent.data(), child.data()), 0);
                EXPECT_NEAR(output(parent)[6], want.std, 1e-6 * want.std);
            }
        }
    }
}

TEST_F(StatisticsTest, RollUpWithEmptyCellsKeepsTheExtremes) {
    specify({{RSKSTAT_MIN, "qty"}, {RSKSTAT_MAX, "qty"}, {RSKSTAT_STD, "qty"}});
    ASSERT_EQ(rsasta0(con, &project_), 0) << log();
    std::vector<double> total = new_cell();
    std::vector<double> empty = new_cell();
    // The values are -2 and 6, with mean 2 and squared deviations 16 + 16 = 32. Under the default
    // VARDEF 1 the deviation is sqrt(32/2) = 4.
    std::vector<double> cell = cell_of({{1, -2}, {1, 6}});
    // An empty parent and an empty child (zero-filled areas) must not pass their 0 as an extreme.
    ASSERT_EQ(rsasta3(con, total.data(), empty.data()), 0);
    // The empty cell is merged both before and after the real one, so an empty parent and an empty
    // child are both exercised.
    ASSERT_EQ(rsasta3(con, total.data(), cell.data()), 0);
    ASSERT_EQ(rsasta3(con, total.data(), empty.data()), 0);
    const std::vector<double> got = output(total);
    EXPECT_EQ(got[0], -2.0);
    EXPECT_EQ(got[1], 6.0);
    EXPECT_DOUBLE_EQ(got[2], 4.0);
}

TEST_F(StatisticsTest, AnUnknownCodeIsMissingInItsCellAndEveryParent) {
    // Code 8 is not among the known codes. The SUM entry after it shows one bad entry does not
    // spoil the others.
    specify({{8, "qty"}, {RSKSTAT_SUM, "qty"}});
    ASSERT_EQ(rsasta0(con, &project_), 0) << log();
    std::vector<double> total = new_cell();
    std::vector<double> cell = cell_of({{1, 2}, {1, 3}});
    std::vector<double> other = new_cell();
    ASSERT_EQ(rsasta3(con, total.data(), cell.data()), 0);
    // other stays all zeros, so the total's sum is 2 + 3 = 5 from the one real cell.
    ASSERT_EQ(rsasta3(con, total.data(), other.data()), 0);
    std::vector<double> got = output(cell);
    EXPECT_TRUE(is_missing(got[0]));
    EXPECT_EQ(got[1], 5.0);
    got = output(total);
    EXPECT_TRUE(is_missing(got[0]));
    EXPECT_EQ(got[1], 5.0);
    // The unknown code is reported by rsasta2, the step that adds positions, not by set-up.
    EXPECT_NE(log().find("rsasta2: unknown stat code 8 for qty"), std::string::npos) << log();
}

TEST_F(StatisticsTest, SetUpKeepsTheUsableEntriesInOrder) {
    ASSERT_EQ(declare("when", RSKVKIND_INSTRUMENT, 3, 201), 0) << log();
    // Of the four entries only two survive: nosuch does not exist and spot is not an instrument
    // variable. The survivors keep their relative order.
    specify({{RSKSTAT_SUM, "qty"}, {RSKSTAT_MAX, "nosuch"}, {RSKSTAT_MEAN, "spot"}, {RSKSTAT_MIN, "when"}});
    ASSERT_EQ(rsasta0(con, &project_), 0) << log();
    const RSKRUNRESULTS& r = run_->result_sets;
    ASSERT_EQ(r.inst_stat_count, 2);
    EXPECT_EQ(r.inst_stats[0].variable, qty_);
    EXPECT_EQ(r.inst_stats[0].statistic, RSKSTAT_SUM);
    EXPECT_EQ(r.inst_stats[1].variable, variable("when"));
    EXPECT_EQ(r.inst_stats[1].statistic, RSKSTAT_MIN);
    // Table values start missing until a cell is finished.
    EXPECT_TRUE(is_missing(r.inst_stats[1].value));
    const std::string text = log();
    EXPECT_NE(text.find("rsasta0: variable \"nosuch\" for stat not found."), std::string::npos) << text;
    EXPECT_NE(text.find("rsasta0: variable spot for stat not trans var."), std::string::npos) << text;
}

TEST_F(StatisticsTest, SetUpFailures) {
    // No specification of that name.
    EXPECT_EQ(rsasta0(con, &project_), 1);
    EXPECT_NE(log().find("598/1990"), std::string::npos) << log();
    EXPECT_EQ(run_->result_sets.inst_stat_count, 0);

    // The table cannot be had: 598/2797, result 1, then a later attempt succeeds.
    specify({{RSKSTAT_SUM, "qty"}, {RSKSTAT_N, "qty"}});
    // Making the next pool allocation fail hits the table allocation. Setting 0 afterwards stops
    // further failures.
    qor_pool_fail_nth(1);
    EXPECT_EQ(rsasta0(con, &project_), 1);
    qor_pool_fail_nth(0);
    EXPECT_NE(log().find("598/2797"), std::string::npos) << log();
    EXPECT_NE(log().find("instrument statistics"), std::string::npos) << log();
    EXPECT_EQ(run_->result_sets.inst_stat_count, 0);
    // The out-of-memory report flag is cleared before retrying, so the second rsasta0 runs as on a
    // fresh connection.
    con->no_memory_reported = 0;
    EXPECT_EQ(rsasta0(con, &project_), 0) << log();
    EXPECT_EQ(run_->result_sets.inst_stat_count, 2);
}

// The statistics of a cell reach the SUMMARY rows as columns named by their result names.
TEST_F(StatisticsTest, SummaryRowsCarryTheStatisticsOfTheirCell) {
    RSKCATOBJ* object = nullptr;
    RSKNAMEREC name = name_of("st");
    ASSERT_EQ(rsktsgd(con, &object, &name, nullptr, nullptr), 0) << log();
    auto* list = static_cast<RSKTRANSTATS*>(object->object);
    // The result names given here become the column names read back from SUMMARY.
    ASSERT_EQ(rsktsga(con, list, RSKSTAT_MEAN, "qty", -1, "QtyMean", -1), 0);
    ASSERT_EQ(rsktsga(con, list, RSKSTAT_STD, "qty", -1, "QtyStd", -1), 0);
    ASSERT_EQ(rsktsga(con, list, RSKSTAT_N, "qty", -1, "QtyN", -1), 0);
    ASSERT_EQ(rsasta0(con, &project_), 0) << log();

    const std::string path = std::filesystem::path(test_path("stats")).string();
    std::filesystem::remove_all(path);
    // A fresh directory is assigned to the libref STATOUT so that only this test's data is read
    // back.
    std::filesystem::create_directories(path);
    ASSERT_EQ(xhlasn2("STATOUT", path.c_str(), static_cast<int>(path.size()), "DISK"), 0);
    auto output_object = std::make_unique<RSKOUTOBJ>();
    // The libref is copied as 8 blank-padded bytes.
    std::memcpy(output_object->libref, "STATOUT ", 8);
    output_object->path = output_object->path_buffer;
    std::memcpy(output_object->path_buffer, path.data(), path.size());
    output_object->path_length = static_cast<int16_t>(path.size());
    // The results are written under the run's options.
    options_.datasets = 1;
    options_.mddbs = 0;
    qor_pool* saved_pool = con->run_pool;
    // Writing results needs a run pool. The general pool is borrowed when there is none, and the
    // old value is restored at the end.
    if (con->run_pool == nullptr) con->run_pool = con->general_pool;

    RSKRESDS* d = nullptr;
    ASSERT_EQ(rskputd(con, &d, output_object.get(), 4), 0) << log();
    ASSERT_NE(d, nullptr);
    // Two cells: 1, 2, 6 (mean 3, deviation sqrt(14/3)) and a single position 10.
    for (const std::vector<Position>& positions : {std::vector<Position>{{1, 1}, {1, 2}, {1, 6}},
                                                   std::vector<Position>{{2, 10}}}) {
        std::vector<double> cell = cell_of(positions);
        output(cell);
        // Each rskput writes one SUMMARY row from the values output has just published.
        ASSERT_EQ(rskput(con, d), 0) << log();
    }
    // The definition and dataset are released by hand, and their fields are cleared, before the
    // dataset is reopened for input.
    xvputt(d->definition);
    d->definition = nullptr;
    ASSERT_EQ(xoclose(d->dataset, 0), 0);
    d->dataset = nullptr;
    d->open = 0;

    qor_open_request request{};
    std::memcpy(request.libref, "STATOUT ", 8);
    request.member.length = 7;
    std::memcpy(request.member.text, "SUMMARY", 7);
    request.mode = QOR_OPEN_INPUT;
    qor_dataset* ds = nullptr;
    ASSERT_EQ(xoopen(&ds, &request), 0);
    // The lambda reads a numeric column of the current observation by name.
    auto num = [&](const char* column) {
        int number = 0;
        EXPECT_EQ(xvfind(ds, column, -1, &number, 0), 0) << column;
        double v = 0;
        xvget1f(ds, number, &v);
        return v;
    };
    qor_obs_request next{};
    next.dataset = ds;
    ASSERT_EQ(xoget(&next, QOR_GET_NEXT), 0);
    EXPECT_DOUBLE_EQ(num("QtyMean"), 3);
    EXPECT_DOUBLE_EQ(num("QtyStd"), std::sqrt(14.0 / 3));
    EXPECT_EQ(num("QtyN"), 3);
    ASSERT_EQ(xoget(&next, QOR_GET_NEXT), 0);
    EXPECT_EQ(num("QtyMean"), 10);
    // A single position has no deviation, so its column holds the missing value.
    EXPECT_TRUE(is_missing(num("QtyStd")));
    EXPECT_EQ(num("QtyN"), 1);
    // Exactly two rows were written, one per cell.
    EXPECT_EQ(xoget(&next, QOR_GET_NEXT), QOR_DS_END_OF_DATA);
    xoclose(ds, 0);

    for (int kind = 1; kind <= kRskResKindMax; ++kind) {
        RSKRESDS& descriptor = run_->result_sets.descriptors[kind];
        // Value sets the result descriptors collected are terminated before the pool is handed
        // back.
        for (value_set*& set : descriptor.levels)
            if (set != nullptr) zvterm(set);
    }
    con->run_pool = saved_pool;
    xhldas2("STATOUT");
    std::filesystem::remove_all(path);
}

TEST_F(StatisticsTest, CellValueDeviationFromItsSums) {
    struct Case {
        const char* what;
        double n, sum, squares;
        int vardef;
        int rc;
        double mean, deviation;   // NaN: left as it was
    };
    // keep is a NaN that is not the missing value. It marks a case where the sum must come back
    // unchanged.
    const double keep = std::nan("");
    // Values 1, 2, 3, 6: sum 12, squares 50, mean 3, squared deviations 14.
    const Case cases[] = {
        {"negative count", -1, 5, 9, 1, 1, M, M},
        {"no value", 0, 7, 9, 1, 1, keep, M},
        {"sum missing", 2, M, 9, 1, 1, M, M},
        {"squares missing", 4, 12, M, 1, 1, 3, M},
        {"population", 4, 12, 50, 1, 0, 3, std::sqrt(14.0 / 4)},
        {"sample", 4, 12, 50, 2, 0, 3, std::sqrt(14.0 / 3)},
        {"other VARDEF counts as 1", 4, 12, 50, 7, 0, 3, std::sqrt(14.0 / 4)},
        {"equal values", 3, 0.3, 3 * 0.1 * 0.1, 1, 0, 0.1, 0},
        // One value has no spread: 0 before any divisor, under either VARDEF.
        {"one value of 0 under VARDEF 2", 1, 0, 0, 2, 0, 0, 0},
        {"one value under VARDEF 2", 1, 5, 25, 2, 0, 5, 0},
        {"one value under VARDEF 1", 1, 5, 25, 1, 0, 5, 0},
        {"mean at rounding level of the deviation", 2, 1e-30, 2, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options_.vardef = static_cast<uint8_t>(c.vardef);
        double sum = c.sum, squares = c.squares;
        // rsastd replaces sum by the mean and squares by the deviation. The expected values follow
        // 50 - 12*12/4 = 14, divided by 4, or by 3 under VARDEF 2. rc 1 marks the rejected inputs.
        EXPECT_EQ(rsastd(con, c.n, &sum, &squares), c.rc);
        // The missing value may itself be a NaN, so is_missing is checked before treating a NaN as
        // keep.
        const double want_mean = std::isnan(c.mean) && !is_missing(c.mean) ? c.sum : c.mean;
        if (is_missing(want_mean)) {
            EXPECT_TRUE(is_missing(sum));
        } else {
            // The mean gets an absolute bound because the last case's mean of 5e-31 is compared
            // with 0.
            EXPECT_NEAR(sum, want_mean, 1e-15);
        }
        if (is_missing(c.deviation)) {
            EXPECT_TRUE(is_missing(squares));
        } else {
            EXPECT_NEAR(squares, c.deviation, 1e-12);
        }
    }
}

}  // namespace

// Which data sets a PROC SQL query looks up by value: of a small and a large data set joined by
// value the small one (the large one is read once and holds no lookup), a large data set joined
// with itself by its own lookup, and one filtered by a constant by reading it through. The rows
// are checked against what the join must give in each case.
#include <string>
#include <vector>

#include "runtime/sql/sql_query.h"
#include "runtime/sql/sql_tokens.h"
#include "runtime/sql/sql_translate.h"
#include "tests/runtime/dataset_fixture.h"

namespace {

// A data set of numeric columns, row r's values made by `value(r, column)`.
void write_member(const char* member, const std::vector<const char*>& columns, int rows,
                  double (*value)(int row, int column)) {
    std::vector<std::vector<double>> values(static_cast<size_t>(rows), std::vector<double>(columns.size()));
    for (int r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns.size(); ++c) values[static_cast<size_t>(r)][c] = value(r, static_cast<int>(c));
    write_numbers(member, columns, values);
}

constexpr int kLarge = 70000;   // past the size whose lookup is too small to weigh
constexpr double kBlocks = kLarge / 100;
constexpr int kSmall = 10;

class SqlLookups : public DatasetTest {
public:
    void SetUp() override {
        DatasetTest::SetUp();
        // big: k = row, x = row % 100; small: v = 0 .. 9 (each matching the 700 rows of big with x = v).
        write_member("big", {"k", "x"}, kLarge, [](int r, int c) { return c == 0 ? r : static_cast<double>(r % 100); });
        write_member("small", {"v"}, kSmall, [](int r, int) { return static_cast<double>(r); });
    }

    // Runs `query` into DSTEST.OUT on `run`: the rows written.
    int64_t run_query(qor::runtime::sql::QueryRun& run, const std::string& query) {
        std::vector<qor::runtime::sql::Token> tokens;
        std::string error;
        qor::runtime::sql::Translation translation;
        int64_t rows = -1;
        int variables = 0;
        EXPECT_TRUE(qor::runtime::sql::tokenize(query, 1, &tokens, &error)) << error;
        EXPECT_TRUE(run.open(&error)) << error;
        EXPECT_TRUE(qor::runtime::sql::translate_query(query, tokens, 0, tokens.size() - 1, run, &translation, &error))
            << error;
        EXPECT_TRUE(run.write(translation, "DSTEST", "OUT", &rows, &variables, &error)) << error;
        return rows;
    }

    // The sum of variable `number` (from 1) over DSTEST.OUT.
    double out_sum(int number) {
        qor_dataset* ds = open("OUT", QOR_OPEN_INPUT);
        EXPECT_NE(ds, nullptr);
        double sum = 0, x = 0;
        qor_obs_request obs{};
        obs.dataset = ds;
        while (xoget(&obs, QOR_GET_NEXT) == 0) {
            xvget1f(ds, number, &x);
            sum += x;
        }
        xoclose(ds, 0);
        return sum;
    }
};

}  // namespace

// Whichever order the FROM clause names them in, the join of a large and a small data set reads
// the large one through: its lookup would hold eight bytes for each of its observations.
TEST_F(SqlLookups, JoinLooksUpTheSmallerDataSet) {
    for (const char* from : {"dstest.small s, dstest.big b", "dstest.big b, dstest.small s"}) {
        SCOPED_TRACE(from);
        qor::runtime::sql::QueryRun run("WORK");
        const int64_t rows = run_query(run, std::string("select b.k, s.v from ") + from + " where b.x = s.v");
        EXPECT_EQ(rows, kSmall * (kLarge / 100));
        // k over the rows with row % 100 < 10: kBlocks blocks of 0..9 at 100 * b.
        EXPECT_EQ(out_sum(1), kBlocks * 45 + 10.0 * 100 * ((kBlocks - 1) * kBlocks / 2));
        const auto* big = run.source(from[7] == 's' ? 1 : 0);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->name, "DSTEST.BIG");
        // The ten rows of the small one are looked up or read through, whichever SQLite finds
        // cheaper: either way they hold next to nothing.
        EXPECT_EQ(big->lookups.size(), 0u) << "the large data set was looked up";
    }
}

// A data set joined with itself: its own rows share the lookup's cost, so it is looked up
// rather than read through once for each of its rows.
TEST_F(SqlLookups, SelfJoinUsesALookup) {
    qor::runtime::sql::QueryRun run("WORK");
    const int64_t rows = run_query(run, "select a.k, b.k as j from dstest.big a, dstest.big b where a.k = b.k");
    EXPECT_EQ(rows, kLarge);
    EXPECT_EQ(out_sum(2), kLarge * (kLarge - 1.0) / 2);
    ASSERT_NE(run.source(0), nullptr);
    EXPECT_EQ(run.source(0)->references, 2);
    EXPECT_EQ(run.source(0)->lookups.size(), 1u);
}

// A constant filter is answered by reading the data set once: a lookup would read it all the same
// and keep its entries besides.
TEST_F(SqlLookups, ConstantFilterReadsThrough) {
    qor::runtime::sql::QueryRun run("WORK");
    EXPECT_EQ(run_query(run, "select k from dstest.big where x = 7"), kLarge / 100);
    EXPECT_EQ(out_sum(1), kBlocks * 7 + 100.0 * ((kBlocks - 1) * kBlocks / 2));
    ASSERT_NE(run.source(0), nullptr);
    EXPECT_EQ(run.source(0)->lookups.size(), 0u);
}

// Time grids and models through the entry table: unit conversion against hand-computed years,
// point order, the times array, redefinition, listings, and the out-of-memory paths.
#include <cmath>

#include "engine/model/models/models.h"
#include "engine/model/timegrids/time_grids.h"
#include "tests/engine/environment_objects_fixture.h"

namespace {

// Fixture that defines time grids through the catalog routine and reads back the times array a
// grid builds.
class TimeGrids : public EnvironmentObjects {
protected:
    // Returns the grid held by the new catalog object, or nullptr if the definition left no
    // object; a nonzero return is recorded as a test failure together with the log.
    RSKTIMEGRID* define(const char* name) {
        RSKNAMEREC key = name_of(name);
        RSKCATOBJ* object = nullptr;
        EXPECT_EQ(call<EngineSlot::rsktgdd>()(con, &object, &key, nullptr, nullptr), 0) << log();
        return object != nullptr ? static_cast<RSKTIMEGRID*>(object->object) : nullptr;
    }
    // Copies times_allocated entries, which is one more than the number of points, because the
    // array starts with 0.
    static std::vector<double> times(const RSKTIMEGRID* grid) {
        return std::vector<double>(grid->times, grid->times + grid->times_allocated);
    }
};

TEST_F(TimeGrids, UnitsConvertToYears) {
    struct Case { double value; uint32_t unit; double years; };
    // Cases chosen so the conversions show: 365.25 days, 8766 hours (365.25 × 24) and 18 months
    // (18 / 12) are each 1.5 or 1 year, a week is 7 / 365.25 year, and an unknown unit is taken as
    // years.
    const Case cases[] = {
        {365.25, RSKUNIT_DAY, 1.0},  {1, RSKUNIT_WEEK, 7 / 365.25}, {18, RSKUNIT_MONTH, 1.5},
        {2.5, RSKUNIT_YEAR, 2.5},    {8766, RSKUNIT_HOUR, 1.0},     {3, RSKUNIT_UNKNOWN, 3.0},
    };
    for (const Case& c : cases) {
        RSKTIMEPOINT point{};
        // rsktime fills the point's value, unit and time and also returns the time in years.
        EXPECT_DOUBLE_EQ(rsktime(con, &point, c.value, c.unit), c.years) << c.value << " unit " << c.unit;
        EXPECT_EQ(point.unit, c.unit);
        EXPECT_EQ(point.value, c.value);
        EXPECT_DOUBLE_EQ(point.time, c.years);
    }
}

TEST_F(TimeGrids, PointsAreOrderedByTimeAndEqualTimesKeepTheirOrder) {
    RSKTIMEGRID* grid = define("Buckets");
    ASSERT_NE(grid, nullptr);
    auto add = call<EngineSlot::rsktgda>();
    EXPECT_EQ(add(con, grid, 1, RSKUNIT_YEAR), 0);
    EXPECT_EQ(add(con, grid, 6, RSKUNIT_MONTH), 0);
    EXPECT_EQ(add(con, grid, 30, RSKUNIT_DAY), 0);
    // Builds the times array from the points in time order, placing a leading 0 ahead of them.
    ASSERT_EQ(call<EngineSlot::rsktgde>()(con, grid), 0);
    const std::vector<double> expected = {0, 30 / 365.25, 0.5, 1};
    ASSERT_EQ(times(grid).size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(times(grid)[i], expected[i], 1e-15) << i;
    // 30 days are 30 / 365.25 = 0.0821355 years, so the day point sorts before the half-year one.
    EXPECT_NEAR(times(grid)[1], 0.0821355, 1e-7);

    // 12 months and 1 week equal points already there: each goes after its equal.
    EXPECT_EQ(add(con, grid, 12, RSKUNIT_MONTH), 0);
    EXPECT_EQ(add(con, grid, 7, RSKUNIT_DAY), 0);
    EXPECT_EQ(add(con, grid, 1, RSKUNIT_WEEK), 0);
    EXPECT_EQ(add(con, grid, -2, RSKUNIT_DAY), 0);   // reported and kept, first
    EXPECT_EQ(count_of(log(), "598/1190"), 1) << log();
    std::vector<std::pair<double, uint32_t>> order;
    // The linked list is already in time order, so it gives the insertion result directly.
    for (const RSKTIMEPOINT* p = grid->head; p != nullptr; p = p->next) order.emplace_back(p->value, p->unit);
    const std::vector<std::pair<double, uint32_t>> wanted = {
        {-2, RSKUNIT_DAY}, {7, RSKUNIT_DAY}, {1, RSKUNIT_WEEK}, {30, RSKUNIT_DAY},
        {6, RSKUNIT_MONTH}, {1, RSKUNIT_YEAR}, {12, RSKUNIT_MONTH}};
    EXPECT_EQ(order, wanted);
    EXPECT_EQ(grid->count, 7u);
    EXPECT_EQ(grid->tail->value, 12);

    // Built again, the array follows the new count.
    ASSERT_EQ(call<EngineSlot::rsktgde>()(con, grid), 0);
    // Seven points plus the leading 0 give 8 entries.
    EXPECT_EQ(grid->times_allocated, 8u);
    // Entry 1 is now the -2 day point, the first in the list.
    EXPECT_NEAR(grid->times[1], -2 / 365.25, 1e-15);
}

TEST_F(TimeGrids, RedefinitionEmptiesTheGridOnItsObjectAndTheListingShowsThePoints) {
    RSKTIMEGRID* grid = define("Lags");
    call<EngineSlot::rsktgda>()(con, grid, 2, RSKUNIT_WEEK);
    call<EngineSlot::rsktgda>()(con, grid, 1, RSKUNIT_DAY);
    call<EngineSlot::rsktgde>()(con, grid);
    RSKNAMEREC key = name_of("LAGS");
    // The look-up is case-blind: LAGS finds the grid defined as Lags.
    RSKCATOBJ* object = call<EngineSlot::rsktgd>()(con, &key);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->object, grid);

    call<EngineSlot::rsktgdp>()(con, grid);
    const std::string text = listing();
    EXPECT_EQ(count_of(text, "598/2266"), 1) << text;
    EXPECT_NE(text.find("Number of time points: 2"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "598/2268"), 2);
    // The points are listed by time, so 1 Day comes first even though 2 Week was added earlier;
    // the per-point message appears once for each of the two points.
    EXPECT_LT(text.find("1. 1 Day"), text.find("2. 2 Week")) << text;

    // A redefinition hands back the same grid emptied of its points and times, and takes the new
    // spelling of the name.
    RSKTIMEGRID* again = define("lags");
    EXPECT_EQ(again, grid);
    EXPECT_EQ(grid->count, 0u);
    EXPECT_EQ(grid->head, nullptr);
    EXPECT_EQ(grid->times, nullptr);
    EXPECT_EQ(std::string(grid->name.name.text, grid->name.name.length), "lags");
    call<EngineSlot::rsktgdf>()(con, grid);
    // A freed grid goes onto the connection's free list of grids.
    EXPECT_EQ(con->free_lists->time_grids, grid);
}

TEST_F(TimeGrids, OutOfMemoryFailsOnceWithNothingAdded) {
    RSKTIMEGRID* grid = define("Grid");
    ASSERT_NE(grid, nullptr);
    auto add = [&] { return call<EngineSlot::rsktgda>()(con, grid, 1, RSKUNIT_YEAR); };
    // The predicate states what must hold after a failed call: no point added and the list still
    // empty.
    EXPECT_GT(fail_each_allocation(add, [&] { return grid->count == 0 && grid->head == nullptr; }), 0);
    // Once the loop is done the point is in the grid exactly once.
    EXPECT_EQ(grid->count, 1u);
    auto build = [&] { return call<EngineSlot::rsktgde>()(con, grid); };
    EXPECT_GT(fail_each_allocation(build, [&] { return grid->times == nullptr && grid->times_allocated == 0; }), 0);
    // Entry 0 is the leading 0, so the single 1-year point sits at index 1.
    EXPECT_EQ(grid->times[1], 1);
    // However many allocations were failed, the message appears once in the log.
    EXPECT_EQ(count_of(log(), "598/2797"), 1) << log();
}

class Models : public EnvironmentObjects {
protected:
    std::string description(const RSKCATOBJ* header) {
        return std::string(header->properties.description, header->properties.description_length);
    }
};

// A model is its catalog header: the look-up answers the header the catalog keeps, the same one
// a redefinition renews.
TEST_F(Models, ARedefinitionKeepsTheHeaderAndRenewsItsDescription) {
    auto define = call<EngineSlot::rskmodd>();
    RSKNAMEREC first = name_of("first text");
    RSKNAMEREC second = name_of("second text");
    RSKCATOBJ* model = nullptr;
    RSKCATOBJ* again = nullptr;
    RSKCATOBJ* spec = nullptr;
    ASSERT_EQ(define(con, "Garch", -1, 4, &first, &model), 0) << log();
    // A length of 5 takes "garch" from "garchXX", which names the same model as Garch, so the
    // existing header comes back with the second description.
    ASSERT_EQ(define(con, "garchXX", 5, 4, &second, &again), 0);
    // The spec kind keeps a separate header under the same name, so spec differs from model.
    ASSERT_EQ(define(con, "Garch", -1, kRskModelSpecKind, &first, &spec), 0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(again, model);
    EXPECT_NE(spec, model);
    EXPECT_EQ(model->kind, RSKKIND_MODPARMS);
    EXPECT_EQ(spec->kind, RSKKIND_MODSPEC);
    EXPECT_EQ(description(model), "second text");
    EXPECT_EQ(model->state, static_cast<uint32_t>(RSKCATOBJ_OWN));
    EXPECT_EQ(model->environment, con->current_environment);

    RSKNAMEREC key = name_of("GARCH");
    // Each look-up answers the header for its own kind.
    EXPECT_EQ(call<EngineSlot::rskmod>()(con, &key), model);
    EXPECT_EQ(call<EngineSlot::rskmsp>()(con, &key), spec);
}

// The listing reads the headers the tables hold (a record of another shape there was read as
// a model and crashed the listing of an environment holding a model).
TEST_F(Models, ListingsCountTheirOwnKindOnly) {
    call<EngineSlot::rskmodp>()(con, 4);
    // With no model defined, the listing writes only a single message.
    EXPECT_EQ(count_of(listing(), "598/"), 1) << listing();
    EXPECT_EQ(count_of(listing(), "598/2275"), 1);

    RSKNAMEREC text = name_of("Two regimes");
    call<EngineSlot::rskmodd>()(con, "Switch", -1, 4, &text, nullptr);
    // A model defined with a null description.
    call<EngineSlot::rskmodd>()(con, "Arma", -1, 4, nullptr, nullptr);
    call<EngineSlot::rskmodp>()(con, 4);
    call<EngineSlot::rskmodp>()(con, kRskModelSpecKind);
    const std::string out = listing();
    EXPECT_NE(out.find("598/2277 Models: 2"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "598/2279"), 2);
    EXPECT_NE(out.find("Switch  Two regimes"), std::string::npos) << out;
    const RSKENV* environment = con->current_environment;
    // The listing names an entry by the environment's symbol, the model name and MODPARMS, joined
    // by dots.
    const std::string entry = std::string(environment->symbol, environment->symbol_length) + ".Switch.MODPARMS";
    EXPECT_NE(out.find(entry), std::string::npos) << entry << "\n" << out;
    // Listing the spec kind, with no spec defined, adds that message only once.
    EXPECT_EQ(count_of(out, "598/2276"), 1);
}

TEST_F(Models, OutOfMemoryLeavesNoHeader) {
    RSKNAMEREC key = name_of("Garch");
    RSKCATOBJ* model = nullptr;
    auto define = [&] { return call<EngineSlot::rskmodd>()(con, "Garch", -1, 4, nullptr, &model); };
    // After a failed call no header may be left: no out pointer, no look-up hit and an empty
    // models table.
    EXPECT_GT(fail_each_allocation(define, [&] {
        return model == nullptr && call<EngineSlot::rskmod>()(con, &key) == nullptr &&
               con->object_tables->tables[RSKTAB_MODELS].count == 0; }), 0);
    // Once every failure has been tried the definition succeeds and the look-up answers its
    // header.
    EXPECT_EQ(call<EngineSlot::rskmod>()(con, &key), model);
}

}  // namespace

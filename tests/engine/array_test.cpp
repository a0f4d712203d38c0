// Arrays through the entry table: element checks, maturity sorting with names kept beside their
// elements, grid arrays with the cash-flow bucket point, rebuilds that free what they replace,
// values loaded and stored, derivatives, the listing and the out-of-memory paths.
#include <cmath>

#include "engine/model/arrays/arrays.h"
#include "engine/model/timegrids/time_grids.h"
#include "engine/model/variables/variables.h"
#include "host/missing.h"
#include "tests/engine/environment_objects_fixture.h"

namespace {

constexpr uint32_t kNum = 1;
constexpr uint32_t kChar = 2;
constexpr uint32_t kRoleVar = 301;
constexpr uint32_t kRoleIr = 321;
constexpr uint32_t kRoleFx = 341;
constexpr uint32_t kRoleFxSpot = 441;

// The direct routines: values and derivatives have no slot, the run engine calls them in-module.
class Arrays : public EnvironmentObjects {
protected:
    RSKVARIABLE* array(const char* name, uint32_t role, const char* currency = "USD") {
        return variable(name, RSKVKIND_FACTOR, RSKDTYPE_ARRAY, role, currency);
    }
    RSKVARIABLE* curve(uint32_t role) {
        variable("usd5y", RSKVKIND_FACTOR, kNum, kRoleIr, "USD", 5);
        variable("usd1y", RSKVKIND_FACTOR, kNum, kRoleIr, "USD", 1);
        variable("usd2y", RSKVKIND_FACTOR, kNum, kRoleIr, "USD", 2);
        RSKVARIABLE* usdcurve = array("usdcurve", role);
        for (const char* element : {"usd5y", "usd1y", "usd2y"}) EXPECT_EQ(add(usdcurve, element), 0) << log();
        return usdcurve;
    }
    int add(RSKVARIABLE* to, const char* element) { return call<EngineSlot::rskarya>()(con, to, element, -1); }
    int build(RSKVARIABLE* a) { return call<EngineSlot::rskaryb>()(con, a); }

    static std::vector<std::string> names(const RSKVARIABLE* a) {
        std::vector<std::string> out;
        for (const RSKNAMECELL* c = a->element_names_head; c != nullptr; c = c->next)
            out.emplace_back(c->name.name.text, c->name.name.length);
        return out;
    }
    static std::vector<std::string> elements(const RSKVARIABLE* a) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < a->elements_allocated; ++i)
            out.emplace_back(a->elements[i] ? std::string(a->elements[i]->name.name.text, a->elements[i]->name.name.length) : "-");
        return out;
    }
    static std::vector<double> maturities(const RSKVARIABLE* a) {
        return std::vector<double>(a->maturities, a->maturities + a->maturities_allocated);
    }
    std::string said_since(const std::string& before) { return log().substr(before.size()); }
};

// An IR curve is sorted on build, and its element names are reordered along with it; an array with
// the role kRoleVar keeps the order in which its elements were added.
TEST_F(Arrays, ElementsAreSortedByMaturityWithTheirNamesUnlessTheRoleIsVar) {
    RSKVARIABLE* usdcurve = curve(kRoleIr);
    EXPECT_EQ(usdcurve->element_count, 3);
    // curve() adds the elements with maturities 5, 1 and 2 years, so this build has to reorder all
    // three to reach 1, 2, 5.
    ASSERT_EQ(build(usdcurve), 0) << log();
    const std::vector<std::string> sorted = {"usd1y", "usd2y", "usd5y"};
    EXPECT_EQ(elements(usdcurve), sorted);
    EXPECT_EQ(names(usdcurve), sorted);
    EXPECT_EQ(maturities(usdcurve), (std::vector<double>{1, 2, 5}));
    // value_size is 24 here, which is 3 elements of 8-byte doubles, so it follows element_count.
    EXPECT_EQ(usdcurve->value_size, 24u);

    // The listing puts each name beside its own element's maturity.
    call<EngineSlot::rskaryp>()(con, usdcurve);
    // listing() returns the text printed by rskaryp, so each expected line pairs an element's name
    // with its currency and maturity.
    const std::string text = listing();
    EXPECT_NE(text.find("Element 1: usd1y\n    USD     1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Element 3: usd5y\n    USD     5\n"), std::string::npos) << text;

    // The same three factors, with maturities 5, 1 and 2, go into a kRoleVar array, so any sorting
    // here would show up as a change of order.
    RSKVARIABLE* weights = variable("weights", RSKVKIND_FACTOR, RSKDTYPE_ARRAY, kRoleVar);
    for (const char* element : {"usd5y", "usd1y", "usd2y"}) add(weights, element);
    ASSERT_EQ(build(weights), 0) << log();
    EXPECT_EQ(elements(weights), (std::vector<std::string>{"usd5y", "usd1y", "usd2y"}));
    EXPECT_EQ(maturities(weights), (std::vector<double>{5, 1, 2}));
}

// variables_[1] is usd1y, because curve() defines usd5y, usd1y and usd2y in that order. A missing
// maturity on one element keeps the add order for all of them, and the build still returns 0.
TEST_F(Arrays, AMissingMaturitySortsNothing) {
    RSKVARIABLE* usdcurve = curve(kRoleIr);
    variables_[1].maturity_time = qor::missing();
    ASSERT_EQ(build(usdcurve), 0) << log();
    EXPECT_EQ(elements(usdcurve), (std::vector<std::string>{"usd5y", "usd1y", "usd2y"}));
}

TEST_F(Arrays, ElementChecksReportTheirMessage) {
    // eurusd has currency USD and from_currency EUR, matching the fxcurve array. eurjpy shares
    // only from_currency with it, so it hits the currency check.
    variable("eurusd", RSKVKIND_FACTOR, kNum, kRoleFxSpot, "USD")->from_currency[0] = 'E';
    std::memcpy(variables_.back().from_currency, "EUR", 3);
    variable("eurjpy", RSKVKIND_FACTOR, kNum, kRoleFxSpot, "JPY");
    std::memcpy(variables_.back().from_currency, "EUR", 3);
    variable("usd1y", RSKVKIND_FACTOR, kNum, kRoleIr, "USD", 1);
    variable("eur1y", RSKVKIND_FACTOR, kNum, kRoleIr, "EUR", 1);
    variable("label", RSKVKIND_FACTOR, kChar, 0);
    variable("notional", RSKVKIND_INSTRUMENT, kNum);
    // An FX array takes both its currency and its from_currency from here, and elements are
    // checked against both.
    RSKVARIABLE* fx = array("fxcurve", kRoleFx);
    std::memcpy(fx->from_currency, "EUR", 3);
    RSKVARIABLE* ir = array("ircurve", kRoleIr);
    // plain is numeric rather than an array, so adding to it must fail and link no element name.
    RSKVARIABLE* plain = variable("plain", RSKVKIND_FACTOR, kNum, kRoleIr, "USD");

    struct Case { RSKVARIABLE* to; const char* element; int result; const char* message; };
    const Case cases[] = {
        {fx, "eurusd", 0, nullptr},       // FX_SPOT with the array's currencies
        {fx, "eurjpy", 1, "598/1689"},    // another currency
        {fx, "usd1y", 1, "598/1688"},     // an interest rate in an FX array
        {ir, "usd1y", 0, nullptr},
        {ir, "eur1y", 1, "598/1689"},
        {ir, "label", 1, "598/1687"},     // not numeric
        {ir, "notional", 1, "598/1683"},  // not a risk factor
        {ir, "nowhere", 1, "598/1683"},
        {plain, "usd1y", 1, "598/1681"},  // not an array
    };
    // The log is snapshotted before each add. A failing case must print its own message exactly
    // once, and a passing case must print no 598/ message at all.
    for (const Case& c : cases) {
        const std::string before = log();
        EXPECT_EQ(add(c.to, c.element), c.result) << c.element;
        const std::string said = said_since(before);
        if (c.message != nullptr) EXPECT_EQ(count_of(said, c.message), 1) << c.element << said;
        else EXPECT_EQ(count_of(said, "598/"), 0) << c.element << said;
    }
    EXPECT_EQ(plain->element_names_head, nullptr);

    // The build checks every element again and fails, but reports only the kind of fault not
    // reported when the elements were added: notional, not a risk factor to the adding, is
    // found among all variables and is of kind INSTRUMENT.
    const std::string before = log();
    // The build walks the whole element list of ir, including names whose add failed. That is how
    // notional is found here and reported under a different message.
    EXPECT_EQ(build(ir), 1);
    const std::string said = said_since(before);
    EXPECT_EQ(count_of(said, "598/1685"), 1) << said;
    // The count of 598/ messages is exactly one, so faults already reported by add are not
    // reported again.
    EXPECT_EQ(count_of(said, "598/"), 1) << said;
}

TEST_F(Arrays, EachElementFaultIsReportedOnceUntilMendedOrTheElementsAreAddedAgain) {
    RSKVARIABLE* eur1y = variable("eur1y", RSKVKIND_FACTOR, kNum, kRoleIr, "EUR", 1);
    RSKVARIABLE* ir = array("ircurve", kRoleIr);
    std::string before = log();
    // The fault is reported when the element is added, and only once.
    EXPECT_EQ(add(ir, "eur1y"), 1);
    EXPECT_EQ(count_of(said_since(before), "598/1689"), 1);

    // Rebuilds fail without saying it again.
    before = log();
    // Two builds in a row fail without adding a single 598/ message.
    EXPECT_EQ(build(ir), 1);
    EXPECT_EQ(build(ir), 1);
    EXPECT_EQ(count_of(said_since(before), "598/"), 0) << said_since(before);

    // The rebuild before a read or run names the fault again: its failure stops the read or run.
    con->rebuild_names_faults = 1;
    // rebuild_names_faults makes a failing build report its faults again. It is reset straight
    // after, so the silence that later builds depend on comes back.
    before = log();
    EXPECT_EQ(build(ir), 1);
    con->rebuild_names_faults = 0;
    EXPECT_EQ(count_of(said_since(before), "598/1689"), 1) << said_since(before);

    // Mended, the array builds; when the fault comes back the next rebuild reports it, once.
    std::memcpy(eur1y->currency, "USD", 3);
    // Once eur1y has currency USD the build succeeds. A later fault of the same kind is then
    // treated as new and reported once more.
    EXPECT_EQ(build(ir), 0) << log();
    std::memcpy(eur1y->currency, "EUR", 3);
    before = log();
    EXPECT_EQ(build(ir), 1);
    EXPECT_EQ(build(ir), 1);
    EXPECT_EQ(count_of(said_since(before), "598/1689"), 1) << said_since(before);

    // A new element list reports its faults again, when they are added.
    call<EngineSlot::rskaryc>()(con, ir);
    // rskaryc cleared the element list, so adding eur1y again reports it. The build that follows
    // stays silent, which keeps the total at one.
    before = log();
    EXPECT_EQ(add(ir, "eur1y"), 1);
    EXPECT_EQ(build(ir), 1);
    EXPECT_EQ(count_of(said_since(before), "598/1689"), 1) << said_since(before);
}

TEST_F(Arrays, WhileLoadingUndefinedElementsAreAcceptedSilently) {
    RSKVARIABLE* usdcurve = array("usdcurve", kRoleIr);
    // With catalog_loading set, undefined element names are linked without any message. The flag
    // is cleared at the end so the setting does not carry into other checks.
    con->catalog_loading = 1;
    const std::string before = log();
    EXPECT_EQ(add(usdcurve, "later1"), 0);
    EXPECT_EQ(add(usdcurve, "later2"), 0);
    EXPECT_EQ(count_of(said_since(before), "598/"), 0);
    EXPECT_EQ(usdcurve->element_count, 2);
    con->catalog_loading = 0;
}

TEST_F(Arrays, NoElementsFailsTheBuild) {
    RSKVARIABLE* empty = array("empty", kRoleIr);
    EXPECT_EQ(build(empty), 1);
    EXPECT_EQ(count_of(log(), "598/1680"), 1) << log();
    // element_count is a double. A NaN count fails the build with the same message as a zero
    // count, which raises the tally to two.
    empty->element_count = std::nan("");
    EXPECT_EQ(build(empty), 1);
    EXPECT_EQ(count_of(log(), "598/1680"), 2) << log();
}

TEST_F(Arrays, CashFlowBucketsOnAGridStartingLaterGetALeadingZero) {
    RSKNAMEREC grid_name = name_of("Quarterly");
    RSKCATOBJ* object = nullptr;
    // Defines the time grid Quarterly. Its points are added as 1 year and then 3 months, but the
    // built maturities come out ascending as 0.25, 1.
    ASSERT_EQ(call<EngineSlot::rsktgdd>()(con, &object, &grid_name, nullptr, nullptr), 0);
    auto* grid = static_cast<RSKTIMEGRID*>(object->object);
    call<EngineSlot::rsktgda>()(con, grid, 1, RSKUNIT_YEAR);
    call<EngineSlot::rsktgda>()(con, grid, 3, RSKUNIT_MONTH);

    struct Case { const char* name; std::vector<double> maturities; };
    // The grid's first point is 0.25. CumBucket and CFBucket get 0 placed ahead of the grid
    // points, while Profile takes the grid points only.
    const Case cases[] = {{"CumBucket", {0, 0.25, 1}}, {"CFBucket", {0, 0.25, 1}}, {"Profile", {0.25, 1}}};
    for (const Case& c : cases) {
        RSKVARIABLE* a = variable(c.name, RSKVKIND_SYSTEM, RSKDTYPE_ARRAY);
        a->time_grid_array = 1;
        call<EngineSlot::rskname>()(con, &a->time_grid_name, "quarterly", -1);
        ASSERT_EQ(build(a), 0) << c.name << log();
        EXPECT_EQ(a->time_grid, grid);
        EXPECT_EQ(a->element_count, static_cast<double>(c.maturities.size())) << c.name;
        EXPECT_EQ(maturities(a), c.maturities) << c.name;
        // A grid array gets its maturities from the grid and has no element pointers.
        EXPECT_EQ(a->elements, nullptr);
        // Its values start missing, and loading from elements leaves them alone.
        double values[3] = {1, 1, 1};
        // Values start at 1. After rskaryi they must be missing, and rskaryl must not touch them.
        a->value = values;
        ASSERT_EQ(rskaryi(con, a), 0);
        EXPECT_EQ(rskaryl(con, a), 0);
        for (size_t i = 0; i < c.maturities.size(); ++i) EXPECT_TRUE(qor::is_missing(values[i])) << c.name;
        a->value = nullptr;
    }
    // variables_.front() is CumBucket, the first variable defined in this test. The listing shows
    // the grid name as it was written.
    call<EngineSlot::rskaryp>()(con, &variables_.front());
    EXPECT_NE(listing().find("598/2034     Time grid: quarterly"), std::string::npos) << listing();
    RSKVARIABLE* lost = variable("Lost", RSKVKIND_FACTOR, RSKDTYPE_ARRAY);
    lost->time_grid_array = 1;
    call<EngineSlot::rskname>()(con, &lost->time_grid_name, "nogrid", -1);
    // nogrid names no grid, so the build fails with 598/1682.
    EXPECT_EQ(build(lost), 1);
    EXPECT_EQ(count_of(log(), "598/1682"), 1) << log();
}

// Rebuilds and clears give every vector back with the size it was taken with, even after
// elements were added in between.
TEST_F(Arrays, RebuildsAndClearsReturnWhatTheyAllocated) {
    RSKVARIABLE* usdcurve = curve(kRoleIr);
    // usd10y is defined now but only added after the builds, so those builds see three elements.
    variable("usd10y", RSKVKIND_FACTOR, kNum, kRoleIr, "USD", 10);
    const size_t before = qor_pool_live_blocks(con->current_pool);
    ASSERT_EQ(build(usdcurve), 0);
    const size_t built = qor_pool_live_blocks(con->current_pool);
    // The first build takes exactly two pool blocks. The rebuild frees them and takes the same
    // number again, so the live count stays at built.
    EXPECT_EQ(built, before + 2);
    ASSERT_EQ(build(usdcurve), 0);
    EXPECT_EQ(qor_pool_live_blocks(con->current_pool), built);
    // rskaryd with order 1 allocates first derivatives once. A second call reuses them, which adds
    // one block in total.
    ASSERT_EQ(rskaryd(con, usdcurve, 1), 0);
    ASSERT_EQ(rskaryd(con, usdcurve, 1), 0);
    EXPECT_EQ(qor_pool_live_blocks(con->current_pool), built + 1);

    // The vectors were sized for 3 elements, but the count is now 4. rskaryc has to free them at
    // their allocated size and bring the live count back to before.
    ASSERT_EQ(add(usdcurve, "usd10y"), 0);
    EXPECT_EQ(usdcurve->element_count, 4);
    EXPECT_EQ(call<EngineSlot::rskaryc>()(con, usdcurve), 0);
    EXPECT_EQ(qor_pool_live_blocks(con->current_pool), before);
    EXPECT_EQ(usdcurve->element_count, 0);
    EXPECT_EQ(usdcurve->element_names_head, nullptr);
    EXPECT_EQ(usdcurve->maturities, nullptr);
}

TEST_F(Arrays, ValuesLoadAndStoreInElementOrder) {
    RSKVARIABLE* usdcurve = curve(kRoleIr);
    ASSERT_EQ(build(usdcurve), 0);
    double element_values[3] = {0.05, 0.01, 0.02};   // usd5y, usd1y, usd2y as defined
    // Indexes 0 to 2 are usd5y, usd1y and usd2y, so each element's value points into
    // element_values in definition order.
    for (int i = 0; i < 3; ++i) variables_[static_cast<size_t>(i)].value = &element_values[i];
    double values[3] = {};
    usdcurve->value = values;
    // rskaryi copies in sorted element order: usd1y gives 0.01, usd2y gives 0.02, usd5y gives
    // 0.05.
    ASSERT_EQ(rskaryi(con, usdcurve), 0);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{0.01, 0.02, 0.05}));
    element_values[0] = 0.06;
    // usd5y is last after sorting, so its new value of 0.06 lands in values[2].
    ASSERT_EQ(rskaryl(con, usdcurve), 0);
    EXPECT_EQ(values[2], 0.06);
    values[0] = 0.015;
    // values[0] belongs to usd1y, so rskarys writes 0.015 back to element_values[1].
    ASSERT_EQ(rskarys(con, usdcurve), 0);
    EXPECT_EQ(element_values[1], 0.015);

    // No elements: the internal error, and nothing is touched.
    RSKVARIABLE* empty = array("empty", kRoleIr);
    empty->value = values;
    // Both routines return 1 and name themselves and the array in the internal error.
    EXPECT_EQ(rskaryl(con, empty), 1);
    EXPECT_EQ(rskarys(con, empty), 1);
    EXPECT_NE(log().find("rskaryl: no elements for array empty."), std::string::npos) << log();
    EXPECT_NE(log().find("rskarys: no elements for array empty."), std::string::npos) << log();
}

TEST_F(Arrays, DerivativesAreMissingWhereNoElementSuppliesOne) {
    RSKVARIABLE* usdcurve = curve(kRoleIr);
    // usd3y stays in the list as a fourth element. Because the build fails, the elements are never
    // sorted.
    ASSERT_EQ(add(usdcurve, "usd3y"), 1);           // not defined: the build fails on it
    EXPECT_EQ(build(usdcurve), 1);
    double first[3] = {50, 10, 20};
    double second[3] = {-5, -1, -2};
    for (int i = 0; i < 3; ++i) {
        variables_[static_cast<size_t>(i)].first_derivatives = &first[i];
        variables_[static_cast<size_t>(i)].second_derivatives = &second[i];
    }
    // The derivative vectors hold one entry per element, so four here. Entries 0 to 2 come from
    // usd5y, usd1y and usd2y, and entry 3 has no source.
    ASSERT_EQ(rskaryd(con, usdcurve, 1), 0);
    ASSERT_EQ(rskaryd(con, usdcurve, 2), 0);
    EXPECT_EQ(usdcurve->first_derivatives[0], 50);   // element order as given: not sorted
    EXPECT_EQ(usdcurve->second_derivatives[2], -2);
    EXPECT_TRUE(qor::is_missing(usdcurve->first_derivatives[3]));
    EXPECT_TRUE(qor::is_missing(usdcurve->second_derivatives[3]));
}

// The whole path: variables defined through rskvard out of maturity order, an IR curve over
// them, and the rebuild, which builds the array from the run's table of all variables.
TEST_F(Arrays, TheRebuildSortsACurveDefinedThroughTheEntryTable) {
    // Each call defines a USD IR factor through rskvard. The maturity is in years and the scale is
    // missing.
    auto declare = [&](const char* name, uint32_t type, double maturity) {
        RSKVARDEF request{};
        request.name = name;
        request.name_length = -1;
        request.kind = RSKVKIND_FACTOR;
        request.data_type = type;
        request.role = kRoleIr;
        request.currency = "USD";
        request.currency_length = 3;
        request.maturity = maturity;
        request.maturity_unit = RSKUNIT_YEAR;
        request.scale = qor::missing();
        RSKVARIABLE* out = nullptr;
        EXPECT_EQ(call<EngineSlot::rskvard>()(con, &out, &request), 0) << name << log();
        return out;
    };
    declare("usd1y", kNum, 1);
    declare("usd5y", kNum, 5);
    declare("usd2y", kNum, 2);
    // The array is declared with a missing maturity and gets its elements through add.
    RSKVARIABLE* usdcurve = declare("usdcurve", RSKDTYPE_ARRAY, qor::missing());
    ASSERT_NE(usdcurve, nullptr);
    for (const char* element : {"usd5y", "usd1y", "usd2y"}) EXPECT_EQ(add(usdcurve, element), 0) << log();

    // rsk0 is the rebuild, and it builds usdcurve from the run's table of variables.
    ASSERT_EQ(call<EngineSlot::rsk0>()(con), 0) << log();
    const std::vector<std::string> sorted = {"usd1y", "usd2y", "usd5y"};
    EXPECT_EQ(elements(usdcurve), sorted);
    EXPECT_EQ(names(usdcurve), sorted);
    EXPECT_EQ(maturities(usdcurve), (std::vector<double>{1, 2, 5}));

    // A second rebuild replaces the vectors without leaving the old ones behind.
    const size_t blocks = qor_pool_live_blocks(con->current_pool);
    // A second rebuild must leave the live block count unchanged.
    ASSERT_EQ(call<EngineSlot::rsk0>()(con), 0) << log();
    EXPECT_EQ(qor_pool_live_blocks(con->current_pool), blocks);
    EXPECT_EQ(names(usdcurve), sorted);
}

TEST_F(Arrays, OutOfMemoryReportsOnceAndLinksNothing) {
    variable("usd1y", RSKVKIND_FACTOR, kNum, kRoleIr, "USD", 1);
    RSKVARIABLE* usdcurve = array("usdcurve", kRoleIr);
    // fail_each_allocation makes each allocation fail in turn, and after each failure the second
    // lambda must hold, meaning nothing is linked. Once every failure point has been tried the add
    // is expected to go through, which leaves one name.
    EXPECT_GT(fail_each_allocation([&] { return add(usdcurve, "usd1y"); },
                                   [&] { return usdcurve->element_names_head == nullptr && usdcurve->element_count == 0; }), 0);
    EXPECT_EQ(names(usdcurve), std::vector<std::string>{"usd1y"});

    const size_t before = qor_pool_live_blocks(con->current_pool);
    EXPECT_EQ(fail_each_allocation([&] { return build(usdcurve); },
                                   [&] { return usdcurve->maturities == nullptr &&
                                                qor_pool_live_blocks(con->current_pool) <= before + 1; }), 2);
    EXPECT_EQ(maturities(usdcurve), std::vector<double>{1});
    // rskaryd has one allocation point, and a failure there leaves first_derivatives null.
    EXPECT_EQ(fail_each_allocation([&] { return rskaryd(con, usdcurve, 1); },
                                   [&] { return usdcurve->first_derivatives == nullptr; }), 1);
    // All the failures above produce only one 598/2797 line in the log.
    EXPECT_EQ(count_of(log(), "598/2797"), 1) << log();
}

}  // namespace

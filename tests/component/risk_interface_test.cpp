// The Risk method table: slots in order, names and routines unique and formed from the method
// name, the methods that are not implemented, and the integer parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "host/risk_interface.h"

namespace {

// Each slot must sit at its own index and carry a unique name. A row not implemented as a service
// must have no routine. A service row's routine must be unique and equal "rskuvq_" followed by the
// method name.
TEST(RiskMethodTable, SlotsNamesAndRoutinesAreUniqueAndFormedFromTheMethodName) {
    std::set<std::string> names, routines;
    for (int s = 0; s < RISK_METHOD_COUNT; ++s) {
        const risk_method& m = risk_methods[s];
        EXPECT_EQ(m.slot, s);
        EXPECT_TRUE(names.insert(m.name).second) << m.name;
        if (m.implementation != risk_implementation::service) {
            EXPECT_EQ(m.routine, nullptr) << m.name;
            continue;
        }
        ASSERT_NE(m.routine, nullptr) << m.name;
        EXPECT_TRUE(routines.insert(m.routine).second) << m.routine;
        std::string expected = std::string("rskuvq_") + m.name;
        const std::string name = m.name;
        // Index 7 is the first letter after the seven-character prefix, so these three names start
        // lowercase, e.g. "OpenEnvironment" gives "rskuvq_openEnvironment".
        if (name == "OpenEnvironment" || name == "SaveEnvironmentAs" || name == "GetEnvInfo")
            expected[7] = static_cast<char>(expected[7] - 'A' + 'a');
        EXPECT_EQ(m.routine, expected);
    }
    // Spot checks that the table order puts these methods at these slots.
    EXPECT_EQ(risk_methods[2].name, std::string("OpenEnvironment"));
    EXPECT_EQ(risk_methods[155].name, std::string("DeleteCatalogEntry"));
    // Every slot but the two own ones and the eight not implemented (listed below) has a routine.
    EXPECT_EQ(routines.size(), static_cast<size_t>(RISK_METHOD_COUNT - 2 - 8));
}

// Because the first test shows each slot equals its index, walking the array yields both lists in
// ascending slot order.
TEST(RiskMethodTable, OwnAndNotImplementedSlots) {
    std::vector<int> none, own;
    for (const risk_method& m : risk_methods) {
        if (m.implementation == risk_implementation::none) none.push_back(m.slot);
        if (m.implementation == risk_implementation::own) own.push_back(m.slot);
    }
    EXPECT_EQ(none, (std::vector<int>{12, 13, 16, 19, 20, 21, 22, 23}));
    EXPECT_EQ(own, (std::vector<int>{0, 1}));
    // Slot 0 takes a single object parameter and slot 1 takes none.
    EXPECT_EQ(risk_methods[0].arity, 1);
    EXPECT_EQ(risk_methods[0].params[0].kind, risk_param_kind::object);
    EXPECT_EQ(risk_methods[1].arity, 0);
}

// Records each int32 parameter as "slot name" in table order, so slot 121 appears twice and twelve
// slots give thirteen entries.
TEST(RiskMethodTable, IntegerParametersAreExactlyTheTwelveMethodsOnes) {
    std::vector<std::string> found;
    for (const risk_method& m : risk_methods)
        for (int p = 0; p < m.arity; ++p) {
            if (m.params[p].kind == risk_param_kind::int32)
                found.push_back(std::to_string(m.slot) + " " + m.params[p].name);
            // Only slots 0 and 1 may take an object parameter.
            if (m.slot >= 2) {
                EXPECT_NE(m.params[p].kind, risk_param_kind::object) << m.name;
            }
        }
    EXPECT_EQ(found, (std::vector<std::string>{
                         "33 createFlag", "40 createFlag", "41 createFlag", "48 createFlag", "55 typeCode",
                         "92 newCssFlag", "97 displayFlag", "98 newAnalysisFlag", "100 createFlag",
                         "118 newProjFlag", "121 byVarIndex", "121 byValueIndex", "129 newPrsFlag"}));
}

// Arities and parameter order of the methods with the most parameters, and a sample of the rest.
TEST(RiskMethodTable, ParameterListsInCallOrder) {
    // Pairs a slot with its expected parameter names in call order; an empty list means arity 0,
    // as for slot 4.
    struct Case {
        int slot;
        std::vector<std::string> params;
    } cases[] = {
        {4, {}},
        {15, {"fileName", "type", "inputOutputFlag", "autosearchFlag"}},
        {48, {"createFlag", "filterXML", "inputXML"}},
        {97, {"currencyCode", "displayFlag"}},
        {105, {"outputName", "reportName", "optionFlag"}},
        {121, {"actionName", "byVarIndex", "byValueIndex"}},
        {153, {"name", "inputXML"}},
        {154, {"name", "type"}},
    };
    for (const Case& c : cases) {
        const risk_method& m = risk_methods[c.slot];
        std::vector<std::string> got;
        // Only the first arity entries of params are read, so entries past the arity never affect
        // the comparison.
        for (int p = 0; p < m.arity; ++p) got.push_back(m.params[p].name);
        EXPECT_EQ(got, c.params) << m.name;
    }
}

// The typed-parameter helpers give a declaration every row can be called through.
#define DECLARE_ROW(slot, method, routine, impl, arity, ...) \
    using method##_signature = int(RISK_TYPED_PARAMS(arity __VA_OPT__(, ) __VA_ARGS__));
// Expands DECLARE_ROW once per table row, giving each method a <name>_signature alias. __VA_OPT__
// adds the comma only when the row has parameters, so a row with arity 0 yields int().
RISK_METHODS(DECLARE_ROW)
#undef DECLARE_ROW

TEST(RiskMethodTable, TypedParametersExpandToCallableSignatures) {
    // A text parameter becomes const char* and an integer becomes int32_t, checked at compile
    // time.
    static_assert(std::is_same_v<UpdateGraph_signature, int(const char*, int32_t, int32_t)>);
    static_assert(std::is_same_v<GetEnvInfo_signature, int()>);
    static_assert(std::is_same_v<SetParent_signature, int(void*)>);
    // The real checks are the static_asserts above; this only gives the test a runtime body.
    SUCCEED();
}

}  // namespace

// Estimated models as compiled functions: a model entry set (MODEL program, MODPARMS estimates
// and roles) read by its bare name from the method catalogs is evaluated once per call, its
// equations in an order where each value is computed before it is read, its parameters at
// their estimates, its inputs the EXOG (required) and CONTROL (optional) variables it reads, its
// result the variable of its first equation. Models a score cannot evaluate are refused with why.
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "host/lists.h"
#include "runtime/storage/libraries.h"
#include "tests/compiler/compiler_fixture.h"
#include "tests/support/scratch.h"

namespace {

class ModelFunctions : public ::testing::Test {
protected:
    ScratchArea scratch;
    void SetUp() override {
        scratch.open("qor_model_functions_");
        ASSERT_EQ(qor::runtime::assign_library("mstore", scratch.dir.string(), ""), 0);
    }
    void TearDown() override {
        qor::runtime::clear_library("mstore");
        scratch.close();
    }
};

qor_list* new_list() {
    qor_list* l = nullptr;
    slnewl(&l, nullptr, 84);
    return l;
}

qor_list* names_list(const std::vector<std::string>& names) {
    qor_list* l = new_list();
    for (const std::string& n : names) slinsc(l, n, QOR_SL_APPEND, "");
    return l;
}

struct ModelSet {
    std::vector<std::string> source;                     // the model program's lines
    std::vector<std::pair<std::string, double>> parms;   // estimates
    std::vector<std::string> equations, exog, control;
    bool with_parms = true;                              // a MODPARMS entry is saved
};

// Saves the set as mstore.models.<name>.MODEL and .MODPARMS, as the model editor writes them.
void save(const std::string& name, const ModelSet& m) {
    qor_list* program = new_list();
    slinsi(program, 1, QOR_SL_APPEND, "VERSION");
    slinsc(program, name, QOR_SL_APPEND, "NAME");
    slinsc(program, "L", QOR_SL_APPEND, "KIND");
    slinsl(program, slid(names_list(m.source)), QOR_SL_APPEND, "SOURCE");
    ASSERT_EQ(slfile(program, "mstore.models." + name, 'W', "MODEL"), 0);
    sldel(program, 0);
    if (!m.with_parms) return;
    qor_list* parms = new_list();
    qor_list* spec = new_list();
    qor_list* estimates = new_list();
    qor_list* parm = new_list();
    for (const auto& [n, v] : m.parms) slinsd(parm, v, QOR_SL_APPEND, n);
    slinsl(estimates, slid(parm), QOR_SL_APPEND, "PARM");
    slinsl(estimates, slid(names_list(m.equations)), QOR_SL_APPEND, "EQUATIONS");
    slinsl(spec, slid(estimates), QOR_SL_APPEND, "ESTIMATES");
    slinsl(spec, slid(names_list(m.exog)), QOR_SL_APPEND, "EXOG");
    if (!m.control.empty()) slinsl(spec, slid(names_list(m.control)), QOR_SL_APPEND, "CONTROL");
    slinsl(parms, slid(spec), QOR_SL_APPEND, "MODSPEC");
    ASSERT_EQ(slfile(parms, "mstore.models." + name, 'W', "MODPARMS"), 0);
    sldel(parms, 0);
}

TEST_F(ModelFunctions, AnEstimatedModelIsCalledWithItsRolesAndEstimates) {
    // Written out of order, with a definition (Z) and a second equation (W) after the first (Y).
    save("pdm", {{"y = 1 / (1 + exp(-z));", "w = y * 2;", "z = a + b*x", "  + c*k; estimate 'half' a / 2;"},
                 {{"A", -1.25}, {"B", 0.7}, {"C", 3.0}},
                 {"Y", "W"}, {"X", "UNUSED"}, {"K"}});
    Compiled p;
    ASSERT_EQ(cmpmcat(p.session, "mstore", 6, "models", 6), 0);
    ASSERT_EQ(p.push({"method caller kind=score;"}), 0);
    const char* chain[] = {"pdm"};
    ASSERT_EQ(cmpvtql(p.session, chain, nullptr, 1), 1) << (p.errors.empty() ? "" : p.errors[0]);
    ASSERT_TRUE(p.build({"y = 5;", "endmethod;"}, 2)) << (p.errors.empty() ? "" : p.errors[0]);
    const cmp_function* f = cmpfnc(p.session, "PDM", -1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cmpfnin(f, -1, nullptr), 2);   // UNUSED is read by no equation
    cmp_fnc_input in{};
    ASSERT_EQ(cmpfnin(f, 0, &in), 0);
    EXPECT_EQ(std::string(in.name), "X");
    EXPECT_EQ(in.type, 'n');
    EXPECT_EQ(in.flags & CMP_FNC_OPTIONAL, 0);
    ASSERT_EQ(cmpfnin(f, 1, &in), 0);
    EXPECT_EQ(std::string(in.name), "K");
    EXPECT_EQ(in.flags & CMP_FNC_OPTIONAL, CMP_FNC_OPTIONAL);

    const double x0 = 0.4, k0 = 0.1, x1 = -2;
    cmp_fnc_slot* area0 = cmpfnar(f, 0);
    cmp_fnc_slot* area1 = cmpfnar(f, 1);
    ASSERT_TRUE(area0 && area1);
    area0[0] = {&x0, 1, 8};
    area0[1] = {&k0, 1, 8};
    area1[0] = {&x1, 1, 8};
    area1[1] = {nullptr, 1, 0};   // no value: missing, so the score is missing
    double r0 = 0, r1 = 0;
    ASSERT_EQ(cmpfncv(p.instance(0), f, &r0), 0);
    ASSERT_EQ(cmpfncv(p.instance(1), f, &r1), 0);
    EXPECT_EQ(r0, 1 / (1 + std::exp(-(-1.25 + 0.7 * x0 + 3.0 * k0))));   // Y, not W
    EXPECT_TRUE(std::isnan(r1));
    EXPECT_TRUE(std::isnan(*p.num("Y", 0)));   // the program's own Y is not the model's
}

TEST_F(ModelFunctions, ModelsAScoreCannotEvaluateAreRefusedWithWhy) {
    struct Case {
        const char* name;
        ModelSet set;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"unfitted", {{"y = a + b*x;"}, {}, {}, {"X"}, {}, false}, "no MODPARMS entry"},
        {"lagged", {{"y = a + b*lag(y);"}, {{"A", 1}, {"B", 0.5}}, {"Y"}, {}, {}}, "LAG"},
        {"general", {{"y = a*x;", "eq.g = x - a;"}, {{"A", 1}}, {"Y", "EQ.G"}, {"X"}, {}}, "general form"},
        {"circle", {{"y = a + w;", "w = y * 2;"}, {{"A", 1}}, {"Y"}, {}, {}}, "reads itself"},
        {"unlisted", {{"y = a + b*q;"}, {{"A", 1}, {"B", 2}}, {"Y"}, {"X"}, {}}, "reads Q"},
        {"noequation", {{"y = a + x;"}, {{"A", 1}}, {"V"}, {"X"}, {}}, "first equation V"},
        {"broken", {{"y = a + ;"}, {{"A", 1}}, {"Y"}, {}, {}}, "does not parse"},
        {"missingest", {{"y = a + x;"}, {{"A", std::nan("")}}, {"Y"}, {"X"}, {}}, "not a named finite number"},
    };
    for (const Case& c : cases) {
        save(c.name, c.set);
        Compiled p;
        ASSERT_EQ(cmpmcat(p.session, "mstore", 6, "models", 6), 0);
        const char* chain[] = {c.name};
        EXPECT_EQ(cmpvtql(p.session, chain, nullptr, 1), 0) << c.name;
        ASSERT_FALSE(p.errors.empty()) << c.name;
        EXPECT_NE(p.errors[0].find(c.why), std::string::npos) << c.name << ": " << p.errors[0];
        std::string set = std::string("MSTORE.MODELS.") + c.name;
        for (char& ch : set) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(p.errors[0].find(set), std::string::npos) << p.errors[0];
    }
}

}  // namespace

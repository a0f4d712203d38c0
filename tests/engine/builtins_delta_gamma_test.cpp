// _DGVAL run by a compiled program over a quadratic block of three factors: the value against
// V0 + g'd + d'Gd/2 evaluated here with the full symmetric matrix, V0 exactly when no factor
// moved, and missing for a missing or unusable factor; the trace of a traced state, brief and
// detailed, through the instance's PUT destination.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/run/run_storage.h"
#include "engine/tables/variable_record.h"
#include "tests/engine/builtins_fixture.h"

class DeltaGammaBuiltinTest : public BuiltinCallTest {
protected:
    void SetUp() override {
        BuiltinCallTest::SetUp();
        const char* names[] = {"F1", "F2", "F3"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(declare(Declare(names[i]), &factors_[i]), 0) << log();
            saved_[i] = factors_[i]->value;
            factors_[i]->value = &values_[i];
            entries_[i].variable = factors_[i];
            entries_[i].offset = -1;
            entries_[i].name_length = 2;
            std::memcpy(entries_[i].name, names[i], 2);
        }
        ASSERT_EQ(declare(Declare("QUAD"), &holder_), 0) << log();
        quad_.count = 3;
        quad_.capacity = 3;
        quad_.factors = entries_;
        quad_.deltas = deltas_;
        quad_.shifts = base_;
        quad_.gammas = gammas_;
        quad_.value = 100.0;
        holder_->run.buffers[0] = &quad_;
        reference_.object = holder_;
        handle_.references = &reference_;
        handle_.reference_count = 1;
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            if (factors_[i] != nullptr) factors_[i]->value = saved_[i];
        if (holder_ != nullptr) holder_->run.buffers[0] = nullptr;
        handle_.references = nullptr;
        handle_.reference_count = 0;
        BuiltinCallTest::TearDown();
    }
    // V0 + g'd + d'Gd/2 with G the symmetric matrix of the packed lower triangle.
    double expansion() const {
        double G[3][3];
        int k = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) G[i][j] = G[j][i] = gammas_[k++];
        double d[3], v = quad_.value;
        for (int i = 0; i < 3; ++i) d[i] = values_[i] - base_[i];
        for (int i = 0; i < 3; ++i) v += deltas_[i] * d[i];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v += 0.5 * d[i] * G[i][j] * d[j];
        return v;
    }

    RSKVARIABLE* factors_[3] = {};
    RSKVARIABLE* holder_ = nullptr;
    void* saved_[3] = {};
    double values_[3] = {1.0, 2.0, 3.0};
    double base_[3] = {1.0, 2.0, 3.0};
    double deltas_[3] = {10.0, -4.0, 2.5};
    double gammas_[6] = {3.0, 0.5, -2.0, 1.25, 0.75, 6.0};   // G11; G21 G22; G31 G32 G33
    RSKQUADFACTOR entries_[3] = {};
    RSKQUADVALUE quad_{};
    RSKREFENTRY reference_{};
};

TEST_F(DeltaGammaBuiltinTest, ValueIsTheSecondOrderExpansion) {
    cmp_instance* instance = build({"x = _DGVAL(0, 1);"});
    ASSERT_NE(instance, nullptr) << log();
    const struct {
        const char* name;
        double x[3];
        bool missing;
    } rows[] = {
        {"no factor moved: V0 exactly", {1.0, 2.0, 3.0}, false},
        {"one factor moved", {1.1, 2.0, 3.0}, false},
        {"all moved", {0.9, 2.3, 2.6}, false},
        {"a move below the threshold keeps its delta only", {1.0 + 1e-15, 2.2, 3.0}, false},
        {"a missing factor", {1.0, qor::missing(), 3.0}, true},
        {"a factor at the bound", {1.0, 1.3407807929942597e152, 3.0}, true},
        {"a factor beyond the negative bound", {-1.4e152, 2.0, 3.0}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < 3; ++i) values_[i] = row.x[i];
        ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
        const double got = *number(instance, "X");
        if (row.missing) {
            EXPECT_TRUE(qor::is_missing(got)) << got;
            continue;
        }
        const double expected = expansion();
        EXPECT_NEAR(got, expected, 1e-12 * std::fabs(expected));
    }
    for (int i = 0; i < 3; ++i) values_[i] = base_[i];
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK);
    EXPECT_EQ(*number(instance, "X"), 100.0);
}

// Lines the instance writes where its PUT lines go.
void keep_line(void* user, const char* line, int length) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(line, static_cast<size_t>(length));
}

// The trace of one state with F1 and F3 moved and F2 not: every change, every delta term and the
// gamma terms of the moved factors only (F2's row is passed over), each line numbered and with
// the running value; the terms are worked here from the inputs, not from the body.
TEST_F(DeltaGammaBuiltinTest, ATracedStateListsEveryStepWithTheRunningValue) {
    cmp_instance* instance = build({"x = _DGVAL(0, 7);"});
    ASSERT_NE(instance, nullptr) << log();
    std::vector<std::string> lines;
    ASSERT_EQ(cmpdest(instance, keep_line, &lines), 0);
    values_[0] = 1.5;   // d1 = 0.5
    values_[2] = 2.0;   // d3 = -1
    auto fmt = [](const char* format, auto... args) {
        char text[256];
        xpsstr(text, sizeof text, format, args...);
        return std::string(text);
    };
    const double d1 = 0.5, d3 = -1.0;
    double v = 100.0;
    std::vector<std::pair<int, std::string>> brief, detailed;
    detailed.emplace_back(3336, fmt("Change of factor 1 (F1): %.12g - %.12g = %.12g", 1.5, 1.0, d1));
    detailed.emplace_back(3336, fmt("Change of factor 2 (F2): %.12g - %.12g = %.12g", 2.0, 2.0, 0.0));
    detailed.emplace_back(3336, fmt("Change of factor 3 (F3): %.12g - %.12g = %.12g", 2.0, 3.0, d3));
    brief.emplace_back(3338, fmt("Change of factor 1: %.12g", d1));
    brief.emplace_back(3338, fmt("Change of factor 2: %.12g", 0.0));
    brief.emplace_back(3338, fmt("Change of factor 3: %.12g", d3));
    const double deltas[3] = {10.0 * d1, 0.0, 2.5 * d3};
    for (int i = 0; i < 3; ++i) {
        v += deltas[i];
        const double d = i == 0 ? d1 : i == 1 ? 0.0 : d3;
        detailed.emplace_back(3339, fmt("Delta term of factor %i: %.12g x %.12g = %.12g; value %.12g", i + 1, deltas_[i], d, deltas[i], v));
        brief.emplace_back(3340, fmt("Term %.12g; value %.12g", deltas[i], v));
    }
    v += 0.5 * d1 * d1 * 3.0;   // G11
    detailed.emplace_back(3341, "Gamma terms of factor 1 (F1):");
    detailed.emplace_back(3343, fmt("Diagonal term of factor 1: gamma %.12g, term %.12g; value %.12g", 3.0, 0.5 * d1 * d1 * 3.0, v));
    brief.emplace_back(3340, fmt("Term %.12g; value %.12g", 0.5 * d1 * d1 * 3.0, v));
    detailed.emplace_back(3341, "Gamma terms of factor 3 (F3):");
    const double cross[2] = {d3 * 1.25 * d1, 0.0};   // G31 d1, G32 d2
    for (int j = 0; j < 2; ++j) {
        v += cross[j];
        detailed.emplace_back(3342, fmt("Cross term of factors 3 and %i: gamma %.12g, term %.12g; value %.12g", j + 1,
                               j == 0 ? 1.25 : 0.75, cross[j], v));
        brief.emplace_back(3340, fmt("Term %.12g; value %.12g", cross[j], v));
    }
    v += 0.5 * d3 * d3 * 6.0;   // G33
    detailed.emplace_back(3343, fmt("Diagonal term of factor 3: gamma %.12g, term %.12g; value %.12g", 6.0, 0.5 * d3 * d3 * 6.0, v));
    brief.emplace_back(3340, fmt("Term %.12g; value %.12g", 0.5 * d3 * d3 * 6.0, v));
    ASSERT_NEAR(v, expansion(), 1e-12 * std::fabs(v));

    // Each line: its number right-aligned in 5, five blanks, the action "(7:0)", blanks to column
    // 21 and one more, then the message (with its number, as the tests print messages).
    auto with_prefix = [&](const std::vector<std::pair<int, std::string>>& texts) {
        std::vector<std::string> out;
        for (size_t k = 0; k < texts.size(); ++k) {
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%5zu      (7:0)", k + 1);
            std::string line = prefix;
            line.resize(21, ' ');
            out.push_back(line + "598/" + std::to_string(texts[k].first) + " " + texts[k].second);
        }
        return out;
    };
    run_.trace_first_state = 1;
    run_.trace_last_state = 2;
    const struct {
        const char* name;
        int32_t mode, categories, detail;
        double state;
        std::vector<std::string> expected;
    } rows[] = {
        {"tracing off", 2, 0, 2, 1, {}},
        {"detailed, state in the window", 1, 0, 2, 1, with_prefix(detailed)},
        {"brief, by the delta-gamma trace category", 0, 8, 1, 2, with_prefix(brief)},
        {"a state after the window", 1, 0, 2, 3, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        con->trace_mode = row.mode;
        con->trace_categories = static_cast<uint32_t>(row.categories);
        con->trace_detail = row.detail;
        lines.clear();
        ASSERT_EQ(cmpfrun(instance, row.state), CMP_RUN_OK) << log();
        EXPECT_NEAR(*number(instance, "X"), v, 1e-12 * std::fabs(v));
        EXPECT_EQ(lines, row.expected);
    }

    // A missing factor ends the trace with the factor that stopped it.
    values_[1] = qor::missing();
    con->trace_mode = 1;
    con->trace_detail = 2;
    lines.clear();
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_TRUE(qor::is_missing(*number(instance, "X")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("Factor F2 has the value . (factor 2, base value 2)"), std::string::npos) << lines[1];
    con->trace_detail = 1;
    lines.clear();
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("A factor is missing or out of range"), std::string::npos) << lines[1];
}

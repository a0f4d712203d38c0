// cmpfloop: runs over a table of states give each state's row what a run per state gives, with
// the values cleared before each run, and stop at the first run that fails.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/deterministic_math.h"
#include "host/missing.h"
#include "tests/compiler/compiler_fixture.h"

namespace {

// STAMP(n) sets n to the state number of the run; END_IT(flag): ends the iteration when flag is
// 1, fails the run when 3.
int stamp_body(const cmp_function_record*, cmp_arg_value* args, int, const cmp_exec_context* context, cmp_instance*,
               void*) {
    *args[1].number = context->state;
    return CMP_BODY_OK;
}

int end_body(const cmp_function_record*, cmp_arg_value* args, int, const cmp_exec_context*, cmp_instance*, void*) {
    const double flag = *args[1].number;
    if (flag == 1) return CMP_BODY_END_ITERATION;
    return flag == 3 ? 9 : CMP_BODY_OK;
}

struct State {
    double a, b;
};

// The program reads the state through ST and writes P, Q and N through OUT; Q only when A > 2.
struct Loop {
    Compiled p;
    int state_slot = -1, out_slot = -1;

    explicit Loop(int value_members) {
        const cmp_member state[] = {{"A", CMP_MEMBER_NUMBER, 0}, {"B", CMP_MEMBER_NUMBER, 8}};
        const cmp_member out[] = {{"P", CMP_MEMBER_NUMBER, 0}, {"Q", CMP_MEMBER_NUMBER, 8}, {"N", CMP_MEMBER_NUMBER, 16}};
        EXPECT_EQ(cmpinss(p.session, "STATE", -1, state, 2, sizeof(State)), 0);
        EXPECT_EQ(cmpstri(p.session, "STATE", -1, "ST", -1, 1), 0);
        EXPECT_EQ(cmpinss(p.session, "OUTREC", -1, out, value_members, 8 * value_members), 0);
        EXPECT_EQ(cmpstri(p.session, "OUTREC", -1, "OUT", -1, 1), 0);
        cmp_special_def stamp{"STAMP", 1, "n", 0, 0, nullptr, nullptr, stamp_body, nullptr, 0};
        cmp_special_def end{"END_IT", 1, "n", 0, 0, nullptr, nullptr, end_body, nullptr, 0};
        EXPECT_EQ(cmpinst(p.session, &stamp), 0);
        EXPECT_EQ(cmpinst(p.session, &end), 0);
        EXPECT_EQ(cmpfrna(p.session), 0);
        std::vector<std::string> program = {"p = st.a * 2 + st.b;", "if st.a > 2 then out.q = exp(st.a);",
                                            "call end_it(st.b);"};
        if (value_members == 3) program.push_back("call stamp(k); out.n = k;");
        EXPECT_TRUE(p.build(program));
        state_slot = cmpbasei(p.session, "ST", -1);
        out_slot = cmpbasei(p.session, "OUT", -1);
    }
};

TEST(StateLoop, EachRowIsWhatItsOwnRunGives) {
    // Rows of 3 numbers take the loop's straight stores; of 2 numbers and 4 bytes more, its
    // loop of run-time length.
    for (int members : {3, 2}) {
        Loop loop(members);
        const int64_t row_bytes = members == 3 ? 24 : 20;
        // exp(1000) overflows: the machine code hands that state to the interpreter, which
        // makes the missing value, and its loop goes on with the next state.
        const std::vector<State> states = {{1, 0}, {3, 0.5}, {1000, 0}, {2.5, 1}, {4, 0}};
        std::vector<uint8_t> values(static_cast<size_t>(row_bytes), 0xAB);
        std::vector<double> rows(states.size() * 3, -7.0);
        cmpbasev(loop.p.instance())[loop.out_slot] = values.data();
        // Twice: the program moves to machine code after its first run when that is the tier,
        // and the second loop is the machine code's own.
        for (int pass = 0; pass < 2; ++pass) {
            cmp_state_loop l{loop.state_slot, static_cast<int32_t>(states.size()), states.data(), sizeof(State),
                             values.data(), rows.data(), row_bytes, 11.0, -1};
            ASSERT_EQ(cmpfloop(loop.p.instance(), &l), CMP_RUN_OK) << members;
            EXPECT_EQ(l.done, 5);
            const auto* row = reinterpret_cast<const uint8_t*>(rows.data());
            for (size_t k = 0; k < states.size(); ++k, row += row_bytes) {
                double got[3] = {0, 0, 0};
                std::memcpy(got, row, static_cast<size_t>(std::min<int64_t>(row_bytes, 24)));
                // P = 2A + B; Q = exp(A) when A > 2, else 0 (cleared); at B = 1 the iteration
                // ends after P and Q are written.
                EXPECT_EQ(got[0], 2 * states[k].a + states[k].b) << k;
                if (states[k].a == 1000) {
                    EXPECT_TRUE(qor::is_missing(got[1])) << k;
                } else {
                    EXPECT_EQ(got[1], states[k].a > 2 ? qmexp(states[k].a) : 0.0) << k;
                }
                if (members == 3) {
                    // N is the state number, unless the iteration ended before it was stamped.
                    EXPECT_EQ(got[2], states[k].b == 1 ? 0.0 : 11.0 + static_cast<double>(k)) << k;
                }
            }
            EXPECT_EQ(cmpmissn(loop.p.instance()), pass + 1);
        }
        // Rows of P and Q alone, on the same instance: a loop of the machine code made for rows
        // of another length must not serve them.
        std::vector<double> pairs(states.size() * 2, -7.0);
        cmp_state_loop l{loop.state_slot, static_cast<int32_t>(states.size()), states.data(), sizeof(State),
                         values.data(), pairs.data(), 16, 1.0, 0};
        ASSERT_EQ(cmpfloop(loop.p.instance(), &l), CMP_RUN_OK);
        for (size_t k = 0; k < states.size(); ++k) EXPECT_EQ(pairs[2 * k], 2 * states[k].a + states[k].b) << k;
        EXPECT_EQ(pairs[2 * 4 + 1], qmexp(4.0));
        EXPECT_TRUE(loop.p.errors.empty());
    }
}

TEST(StateLoop, StopsAtTheFirstFailingRun) {
    Loop loop(3);
    const std::vector<State> states = {{1, 0}, {3, 0}, {1, 3}, {5, 0}};
    double values[3] = {0, 0, 0};
    std::vector<double> rows(states.size() * 3, -7.0);
    cmpbasev(loop.p.instance())[loop.out_slot] = values;
    // A first loop over the good states, after which the machine code's own loop runs when the
    // program is on that tier.
    cmp_state_loop warm{loop.state_slot, 2, states.data(), sizeof(State), values, rows.data(), 24, 1.0, 0};
    ASSERT_EQ(cmpfloop(loop.p.instance(), &warm), CMP_RUN_OK);
    rows.assign(rows.size(), -7.0);
    cmp_state_loop l{loop.state_slot, 4, states.data(), sizeof(State), values, rows.data(), 24, 1.0, 0};
    EXPECT_EQ(cmpfloop(loop.p.instance(), &l), CMP_RUN_FAILED);
    EXPECT_EQ(l.done, 2);
    EXPECT_EQ(rows[3], 6.0);
    EXPECT_EQ(rows[6], -7.0);   // the failing run's row is not written, nor any after it
    EXPECT_EQ(rows[9], -7.0);
    EXPECT_EQ(loop.p.errors.size(), 1u);
}

TEST(StateLoop, RefusesABadCallAndRunsNothing) {
    Loop loop(3);
    State state{1, 0};
    double values[3], row[3] = {-7, -7, -7};
    cmpbasev(loop.p.instance())[loop.out_slot] = values;
    const cmp_state_loop good{loop.state_slot, 1, &state, sizeof state, values, row, 24, 1.0, 0};
    EXPECT_EQ(cmpfloop(nullptr, const_cast<cmp_state_loop*>(&good)), 1);
    EXPECT_EQ(cmpfloop(loop.p.instance(), nullptr), 1);
    cmp_state_loop bad[] = {good, good, good, good, good, good};
    bad[0].slot = -1;
    bad[1].slot = 1 << 20;
    bad[2].count = -1;
    bad[3].value_bytes = -8;
    bad[4].values = nullptr;
    bad[5].rows = nullptr;
    for (cmp_state_loop& l : bad) {
        EXPECT_EQ(cmpfloop(loop.p.instance(), &l), 1);
        EXPECT_EQ(l.done, 0);
    }
    EXPECT_EQ(row[0], -7.0);
    // No states: nothing runs, and that is no failure.
    cmp_state_loop none = good;
    none.count = 0;
    EXPECT_EQ(cmpfloop(loop.p.instance(), &none), CMP_RUN_OK);
    EXPECT_EQ(row[0], -7.0);
}

}  // namespace

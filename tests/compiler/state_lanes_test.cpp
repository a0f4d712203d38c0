// cmpfloop in lanes: a program run over a table of states 4 or 8 states at once gives every row,
// missing-value count and variable the bits the interpreter gives, through branches, loops,
// method calls, the deterministic functions, tails shorter than the lanes and states the
// interpreter must finish; a program that cannot run in lanes runs one state at a time, and
// the tier's trace says which and why. The loop's machine code is kept in the persistent cache.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/deterministic_math.h"
#include "host/missing.h"
#include "host/print.h"
#include "runtime/compiler/methods_cache.h"
#include "runtime/core/print_internal.h"
#include "tests/compiler/compiler_fixture.h"

namespace {

struct State {
    double spot, vol;
};
struct Option {
    double strike, maturity, rate, coupon;
};

int stamp_body(const cmp_function_record*, cmp_arg_value* args, int, const cmp_exec_context* context, cmp_instance*,
               void*) {
    *args[1].number = context->state;
    return CMP_BODY_OK;
}

// What one loop over the states left: each row's bits, the missing values made, a variable and
// the trace's note about lanes.
struct Outcome {
    std::vector<uint64_t> rows;
    long missing = 0;
    double variable = 0;
    Option option{};   // the shared record after the loops
    std::string note;
    int lanes = 0;     // what cmpflanes answers for the loop after it ran
};

constexpr int kWords = 3;

// The states: a smooth spread with, among them, a missing spot (the interpreter makes missing
// values for that state) and a huge volatility (exp overflows), so that some groups of lanes
// go back to the one-state loop; 37 states leave a tail for 4 and for 8 lanes.
std::vector<State> book_states() {
    std::vector<State> states;
    for (int k = 0; k < 37; ++k) states.push_back({60 + 2.5 * k, 0.05 + 0.01 * (k % 13)});
    states[9].spot = qor::missing();
    states[22].vol = 400;
    return states;
}

// `program` over the states on `tier` with QOR_METHODS_LANES=`lanes` (null: unset), twice (the
// first loop moves the program to machine code on that tier; the second is the machine code's
// own loop); the second loop's outcome. With `from_rows` the loops are cmpfloop_rows over rows
// that start as 1000 + their word's place. The references RF (pointer cells) are given to the
// loop as cells that follow the state unless `follow` is None: R_SPOT and R_VOL point into each
// state, R_FIX at a number of its own (2.5) and R_MISS at a missing value, in every state. With
// Only the loop moves no slot: the program reads the state through the cells alone.
enum class Follow { None, WithSlot, Only };
Outcome run_loop(const std::vector<std::string>& program, int tier, const char* lanes, const std::vector<State>& states,
                 bool option_is_values = false, bool from_rows = false, Follow follow = Follow::None) {
    if (lanes) setenv("QOR_METHODS_LANES", lanes, 1);
    else unsetenv("QOR_METHODS_LANES");
    setenv("QOR_NATIVE_TRACE", "1", 1);
    char log_name[] = "/tmp/state_lanes_logXXXXXX";
    int fd = mkstemp(log_name);
    close(fd);
    qor_print_set_log_file(log_name);

    Outcome out;
    {
        Compiled p;
        const cmp_member state[] = {{"SPOT", CMP_MEMBER_NUMBER, 0}, {"VOL", CMP_MEMBER_NUMBER, 8}};
        const cmp_member option_members[] = {{"STRIKE", CMP_MEMBER_NUMBER, 0}, {"MATURITY", CMP_MEMBER_NUMBER, 8},
                                     {"RATE", CMP_MEMBER_NUMBER, 16}, {"COUPON", CMP_MEMBER_NUMBER, 24}};
        const cmp_member values[] = {{"P", CMP_MEMBER_NUMBER, 0}, {"Q", CMP_MEMBER_NUMBER, 8}, {"N", CMP_MEMBER_NUMBER, 16}};
        EXPECT_EQ(cmpinss(p.session, "STATE", -1, state, 2, sizeof(State)), 0);
        EXPECT_EQ(cmpstri(p.session, "STATE", -1, "ST", -1, 1), 0);
        EXPECT_EQ(cmpinss(p.session, "OPTION", -1, option_members, 4, sizeof(Option)), 0);
        EXPECT_EQ(cmpstri(p.session, "OPTION", -1, "OPT", -1, 1), 0);
        EXPECT_EQ(cmpinss(p.session, "OUTREC", -1, values, kWords, 8 * kWords), 0);
        EXPECT_EQ(cmpstri(p.session, "OUTREC", -1, "OUT", -1, 1), 0);
        const cmp_member references[] = {{"R_SPOT", CMP_MEMBER_POINTER, 0}, {"R_VOL", CMP_MEMBER_POINTER, 8},
                                         {"R_FIX", CMP_MEMBER_POINTER, 16}, {"R_MISS", CMP_MEMBER_POINTER, 24}};
        EXPECT_EQ(cmpinss(p.session, "REFS", -1, references, 4, 32), 0);
        EXPECT_EQ(cmpstri(p.session, "REFS", -1, "RF", -1, 0), 0);
        cmp_special_def stamp{"STAMP", 1, "n", 0, 0, nullptr, nullptr, stamp_body, nullptr, 0};
        EXPECT_EQ(cmpinst(p.session, &stamp), 0);
        EXPECT_EQ(cmpfrna(p.session), 0);
        cmpopt2(p.session, CMP_OPTION_TIER, tier);
        EXPECT_TRUE(p.build(program)) << program[0];
        const int state_slot = cmpbasei(p.session, "ST", -1);
        cmp_instance* in = p.instance();
        Option option{100, 0.75, 0.03, 4};
        std::vector<double> value_words(kWords, -1.0);
        cmpbasev(in)[cmpbasei(p.session, "OUT", -1)] = value_words.data();
        // the option read inside the values: the lanes must see that and leave the states alone
        cmpbasev(in)[cmpbasei(p.session, "OPT", -1)] = option_is_values ? static_cast<void*>(value_words.data())
                                                                         : static_cast<void*>(&option);
        double fixed = 2.5, missing = qor::missing();
        std::vector<void*> cells = {nullptr, nullptr, &fixed, &missing};
        const int32_t cell_offsets[] = {offsetof(State, spot), offsetof(State, vol), -1, -1};
        cmpbasev(in)[cmpbasei(p.session, "RF", -1)] = cells.data();
        std::vector<double> rows(states.size() * kWords, -7.0);
        if (from_rows)
            for (size_t k = 0; k < rows.size(); ++k) rows[k] = 1000.0 + static_cast<double>(k);
        for (int pass = 0; pass < 2; ++pass) {
            cmp_state_loop l{follow == Follow::Only ? -1 : state_slot, static_cast<int32_t>(states.size()), states.data(), sizeof(State),
                             value_words.data(), rows.data(), 8 * kWords, 1.0, -1};
            if (follow != Follow::None) {
                l.follow_cells = cells.data();
                l.follow_offsets = cell_offsets;
                l.follow_count = 4;
            }
            EXPECT_EQ(from_rows ? cmpfloop_rows(in, &l) : cmpfloop(in, &l), CMP_RUN_OK);
            EXPECT_EQ(l.done, static_cast<int32_t>(states.size()));
            out.lanes = cmpflanes(in, &l);
        }
        out.rows.resize(rows.size());
        std::memcpy(out.rows.data(), rows.data(), rows.size() * 8);
        out.missing = cmpmissn(in);
        if (cmp_symbol* x = cmpsyms(p.session, "X", -1)) out.variable = *cmppdva(in, x);
        out.option = option;
        EXPECT_TRUE(p.errors.empty()) << p.errors.front();
    }
    xpoflsh(0);
    qor_print_set_log_file(nullptr);
    std::ifstream log(log_name);
    std::stringstream text;
    text << log.rdbuf();
    for (std::string line; std::getline(text, line);)
        if (line.find("NOTE: The loop over states") != std::string::npos) out.note = line;
    std::remove(log_name);
    unsetenv("QOR_METHODS_LANES");
    unsetenv("QOR_NATIVE_TRACE");
    return out;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

// Each program against the interpreter on every width; `lanes_note` is what the trace says with
// lanes asked for (the reason when the program runs one state at a time).
// `refused_at_call`: the lanes are made but this loop's records do not allow them (cmpflanes
// then answers 1, as a record read inside the values makes it do).
void expect_same_on_every_width(const std::vector<std::string>& program, const std::string& lanes_note,
                                bool option_is_values = false, bool from_rows = false, bool refused_at_call = false,
                                Follow follow = Follow::None) {
    const std::vector<State> states = book_states();
    const Outcome vm = run_loop(program, CMP_TIER_VM, nullptr, states, option_is_values, from_rows, follow);
    EXPECT_EQ(vm.lanes, 1);
    struct Width {
        const char* lanes;
        std::string note;
    } widths[] = {{"1", "one state at a time was asked for"},
                  {"4", lanes_note.empty() ? "4 states at once" : lanes_note},
                  {"8", lanes_note.empty() ? "8 states at once" : lanes_note}};
    for (const Width& w : widths) {
        const Outcome native = run_loop(program, CMP_TIER_NATIVE, w.lanes, states, option_is_values, from_rows, follow);
        if (lanes_note.empty() && !option_is_values && !refused_at_call)
            EXPECT_EQ(native.lanes, std::atoi(w.lanes)) << program[0] << " lanes " << w.lanes;
        else
            EXPECT_EQ(native.lanes, 1) << program[0] << " lanes " << w.lanes;
        ASSERT_EQ(native.rows.size(), vm.rows.size());
        for (size_t k = 0; k < vm.rows.size(); ++k)
            EXPECT_EQ(native.rows[k], vm.rows[k]) << program[0] << " lanes " << w.lanes << " state " << k / kWords
                                                  << " word " << k % kWords;
        EXPECT_EQ(native.missing, vm.missing) << program[0] << " lanes " << w.lanes;
        EXPECT_EQ(std::memcmp(&native.option, &vm.option, sizeof(Option)), 0) << program[0] << " lanes " << w.lanes;
        EXPECT_TRUE(same_bits(native.variable, vm.variable))
            << program[0] << " lanes " << w.lanes << ": " << native.variable << " against " << vm.variable;
        EXPECT_NE(native.note.find(w.note), std::string::npos)
            << program[0] << " lanes " << w.lanes << ": \"" << native.note << "\"";
    }
}

TEST(StateLanes, ProgramsThatRunInLanesGiveTheInterpretersBits) {
    const std::vector<std::vector<std::string>> programs = {
        // Black-Scholes: logarithm, square root, exponential, normal law, a shared record
        {"sq = sqrt(opt.maturity);",
         "d1 = (log(st.spot / opt.strike) + (opt.rate + 0.5 * st.vol * st.vol) * opt.maturity) / (st.vol * sq);",
         "x = d1 - st.vol * sq;",
         "out.p = st.spot * probnorm(d1) - opt.strike * exp(-opt.rate * opt.maturity) * probnorm(x);",
         "out.q = probit(0.2 + st.vol) + exp(st.vol);"},
        // branches as masks: nested, with ELSE, a comparison and a value read back from the values
        {"if st.spot > 100 then do; out.p = st.spot - opt.strike; if st.vol < 0.1 then out.q = 1; else out.q = 2; end;",
         "else if st.spot > 80 then out.p = -st.spot; else out.n = st.vol ** 1.5;",
         "x = out.p + out.q * 2 + (st.vol = 0.07) + (st.spot >= 90 and st.vol <= 0.1);",
         "if out.q then out.n = x;"},
        // a loop with constant bounds: a 20-flow bond
        {"x = 0;", "do k = 1 to 20;", "x = x + opt.coupon * exp(-(opt.rate + st.vol / 10) * k * 0.5);", "end;",
         "out.p = x + 100 * exp(-(opt.rate + st.vol / 10) * 10);", "out.q = k;"},
        // loops whose turns are the same in every lane, run as plain loops: a DO WHILE over the
        // instrument's years, a DO UNTIL, an iterative DO with bounds from the instrument around a
        // branch whose lanes disagree and a loop of constant bounds
        {"t = opt.maturity * 10;", "x = 0;", "do while (t > 0);",
         "x = x + opt.coupon * exp(-(opt.rate + st.vol / 10) * t);", "t = t - 1;", "end;",
         "out.p = x + 100 * exp(-(opt.rate + st.vol / 10) * opt.maturity * 10);", "out.q = t;"},
        {"x = 0;", "k = 0;", "do until (k >= opt.maturity * 4);", "k = k + 0.5;",
         "x = x + exp(-st.vol * k) / (1 + opt.rate) ** k;", "end;", "out.p = x;", "out.q = k;"},
        {"x = 0;", "do k = 1 to opt.maturity * 8;", "if st.spot > 100 then x = x + k; else x = x - st.vol;",
         "do m = 1 to 2;", "x = x + m * opt.rate * st.spot;", "end;", "end;", "out.p = x;", "out.n = k;"},
        // a step that is not a finite number (exp overflows in one state) whose result the steps
        // after it make finite again, dividing by it or taking EXP of its negative: the tests of
        // finite results that later steps make in its place must still find that state
        {"x = exp(st.vol * 2);", "out.p = st.spot / x;", "y = -x;", "out.q = exp(y) + 1 / (x * 2);",
         "out.n = exp(-(x + 1));"},
        // a method called, which returns early for some lanes; functions without lane forms
        {"method pv kind=price 'present value';", "if st.spot < 90 then do; out.q = 3; return; end;",
         "out.p = mod(st.spot, 7) + sin(st.vol) + int(st.spot / 3);", "endmethod;",
         "x = st.vol; runmethod pv; out.n = log10(st.spot) + abs(-x);"},
    };
    for (const auto& program : programs) expect_same_on_every_width(program, "");
}

TEST(StateLanes, ProgramsThatCannotRunInLanesRunOneStateAtATime) {
    const struct {
        std::vector<std::string> program;
        const char* why;
    } cases[] = {
        {{"out.p = st.spot; call stamp(x); out.n = x;"}, "it calls a special function"},
        {{"length c $ 8;", "c = 'ab';", "out.p = length(c) + st.spot;"}, "character"},
        {{"out.p = st.spot; put out.p=;"}, "it writes with PUT"},
        {{"array a[3];", "do k = 1 to 3; a{k} = st.spot * k; end;", "out.p = a{2};"}, "it indexes an array"},
        // a variable carried from each state to the next: the states' order matters
        {{"x = x + 1;", "out.p = x + st.spot;"}, "a variable keeps its value from one state to the next"},
        // a loop whose test reads the state: its lanes may leave it apart
        {{"x = st.spot;", "n = 0;", "do while (x > 50);", "x = x * 0.9;", "n = n + 1;", "end;", "out.p = n;"},
         "its lanes loop apart"},
    };
    for (const auto& c : cases) expect_same_on_every_width(c.program, c.why);
}

TEST(StateLanes, ValuesThatStartFromTheirRowsKeepWhatARunDoesNotWrite) {
    // Some states write P, every state adds 1 to Q as it finds it, none writes N: with
    // cmpfloop_rows each run starts from its row, as a program run on the row itself does.
    const std::vector<std::string> program = {"if st.spot > 80 then out.p = st.spot * 2;", "out.q = out.q + 1;"};
    expect_same_on_every_width(program, "", false, true);
    const std::vector<State> states = book_states();
    const Outcome vm = run_loop(program, CMP_TIER_VM, nullptr, states, false, true);
    for (size_t k = 0; k < states.size(); ++k) {
        const double start = 1000.0 + static_cast<double>(k * kWords);
        double row[kWords];
        std::memcpy(row, &vm.rows[k * kWords], sizeof row);
        const bool written = !qor::is_missing(states[k].spot) && states[k].spot > 80;
        EXPECT_EQ(row[0], written ? states[k].spot * 2 : start) << "state " << k;
        EXPECT_EQ(row[1], start + 1 + 2) << "state " << k;   // two loops over the same rows
        EXPECT_EQ(row[2], start + 2) << "state " << k;
    }
}

TEST(StateLanes, ARecordReadInsideTheValuesKeepsEachStateInOrder) {
    // The option's members are the values themselves: each state reads what it wrote just
    // before, so the states run one at a time, and give what the interpreter gives.
    expect_same_on_every_width({"out.p = st.spot;", "out.q = opt.strike * 2;", "out.n = opt.maturity + opt.strike;"},
                               "", true);
}

TEST(StateLanes, AProgramThatWritesASharedRecordKeepsEachStateInOrder) {
    // Each state writes the option, which the next reads: not the values, so one state at a time,
    // found as the program is compiled (a member beyond the values' length) or when the loop
    // starts (a member within it, of another record than the values).
    expect_same_on_every_width({"out.p = opt.coupon + st.spot;", "opt.coupon = opt.coupon * 0.5 + st.vol;"},
                               "it writes outside its values");
    expect_same_on_every_width({"out.p = opt.strike + st.spot;", "opt.strike = opt.strike * 0.5 + st.vol;"}, "", false,
                               false, true);
}

TEST(StateLanes, ReferencesThatFollowTheStateAreReadInEachLanesOwnState) {
    // Cells pointing into the state, at a number of their own and at a missing value: the lanes
    // read each state's own spot and volatility, as the interpreter does with the cells moved
    // state by state. Among the states a missing spot sends its group to the one-state loop,
    // which moves the cells itself. A missing value compared runs its states one at a time.
    const std::vector<std::vector<std::string>> programs = {
        {"sq = sqrt(opt.maturity);",
         "d1 = (log(rf.r_spot / opt.strike) + (opt.rate + 0.5 * rf.r_vol * rf.r_vol) * opt.maturity) / (rf.r_vol * sq);",
         "out.p = rf.r_spot * probnorm(d1) - opt.strike * exp(-opt.rate * opt.maturity) * probnorm(d1 - rf.r_vol * sq);",
         "out.q = rf.r_spot * 2 + rf.r_fix;", "if rf.r_vol > 0.1 then out.n = st.spot - rf.r_spot + rf.r_fix;"},
        {"out.p = rf.r_spot;", "if rf.r_miss = . then out.q = rf.r_vol; else out.q = -1;"},
    };
    for (const auto& program : programs) expect_same_on_every_width(program, "", false, true, false, Follow::WithSlot);
    // A program that reads its state only through references: the loop moves no slot of its own.
    expect_same_on_every_width(programs[1], "", false, true, false, Follow::Only);
    // What the interpreter read: each state's own spot (an independent check of the cells' move).
    const std::vector<State> states = book_states();
    const Outcome vm = run_loop(programs[0], CMP_TIER_VM, nullptr, states, false, true, Follow::WithSlot);
    for (size_t k = 0; k < states.size(); ++k) {
        if (qor::is_missing(states[k].spot)) continue;
        double q;
        std::memcpy(&q, &vm.rows[k * kWords + 1], 8);
        EXPECT_EQ(q, states[k].spot * 2 + 2.5) << "state " << k;
    }
}

// Random programs of what lanes run (arithmetic, comparisons, IF/ELSE, loops with constant
// bounds, a method that may return early, the deterministic functions and others), with now and
// then what they do not, over states that include a missing spot and an overflowing volatility.
class RandomProgram {
public:
    explicit RandomProgram(unsigned seed) : rng_(seed) {}
    std::vector<std::string> make() {
        out_ = {"x = st.spot;", "y = st.vol;", "method m;"};
        statements(1 + pick(3), 1);
        out_.push_back("endmethod;");
        statements(3 + pick(6), 0);
        return out_;
    }

private:
    std::mt19937 rng_;
    std::vector<std::string> out_;
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
    std::string literal() {
        static const char* const kLiterals[] = {"0", "1", "2", "-1", "0.5", "3", "1e308", "-0", ".", "0.1", "100"};
        return kLiterals[pick(sizeof kLiterals / sizeof *kLiterals)];
    }
    std::string operand() {
        static const char* const kOperands[] = {"x", "y", "st.spot", "st.vol", "opt.strike", "opt.rate", "out.p", "k"};
        return kOperands[pick(sizeof kOperands / sizeof *kOperands)];
    }
    std::string expression(int depth) {
        switch (depth > 2 ? pick(2) : pick(7)) {
            case 0: return literal();
            case 1: return operand();
            case 2: case 3: {
                static const char* const kOps[] = {" + ", " - ", " * ", " / ", " ** "};
                return "(" + expression(depth + 1) + kOps[pick(5)] + expression(depth + 1) + ")";
            }
            case 4: return comparison(depth + 1);
            case 5: {
                static const char* const kOne[] = {"exp", "log", "sqrt", "abs", "int", "floor", "probnorm",
                                                   "probit", "sin", "log10"};
                return std::string(kOne[pick(10)]) + "(" + expression(depth + 1) + ")";
            }
            default: {
                static const char* const kTwo[] = {"mod", "atan2", "max"};   // max: an aggregate, not in lanes
                return std::string(kTwo[pick(pick(8) == 0 ? 3 : 2)]) + "(" + expression(depth + 1) + ", " +
                       expression(depth + 1) + ")";
            }
        }
    }
    std::string comparison(int depth) {
        static const char* const kCmp[] = {" < ", " <= ", " = ", " >= ", " > ", " ne "};
        std::string c = "(" + expression(depth + 1) + kCmp[pick(6)] + expression(depth + 1) + ")";
        if (pick(4) == 0) c = "(" + c + (pick(2) ? " and " : " or ") + "(" + operand() + " > 1))";
        return c;
    }
    std::string target() {
        static const char* const kTargets[] = {"x", "y", "out.p", "out.q", "out.n"};
        return kTargets[pick(5)];
    }
    void statements(unsigned n, int in_method) {
        for (unsigned i = 0; i < n; ++i) {
            switch (pick(8)) {
                case 0: case 1: case 2: out_.push_back(target() + " = " + expression(0) + ";"); break;
                case 3:
                    out_.push_back("if " + comparison(0) + " then " + target() + " = " + expression(0) + ";");
                    if (pick(2)) out_.push_back("else " + target() + " = " + expression(0) + ";");
                    break;
                case 4:
                    // constant bounds, bounds from the instrument, or a test of the instrument's
                    switch (pick(3)) {
                        case 0: out_.push_back("do k = 1 to " + std::to_string(1 + pick(5)) + ";"); break;
                        case 1: out_.push_back("do k = 1 to opt.maturity * " + std::to_string(1 + pick(8)) + ";"); break;
                        default: out_.push_back("k = 0; do while (k < opt.maturity * " + std::to_string(pick(6)) + "); k = k + 1;");
                    }
                    out_.push_back(target() + " = " + target() + " + " + expression(1) + ";");
                    out_.push_back("end;");
                    break;
                case 5:
                    if (in_method) out_.push_back("if " + comparison(0) + " then return;");
                    else out_.push_back("runmethod m;");
                    break;
                case 6: out_.push_back("if " + comparison(0) + " then do; " + target() + " = 1; out.n = x; end;"); break;
                default: out_.push_back(target() + " = -" + operand() + ";"); break;
            }
        }
    }
};

TEST(StateLanes, RandomProgramsGiveTheInterpretersBits) {
    const std::vector<State> states = book_states();
    int in_lanes = 0;
    const int programs = 24;
    for (int seed = 1; seed <= programs; ++seed) {
        const std::vector<std::string> program = RandomProgram(static_cast<unsigned>(seed)).make();
        std::string text;
        for (const std::string& line : program) text += "\n  " + line;
        const Outcome vm = run_loop(program, CMP_TIER_VM, nullptr, states);
        for (const char* lanes : {"4", "8"}) {
            const Outcome native = run_loop(program, CMP_TIER_NATIVE, lanes, states);
            in_lanes += native.note.find("states at once") != std::string::npos;
            EXPECT_EQ(native.rows, vm.rows) << "lanes " << lanes << text;
            EXPECT_EQ(native.missing, vm.missing) << "lanes " << lanes << text;
            EXPECT_TRUE(same_bits(native.variable, vm.variable)) << "lanes " << lanes << text;
        }
    }
    // most of them run in lanes: the comparison above is mostly of lanes against the interpreter
    EXPECT_GE(in_lanes, programs);
}

// EXP in lanes is written into the loop's own code: every lane must have the library's
// one-number bits, over the whole range and at its edges (the ties of x / ln 2, results below
// the normal numbers, the ends where it is infinite or 0). Values whose result is not finite
// come last, in groups of their own, which go to the one-state loop.
TEST(StateLanes, ExpInLanesGivesTheLibrarysBits) {
    const double ln2 = 0.6931471805599453;
    std::vector<double> xs = {0.0, -0.0, 1e-300, -1e-300, 5e-324, 1.0, -1.0, 0.5, 709.782712893384,
                              std::nextafter(709.782712893384, 0.0), -708.3964185322641, -708.4, -745.1332191019411,
                              -745.1332191019412, -744.44, -1000.0, std::nextafter(-1000.0, 0.0),
                              std::nextafter(-1000.0, -2000.0), -1e10, -std::numeric_limits<double>::infinity()};
    for (int k = -1080; k <= 1022; ++k)
        for (double x : {(k + 0.5) * ln2, k * ln2})
            for (double y : {x, std::nextafter(x, -2000.0), std::nextafter(x, 2000.0)})
                xs.push_back(y);
    std::mt19937_64 draw(7);
    std::uniform_real_distribution<double> any(-760.0, 709.0), near_zero(-1.0, 1.0);
    for (int k = 0; k < 2000; ++k) xs.push_back(any(draw));
    for (int k = 0; k < 1000; ++k) xs.push_back(near_zero(draw));
    for (double x : {710.0, 1e300, std::numeric_limits<double>::infinity(), qor::missing()}) xs.push_back(x);
    // those whose result is a finite number first, the rest after them
    const auto last_finite = std::stable_partition(xs.begin(), xs.end(), [](double x) { return std::isfinite(qmexp(x)); });
    size_t finite = static_cast<size_t>(last_finite - xs.begin());
    ASSERT_GT(xs.size() - finite, 4u);   // the ends of the range near 709.78 overflow too
    std::vector<State> states;
    for (double x : xs) states.push_back({x, 0.2});
    // the finite ones in whole groups of 8 (and of 4)
    for (; finite % 8 != 0; ++finite) states.insert(states.begin() + static_cast<long>(finite), State{0.25, 0.2});

    const std::vector<std::string> program = {"out.p = exp(st.spot);"};
    const Outcome vm = run_loop(program, CMP_TIER_VM, nullptr, states);
    for (const char* lanes : {"4", "8"}) {
        const Outcome native = run_loop(program, CMP_TIER_NATIVE, lanes, states);
        EXPECT_NE(native.note.find("states at once"), std::string::npos) << native.note;
        for (size_t k = 0; k < finite; ++k) {
            const double want = qmexp(states[k].spot);
            uint64_t want_bits;
            std::memcpy(&want_bits, &want, 8);
            EXPECT_EQ(native.rows[k * kWords], want_bits) << "lanes " << lanes << " exp(" << states[k].spot << ")";
        }
        EXPECT_EQ(native.rows, vm.rows) << "lanes " << lanes;
        EXPECT_EQ(native.missing, vm.missing) << "lanes " << lanes;
    }
}

TEST(StateLanes, BlackScholesInLanesMatchesTheClosedForm) {
    // The same loop against the formula written here with the C library's erfc: a reference
    // that shares no code with the compiled functions.
    const std::vector<std::string> program = {
        "sq = sqrt(opt.maturity);",
        "d1 = (log(st.spot / opt.strike) + (opt.rate + 0.5 * st.vol * st.vol) * opt.maturity) / (st.vol * sq);",
        "d2 = d1 - st.vol * sq;",
        "out.p = st.spot * probnorm(d1) - opt.strike * exp(-opt.rate * opt.maturity) * probnorm(d2);"};
    std::vector<State> states;
    for (int k = 0; k < 64; ++k) states.push_back({70.0 + k, 0.1 + 0.005 * k});
    const Outcome lanes = run_loop(program, CMP_TIER_NATIVE, "8", states);
    EXPECT_NE(lanes.note.find("8 states at once"), std::string::npos) << lanes.note;
    auto phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    for (size_t k = 0; k < states.size(); ++k) {
        const double s = states[k].spot, v = states[k].vol, t = 0.75, r = 0.03, strike = 100;
        const double d1 = (std::log(s / strike) + (r + v * v / 2) * t) / (v * std::sqrt(t));
        const double want = s * phi(d1) - strike * std::exp(-r * t) * phi(d1 - v * std::sqrt(t));
        double got;
        std::memcpy(&got, &lanes.rows[k * kWords], 8);
        EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, want)) << k;
    }
}

}  // namespace

// The loop over states is kept in the persistent cache under the key of its module as lowered: a
// later compile of the same program (here a second session; in a user's next run, another
// process) loads it and writes nothing, with the same rows; an entry that is damaged is never
// run, and is written again.
TEST(StateLanes, TheLoopOverStatesIsKeptInTheCacheAndTakenFromIt) {
    char made[] = "/tmp/qor_states_cache_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string dir = made;
    const char* before = std::getenv("QOR_METHODS_CACHE");
    const std::string suite_cache = before ? before : "";
    ASSERT_EQ(::setenv("QOR_METHODS_CACHE", dir.c_str(), 1), 0);
    // the loop's entry (its key begins "states-") and its file's inode: a rewritten entry is a new file
    auto states_entry = [&](std::string* key) {
        ino_t inode = 0;
        int count = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("states-", 0) != 0 || e.path().extension() != ".qmc") continue;
            ++count;
            *key = e.path().stem().string();
            struct stat st {};
            if (::stat(e.path().c_str(), &st) == 0) inode = st.st_ino;
        }
        EXPECT_EQ(count, 1) << "one entry for the loop";
        return inode;
    };

    const std::vector<std::string> program = {"x = 0;", "do k = 1 to 20;",
                                              "x = x + opt.coupon * exp(-(opt.rate + st.vol / 10) * k * 0.5);", "end;",
                                              "out.p = x + 100 * exp(-(opt.rate + st.vol / 10) * 10);"};
    const std::vector<State> states = book_states();
    const Outcome vm = run_loop(program, CMP_TIER_VM, nullptr, states);
    const Outcome first = run_loop(program, CMP_TIER_NATIVE, "8", states);
    EXPECT_NE(first.note.find("8 states at once"), std::string::npos) << first.note;
    std::string key;
    const ino_t written = states_entry(&key);

    const Outcome loaded = run_loop(program, CMP_TIER_NATIVE, "8", states);
    std::string key_again;
    EXPECT_EQ(states_entry(&key_again), written) << "the second compile takes the entry and writes none";
    EXPECT_EQ(key_again, key);
    EXPECT_NE(loaded.note.find("8 states at once"), std::string::npos) << loaded.note;

    // a byte of its code changed: not run (the rows stay the interpreter's), and written again
    const std::string path = qor::cmp::cache_entry_path(dir, key);
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(text.size(), 64u);
    text[text.size() - 40] ^= 0x5a;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const ino_t damaged = states_entry(&key_again);
    const Outcome rebuilt = run_loop(program, CMP_TIER_NATIVE, "8", states);
    EXPECT_NE(states_entry(&key_again), damaged) << "the damaged entry is written again";
    std::string payload;
    EXPECT_TRUE(qor::cmp::read_cache_entry(dir, key, &payload));

    for (const Outcome* o : {&first, &loaded, &rebuilt}) {
        EXPECT_EQ(o->rows, vm.rows);
        EXPECT_EQ(o->missing, vm.missing);
    }
    if (before) ::setenv("QOR_METHODS_CACHE", suite_cache.c_str(), 1);
    else ::unsetenv("QOR_METHODS_CACHE");
    std::filesystem::remove_all(dir);
}

// The special functions through real compiles: the checks' messages (one row per case), the
// function-use bits, a refused registration stopping the chain, and the frame bodies _TRACE,
// _TRACECHECK, _RESET and _ARRU run by the compiled program.
#include <deque>
#include <string>
#include <vector>

#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/compiler/method_objects.h"
#include "engine/compiler/special_functions.h"
#include "engine/tables/compiled_library_records.h"
#include "tests/engine/variables_fixture.h"

namespace {

// A special-function body that does nothing and answers 0; open(true) registers it as RLAG before
// the install so that the install's own RLAG registration meets a name already taken.
int no_body(const cmp_function_record*, cmp_arg_value*, int, const cmp_exec_context*, cmp_instance*, void*) { return 0; }

}  // namespace

// Compiles statements against a live engine from VariableEngine: handle_ carries the compile state
// and run_ the settings that the compiled bodies read while the program runs.
class SpecialFunctionTest : public VariableEngine {
protected:
    // One execution block and a trace window of states 1 through 10, which
    // TraceCheckAnswersOneInsideTheWindow probes from both sides; con->run_compile must point at
    // run_ before any program runs.
    void SetUp() override {
        VariableEngine::SetUp();
        handle_.con = con;
        handle_.execution_blocks = 1;
        handle_.pool = xmpoolc(16384, 16384, 0);
        run_.execution_blocks = 1;
        run_.trace_first_state = 1;
        run_.trace_last_state = 10;
        con->run_compile = &run_;
    }
    void TearDown() override {
        // Tests that end their own program set it to null first, so it is not ended twice here;
        // run_compile is cleared so con keeps no pointer to this fixture's member.
        if (handle_.compilation.program != nullptr) cmpends(handle_.compilation.program);
        con->run_compile = nullptr;
        xmpoold(handle_.pool);
        VariableEngine::TearDown();
    }
    // A session with the special functions installed: 0, or the install's answer.
    int open(bool refuse_rlag = false) {
        cmp_hooks hooks{};
        // -1 means the session itself could not start, which keeps it apart from the install's own
        // answers of 0 and 1.
        if (cmpints(&handle_.compilation.program, &hooks) != 0) return -1;
        // Taking the name RLAG first makes the install's registration of RLAG fail, which
        // ARefusedRegistrationStopsTheChain expects to return 1.
        if (refuse_rlag) {
            cmp_special_def def{};
            def.name = "RLAG";
            def.body = no_body;
            cmpinst(handle_.compilation.program, &def);
        }
        return install_special_functions(&handle_);
    }
    // Pushes the statements: the number refused.
    int push(const std::vector<std::string>& statements) {
        int refused = 0;
        for (const std::string& s : statements) {
            char text[512], error[512];
            // One statement per call; a positive answer counts as a refusal, and the text and
            // error buffers are only scratch for cmpprss.
            if (cmpprss(handle_.compilation.program, s.c_str(), static_cast<int>(s.size()), text, sizeof text, error,
                        sizeof error) > 0)
                ++refused;
        }
        return refused;
    }
    // Pushes, completes and generates; the instance of block 0 or null.
    cmp_instance* build(const std::vector<std::string>& statements) {
        // Any refused statement, an end marker that does not answer CMP_COMPLETE, or a failed
        // generation gives null, and the ASSERT_NE checks in the tests stop there.
        if (push(statements) != 0) return nullptr;
        if (cmpprss(handle_.compilation.program, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0) != CMP_COMPLETE) return nullptr;
        if (cmpgen(handle_.compilation.program, 1) != 0) return nullptr;
        return cmpinsb(handle_.compilation.program, 0);
    }
    double* number(cmp_instance* instance, const char* name) {
        // The name is looked up with length -1 and the pointer refers to that symbol's value
        // inside the instance, so it reads what the last run left.
        return cmppdva(instance, cmpsyms(handle_.compilation.program, name, -1));
    }
    // The variable is declared as an ordinary factor and its kind is then overwritten, which lets
    // tests make parameter-matrix, reference and instrument variables; on a failed declare it
    // returns null after the EXPECT records the failure.
    RSKVARIABLE* factor(const char* name, uint32_t kind_after = RSKVKIND_FACTOR) {
        RSKVARIABLE* v = nullptr;
        EXPECT_EQ(declare(Declare(name), &v), 0) << log();
        if (v != nullptr) v->kind = kind_after;
        return v;
    }

    RSKCMPCON handle_{};
    RSKRUNCOMPILE run_{};
};

// Each row gets a fresh session, and its message code must appear exactly once; an empty message
// means every statement is accepted and no new "/3" code is logged.
TEST_F(SpecialFunctionTest, ChecksRefuseWithTheirMessages) {
    factor("M", RSKVKIND_PARMAT);
    factor("A");
    struct Row {
        const char* kind;            // METHOD kind word, or "" for no method
        const char* statement;
        const char* message;         // "" when accepted
    } rows[] = {
        {"", "call PMXELEM(M, , , X);", "598/3326"},
        {"", "call PMXELEM(M, 1, , Y);", ""},
        {"", "call PMXELEM(M, 1, 2);", "598/3331"},
        {"", "call PMXELEM(NOPMX, 1, 2, X);", "598/3324"},
        {"", "x = RLAG('A', 1);", "598/3332"},
        {"", "x = RLAG(A, 1, 2);", "598/3331"},
        {"", "x = RLAG(A, 1);", ""},
        {"", "x = RLAG(NOTAVAR, 1);", "598/3321"},
        {"POSTPRICE", "x = OUTV_ELEM('MEDIAN', '_Value_', 1);", "670/3619"},
        {"POSTVAR", "x = OUTV_ELEM('MEDIAN', '_Value_', 1);", ""},
        {"POSTPRICE", "x = OUTV_ELEM('MTM', '_Value_', 1);", ""},
        {"POSTVAR", "x = OUTV_ELEM('MTM', '_Value_', 1);", ""},
        {"PRICE", "x = OUTV_ELEM('MTM', '_Value_', 1);", "598/3925"},
        {"POSTVAR", "x = OUTV_ELEM('MTM', 'NOSUCH', 1);", "670/3621"},
        {"POSTVAR", "x = OUTV_ELEM('MTM', '_Value_');", "598/3926"},
        {"", "x = GET_FX_SPOT();", "670/3601"},
        {"", "x = GET_FX_SPOT('EUR');", ""},
        {"", "call SET_DER(a, b, c, d, e, 'x');", "598/3927"},
        {"", "call CASHFLOW(t, a, c, f, 'rate');", "598/3432"},
        {"", "call CF_VERTICES(a, 'NOREF', 'x', 'y', 1, 2);", "598/3432"},
        {"", "call MAT_POWER(m, r);", "598/3924"},
        {"", "array q[2, 2] (1 0 0 1); array r[*, *]; call MAT_POWER(q, r, 2);", ""},
        {"", "array q3[3] (1 2 3); array r3[*, *]; call MAT_EXP(q3, r3, 1);", "670/3803"},
    };
    // M and A are declared once, before the loop, so every row's session sees them.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statement);
        ASSERT_EQ(open(), 0) << log();
        std::vector<std::string> statements;
        std::string text = row.statement;
        // Checks that depend on the method kind need a METHOD statement to come first, for example
        // the POSTPRICE row refusing 'MEDIAN' with 670/3619 while the POSTVAR row accepts it.
        if (row.kind[0] != '\0') statements.push_back(std::string("METHOD m KIND=") + row.kind + ";");
        // Each piece keeps its own ';', for example "array q[2, 2] (1 0 0 1); array r[*, *]; call
        // MAT_POWER(q, r, 2);" is pushed as three statements.
        for (size_t at = 0; at < text.size();) {   // one statement per push
            size_t end = text.find(';', at);
            statements.push_back(text.substr(at, end - at + 1));
            at = end + 1;
            while (at < text.size() && text[at] == ' ') ++at;
        }
        // Every expected code contains "/3", so an accepted row must not raise this count at all,
        // not even with a warning.
        int before = count_of(log(), "/3");
        int refused = push(statements);
        std::string after = log();
        if (row.message[0] == '\0') {
            EXPECT_EQ(refused, 0) << after;
            EXPECT_EQ(count_of(after, "/3"), before) << after;
        } else {
            // Exactly one statement of the row is refused; the METHOD line and any array
            // declarations before it must still be accepted.
            EXPECT_EQ(refused, 1) << after;
            EXPECT_EQ(count_of(after, row.message), 1) << after;
        }
        // Ended here and set to null so that TearDown does not end it again; the log is then
        // restarted so counts do not carry over to the next row.
        cmpends(handle_.compilation.program);
        handle_.compilation.program = nullptr;
        qor_print_set_log_file(log_path_.c_str());   // start the log afresh for the next row
    }
}

// SET_DER's curve named by a literal resolves to a variable when the method compiles: one that
// names none is warned of (670/3530) and the call is still accepted (each run says 598/3416).
TEST_F(SpecialFunctionTest, ACurveNameThatNamesNoVariableIsWarnedOf) {
    // A exists, so 'A' names a variable and gives no warning, while 'NOCURVE' names none.
    factor("A");
    const struct {
        const char* statement;
        int warnings;
    } rows[] = {
        {"call SET_DER(1, 2, 'USD', 'NOCURVE', 1);", 1},
        {"call SET_DER(1, 2, 'USD', 'A', 1);", 0},
        {"call SET_DER(1, 2, 'USD', c, 1);", 0},   // a value: known only when the method runs
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        ASSERT_EQ(open(), 0) << log();
        // Counting before and after means only warnings raised by this push are compared.
        const int before = count_of(log(), "670/3530");
        // Even the warned row must be accepted, so push returns 0 for all three rows.
        EXPECT_EQ(push({row.statement}), 0) << log();
        const std::string after = log();
        EXPECT_EQ(count_of(after, "670/3530") - before, row.warnings) << after;
        if (row.warnings > 0) {
            EXPECT_NE(after.find("No variable NOCURVE is defined: argument 4 of SET_DER"), std::string::npos) << after;
        }
        cmpends(handle_.compilation.program);
        handle_.compilation.program = nullptr;
    }
}

// function_use collects bits across pushes in one session: the first push must set exactly these
// three bits, and the second adds the rate bit only because CASHFLOW gets a fifth argument.
TEST_F(SpecialFunctionTest, ChecksRecordWhichFamiliesAMethodCalls) {
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(push({"call CASHFLOW(t, a, c, f);", "n = N_CASH_FLOWS();", "x = GET_FX_SPOT('EUR');"}), 0) << log();
    EXPECT_EQ(handle_.function_use, RSKFN_CASHFLOW | RSKFN_N_CASH_FLOWS | RSKFN_GET_FX_SPOT);
    EXPECT_EQ(push({"call CASHFLOW(t, a, c, f, 0.05);"}), 0) << log();
    EXPECT_NE(handle_.function_use & RSKFN_CASHFLOW_RATE, 0);
}

// What a built-in reaches by name, for the masks of re-pricing avoidance: the reference variable
// and the key of each call (a literal as the built-in takes it, without its blanks; an instrument
// variable; or a value the compile cannot tell); a curve name known only as the method runs
// reaches every curve; ANALYSIS_INFO reads what no mask tells.
TEST_F(SpecialFunctionTest, ChecksNoteWhatABuiltInReachesByName) {
    // CURVE is a reference variable and CCY an instrument variable, so the name 'curve' resolves
    // to CURVE and the key ccy is recorded as an instrument key.
    RSKVARIABLE* curve = factor("CURVE", RSKVKIND_REFERENCE);
    ASSERT_NE(curve, nullptr);
    curve->data_type = 60;
    factor("CCY", RSKVKIND_INSTRUMENT);
    ASSERT_EQ(open(), 0);
    // Four PV_CASHFLOW calls: a literal key with blanks, the instrument variable ccy, the
    // character variable mine whose value is known only at run time, and 'USD' again without
    // blanks.
    EXPECT_EQ(push({"length ccy $ 3 mine $ 3;", "v = PV_CASHFLOW(., , , 'curve', '  usd ');",
                    "w = PV_CASHFLOW(., , , 'Curve', ccy);", "mine = 'EUR';", "x = PV_CASHFLOW(., , , 'curve', mine);",
                    "y = PV_CASHFLOW(., , , 'curve', 'USD');"}),
              0)
        << log();
    const RSKCURVEREFS& refs = handle_.curve_refs;
    EXPECT_NE(handle_.function_use & RSKFN_CURVE_BY_NAME, 0);
    EXPECT_EQ(handle_.function_use & RSKFN_READS_UNKNOWN, 0);
    // Every entry names CURVE, even where the literal was written 'Curve', and the fourth call
    // adds no entry because its key is the first call's key once the blanks are dropped.
    ASSERT_EQ(refs.count, 3);   // the second literal 'USD' is the first's, without its blanks
    EXPECT_EQ(refs.all, 0);
    const struct {
        const char* key;
        uint8_t kind;
    } want[] = {{"USD", RSKCURVEKEY_LITERAL}, {"CCY", RSKCURVEKEY_INSTRUMENT}, {"MINE", RSKCURVEKEY_ANY}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(refs.names[i], "CURVE");
        EXPECT_EQ(refs.key_kinds[i], want[i].kind);
        // A key of kind ANY stands for any value, so its text is not compared.
        if (want[i].kind != RSKCURVEKEY_ANY) {
            EXPECT_STREQ(refs.keys[i], want[i].key);
        }
    }
    // The curve name c is a value and not a literal, so the compile cannot know which curve is
    // meant and marks every curve as reached.
    EXPECT_EQ(push({"call SET_DER(1, 2, 'USD', c, 1);"}), 0) << log();
    EXPECT_EQ(refs.all, 1);
    // ANALYSIS_INFO sets READS_UNKNOWN, which the PV_CASHFLOW and SET_DER calls above left clear.
    EXPECT_EQ(push({"length an $ 8 at $ 8;", "call ANALYSIS_INFO(an, at);"}), 0) << log();
    EXPECT_NE(handle_.function_use & RSKFN_READS_UNKNOWN, 0);
}

// The install answers 1, and the log names RLAG with 598/3410 exactly once.
TEST_F(SpecialFunctionTest, ARefusedRegistrationStopsTheChain) {
    EXPECT_EQ(open(true), 1);
    std::string text = log();
    EXPECT_EQ(count_of(text, "598/3410"), 1) << text;
    EXPECT_NE(text.find("RLAG"), std::string::npos) << text;
    // PMXELEM, installed before RLAG, checks its arguments; _ARRU, after it, is unknown.
    factor("M", RSKVKIND_PARMAT);
    // PMXELEM refuses with its own message, which shows that its check was installed.
    EXPECT_EQ(push({"call PMXELEM(M, , , X);"}), 1);
    EXPECT_EQ(count_of(log(), "598/3326"), 1);
    // Refused because _ARRU is not known, not because its arguments fail a check.
    EXPECT_EQ(push({"array a[2]; call _ARRU(0, a, 1);"}), 1);
}

// The statement compiles and generates, and only the run fails, with the run_score message in the
// log.
TEST_F(SpecialFunctionTest, RunScoreWithoutACounterpartyFailsTheRun) {
    ASSERT_EQ(open(), 0);
    cmp_instance* instance = build({"x = RUN_SCORE(1);"});
    ASSERT_NE(instance, nullptr) << log();
    EXPECT_EQ(cmpfrun(instance, 1), CMP_RUN_FAILED);
    EXPECT_NE(log().find("ERROR: Counterparty environment not initialized properly to use run_score"), std::string::npos)
        << log();
}

// The window edges are inclusive, so states 1 and 10 give 1, while states 0 and 11, just outside,
// give 0.
TEST_F(SpecialFunctionTest, TraceCheckAnswersOneInsideTheWindow) {
    ASSERT_EQ(open(), 0);
    cmp_instance* instance = build({"x = _TRACECHECK(1);"});
    ASSERT_NE(instance, nullptr) << log();
    for (double state : {0.0, 1.0, 5.0, 10.0, 11.0}) {
        ASSERT_EQ(cmpfrun(instance, state), CMP_RUN_OK);
        EXPECT_EQ(*number(instance, "X"), state >= 1 && state <= 10 ? 1.0 : 0.0) << state;
    }
    // Per-block programs trace only the instrument chosen.
    RSKPROGRECORD programs[1] = {};
    run_.programs = programs;
    run_.per_block_programs = 1;
    run_.trace_by_instrument = 1;
    run_.trace_instrument = 7;
    programs[0].instrument_number = 3;
    ASSERT_EQ(cmpfrun(instance, 5), CMP_RUN_OK);
    EXPECT_EQ(*number(instance, "X"), 0.0);
    programs[0].instrument_number = 7;
    ASSERT_EQ(cmpfrun(instance, 5), CMP_RUN_OK);
    EXPECT_EQ(*number(instance, "X"), 1.0);
    // programs is a local array, so run_ must not keep pointing at it once the test ends.
    run_.programs = nullptr;
}

// One method-call action named M with trace_mode 1; the frame text prints M(MAIN) from that action
// and the _TRACE arguments.
TEST_F(SpecialFunctionTest, TraceFramesAMethodInsideTheWindow) {
    RSKACTION action{};
    action.name.name = name_of("M");
    action.kind = RSKACTION_METHOD_CALL;
    RSKACTION* list[1] = {&action};
    handle_.actions = list;
    handle_.action_count = 1;
    con->trace_mode = 1;
    ASSERT_EQ(open(), 0);
    cmp_instance* instance = build({"call _TRACE( 'ON',  'DETAILED', 1, 'MAIN' );", "x = 1;",
                                    "call _TRACE( 'OFF', 'DETAILED', 1, 'MAIN' );"});
    ASSERT_NE(instance, nullptr) << log();
    // State 50 lies outside the window 1 to 10, so no frame is written.
    ASSERT_EQ(cmpfrun(instance, 50), CMP_RUN_OK);
    EXPECT_EQ(listing().find("--- Method"), std::string::npos);
    ASSERT_EQ(cmpfrun(instance, 5), CMP_RUN_OK);
    std::string lst = listing();
    EXPECT_EQ(count_of(lst, "--- Method M(MAIN) Execution Starting."), 1) << lst;
    // The finished line has two blanks before "Execution", and the count requires exactly that
    // text.
    EXPECT_EQ(count_of(lst, "--- Method M(MAIN)  Execution Finished."), 1) << lst;
    con->trace_mode = 2;   // off
    // With trace_mode 2 another run inside the window adds no line, so the listing still holds the
    // one starting line.
    ASSERT_EQ(cmpfrun(instance, 5), CMP_RUN_OK);
    EXPECT_EQ(count_of(listing(), "Execution Starting."), 1);
    // list and action are locals, so the handle is cleared before they go.
    handle_.actions = nullptr;
    handle_.action_count = 0;
}

// _RESET over one updated numeric argument, and an array argument.
TEST_F(SpecialFunctionTest, ResetRestoresAnUpdatedArgumentAfterTheCall) {
    // ARG has reset_setting 1 and is an updated argument of the method that reference entry 0
    // calls; with generating set, the build makes the save area for it, which the save_count check
    // below proves.
    RSKVARIABLE* v = factor("ARG");
    v->dependencies.reset_setting = 1;
    RSKSYMENTRY argument{};
    argument.variable = v;
    argument.updated = 1;
    argument.name = const_cast<char*>("ARG");
    argument.name_length = 3;
    RSKGENTRANS method{};
    method.arguments = &argument;
    RSKACTION action{};
    action.name.name = name_of("M");
    action.kind = RSKACTION_METHOD_CALL;
    action.target = &method;
    RSKREFENTRY entry{};
    entry.con = con;
    entry.action = &action;
    handle_.references = &entry;
    handle_.reference_count = 1;
    handle_.generating = 1;
    ASSERT_EQ(open(), 0);
    cmp_instance* instance = build({"arg = 5;", "call _RESET(0, 1);", "arg = 7;", "seen = arg;", "call _RESET(0, 0);"});
    ASSERT_NE(instance, nullptr) << log();
    ASSERT_EQ(entry.save_count, 1);
    ASSERT_NE(entry.saves[0].buffer, nullptr);
    // The symbol exists only after the build, so the argument entry gets it now, before the first
    // run.
    argument.symbol = cmpsyms(handle_.compilation.program, "ARG", -1);
    // The run sets ARG to 5, saves it, sets ARG to 7 and reads SEEN as 7; the closing _RESET(0, 0)
    // then puts 5 back.
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_EQ(*number(instance, "SEEN"), 7.0);
    EXPECT_EQ(*number(instance, "ARG"), 5.0);
    // While the run prices its base case nothing is saved or restored.
    run_.base_case = 1;
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK);
    EXPECT_EQ(*number(instance, "ARG"), 7.0);
    handle_.references = nullptr;
}

// The method has no arguments at all, so _RESET has nothing to save.
TEST_F(SpecialFunctionTest, ResetWithoutUpdatedArgumentsKeepsNothing) {
    RSKGENTRANS method{};
    RSKACTION action{};
    action.kind = RSKACTION_METHOD_CALL;
    action.target = &method;
    RSKREFENTRY entry{};
    entry.action = &action;
    handle_.references = &entry;
    handle_.reference_count = 1;
    handle_.generating = 1;
    ASSERT_EQ(open(), 0);
    // The block count taken after open shows that the build adds no save block to the pool.
    size_t blocks = qor_pool_live_blocks(handle_.pool);
    cmp_instance* instance = build({"x = 1;", "call _RESET(0, 1);", "call _RESET(0, 0);"});
    ASSERT_NE(instance, nullptr) << log();
    EXPECT_EQ(entry.save_count, 0);
    EXPECT_EQ(qor_pool_live_blocks(handle_.pool), blocks);
    EXPECT_EQ(cmpfrun(instance, 1), CMP_RUN_OK);
    handle_.references = nullptr;
}

// Each element variable points into values, so whatever _ARRU copies back can be read straight
// from that array.
TEST_F(SpecialFunctionTest, ArrayUpdateCopiesElementVariablesInAndBack) {
    std::deque<RSKVARIABLE> elements(3);
    double values[3] = {1.5, 2.5, 3.5};
    std::vector<RSKVARIABLE*> pointers;
    for (int i = 0; i < 3; ++i) {
        elements[static_cast<size_t>(i)].value = &values[i];
        pointers.push_back(&elements[static_cast<size_t>(i)]);
    }
    RSKVARIABLE curve{};
    curve.kind = RSKVKIND_FACTOR;
    curve.data_type = RSKDTYPE_ARRAY;
    curve.elements = pointers.data();
    curve.elements_allocated = 3;
    curve.element_count = 3;
    RSKREFENTRY entry{};
    entry.object = &curve;
    handle_.references = &entry;
    handle_.reference_count = 1;
    ASSERT_EQ(open(), 0);
    // _ARRU(0, a, 1) copies 1.5, 2.5 and 3.5 into a, so a[2] reads 2.5 (indices from 1); after
    // a[3] = 9, _ARRU(0, a, 0) writes 9 back into values[2] and leaves values[0] at 1.5.
    cmp_instance* instance = build({"array a[3];", "call _ARRU(0, a, 1);", "seen = a[2];", "a[3] = 9;",
                                    "call _ARRU(0, a, 0);"});
    ASSERT_NE(instance, nullptr) << log();
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_EQ(*number(instance, "SEEN"), 2.5);
    EXPECT_EQ(values[2], 9.0);
    EXPECT_EQ(values[0], 1.5);
    // Dimension 0: nothing is copied.
    curve.element_count = 0;
    values[2] = 4.0;
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK);
    EXPECT_EQ(values[2], 4.0);
    handle_.references = nullptr;
}

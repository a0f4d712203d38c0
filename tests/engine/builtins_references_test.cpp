// The reference built-ins run by compiled programs whose names the engine declares: PMXELEM by
// position and label, rows and columns, its capped failures; RLAG without a numeric argument;
// MLEVEL of known and unknown variables; and OUTV_ELEM and ANALYSIS_INFO called over one block.
#include <cstring>
#include <string>
#include <vector>

#include "engine/builtins/builtins.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/model/parameters/parameter_matrices.h"
#include "engine/model/timegrids/time_grids.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/pool.h"
#include "tests/engine/builtins_fixture.h"

// Fixture giving compiled programs a parameter matrix PM and a numeric variable F to reach by
// name. Both borrow storage that the fixture owns, values_ and factor_value_, so TearDown detaches
// them before the fixture goes away.
class ReferenceBuiltinTest : public BuiltinCallTest {
protected:
    void SetUp() override {
        BuiltinCallTest::SetUp();
        // Zeroes the run's built-in state so flags such as memory_failed, which the column-buffer
        // test reads, start clear in every test.
        std::memset(&con->run_block->builtins, 0, sizeof con->run_block->builtins);
        // PM: rows R1, R2; columns C1, C2, C3; element (i, j) is 10 i + j.
        RSKNAMEREC key = name_of("PM");
        RSKCATOBJ* object = nullptr;
        // The engine routine creates the catalogue object under PM; the matrix itself is reached
        // through object->object.
        ASSERT_EQ(engine_routine<EngineSlot::rskpmxd>()(con, &object, &key, nullptr, &key, 0, nullptr), 0) << log();
        matrix_ = static_cast<RSKPARMATRIX*>(object->object);
        const std::vector<const char*> rows = {"R1", "R2"}, columns = {"C1", "C2", "C3"};
        // Rows and columns get the same treatment: each map is first sized to its name count, then
        // each name is added with its zero-based index, so 'R2' finds index 1.
        for (auto [map, names] : {std::pair{&matrix_->rows, &rows}, std::pair{&matrix_->columns, &columns}}) {
            ASSERT_EQ(engine_routine<EngineSlot::rskpidm>()(con, map, static_cast<int>(names->size()), 0), 0);
            for (size_t i = 0; i < names->size(); ++i)
                ASSERT_EQ(engine_routine<EngineSlot::rskpida>()(con, map, (*names)[i], -1, static_cast<int>(i)), 0);
        }
        // values_ is read row by row with three columns, so element (i, j) sits at 3 (i - 1) + (j
        // - 1). For example, (2, 3) gives index 5, which holds 23.
        matrix_->values = values_;
        // F carries measurement level 2, which the MLEVEL test expects to read as "Interval". The
        // test changes the level to 1 later, without rebuilding the program.
        ASSERT_EQ(declare(Declare("F").length(8)), 0) << log();
        factor_ = find("F");
        factor_->value = &factor_value_;
        factor_->measurement_level = 2;
    }
    void TearDown() override {
        // The program is closed first, and the borrowed buffers are detached after it. This keeps
        // the matrix and F from being left pointing at members of a fixture being destroyed.
        close();
        if (matrix_ != nullptr) matrix_->values = nullptr;
        if (factor_ != nullptr) factor_->value = nullptr;
        BuiltinCallTest::TearDown();
    }
    // As build(), with the engine's declaration hook: names of the environment are bound.
    cmp_instance* build_declared(const std::vector<std::string>& statements) {
        // Each call replaces the previous program. The extension is reset so nothing from an
        // earlier build carries over.
        close();
        extension_ = RSKCMPEXT{};
        extension_.handle = &handle_;
        handle_.declare_hook = 1;
        cmp_hooks hooks{};
        // The hooks carry the extension, whose handle points back at handle_. The declare hook,
        // together with declare_hook = 1, is how PM, F and L reach the program without being
        // declared in its text.
        hooks.user = &extension_;
        hooks.declare = rskcmpd;
        // Any failing step returns nullptr, and the caller's ASSERT_NE then prints the log.
        if (cmpints(&handle_.compilation.program, &hooks) != 0) return nullptr;
        if (cmpdyna(handle_.compilation.program) != 0 || install_special_functions(&handle_) != 0) return nullptr;
        for (const std::string& s : statements) {
            char text[512], error[512];
            // A result above 0 means the statement was refused. The parser's error text is
            // reported so that a refusal is not confused with a later failure to run.
            if (cmpprss(handle_.compilation.program, s.c_str(), static_cast<int>(s.size()), text, sizeof text, error,
                        sizeof error) > 0) {
                ADD_FAILURE() << "refused: " << s << " " << error;
                return nullptr;
            }
        }
        // The end marker, passed with length -1, closes the program. Any result other than
        // CMP_COMPLETE counts as a failed build.
        if (cmpprss(handle_.compilation.program, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0) != CMP_COMPLETE) return nullptr;
        if (cmpgen(handle_.compilation.program, 1) != 0) return nullptr;
        return cmpinsb(handle_.compilation.program, 0);
    }
    // Reads a character variable through a 64-byte buffer. The MLEVEL test compares only its
    // leading characters, or checks that it is all blanks.
    std::string text_of(cmp_instance* instance, const char* name) {
        char text[64];
        cmptext(instance, symbol(name), text, sizeof text);
        return text;
    }

    RSKPARMATRIX* matrix_ = nullptr;
    // The 2 x 3 matrix, row by row: element (i, j) is 10 i + j.
    double values_[6] = {11, 12, 13, 21, 22, 23};
    RSKVARIABLE* factor_ = nullptr;
    double factor_value_ = 1.5;
    // The extension is rebuilt by every build_declared call; hooks.user points at it.
    RSKCMPEXT extension_{};
};

// Each row compiles its own program. A row naming a message expects exactly one report with that
// code; the other rows expect no 598/ report at all.
TEST_F(ReferenceBuiltinTest, MatrixElementsByPositionAndLabel) {
    const struct {
        const char* row;
        const char* column;
        double expected;             // missing: no element
        const char* message;
    } rows[] = {
        {"2", "3", 23, nullptr},
        {"'R2'", "'C1'", 21, nullptr},
        {"'r1'", "'c2'", 12, nullptr},               // labels compare without letter case
        {"1.9", "'C3'", 13, nullptr},                // a position is truncated
        {"3", "1", qor::missing(), "598/3329"},      // beyond the rows
        {"0", "1", qor::missing(), "598/3329"},
        {"1", "'C9'", qor::missing(), "598/3322"},
        {".", "1", qor::missing(), "598/3329"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.row) + ", " + row.column);
        // Marks the log's current length, so only this row's messages are counted.
        const size_t from = log().size();
        cmp_instance* instance =
            build_declared({"x = 0;", std::string("call PMXELEM(PM, ") + row.row + ", " + row.column + ", x);"});
        ASSERT_NE(instance, nullptr) << log();
        // The run itself succeeds even when the element cannot be had: the failure is reported,
        // and X is left missing.
        ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
        const double got = *number(instance, "X");
        // Missing values are checked with is_missing rather than compared for equality.
        if (qor::is_missing(row.expected))
            EXPECT_TRUE(qor::is_missing(got)) << got;
        else
            EXPECT_EQ(got, row.expected);
        const std::string text = log().substr(from);
        if (row.message != nullptr) EXPECT_EQ(count_of(text, row.message), 1) << text;
        else EXPECT_EQ(text.find("598/"), std::string::npos) << text;
    }
}

// Leaving out the column copies a whole row, and leaving out the row copies a whole column. Row
// 'R2' gives 21, 22, 23, and column 3 gives 13, 23. Row 1 into sh[2] gives 11, 12 plus one
// 598/2850 report. Column 'C2' into wd[5] gives 12, 22 and then missing values.
TEST_F(ReferenceBuiltinTest, RowsAndColumnsAreCopiedIntoTheArray) {
    cmp_instance* instance = build_declared({"array r[*];", "array c[*];", "array sh[2];", "array wd[5];",
                                             "call PMXELEM(PM, 'R2', , r);", "call PMXELEM(PM, , 3, c);",
                                             "call PMXELEM(PM, 1, , sh);", "call PMXELEM(PM, , 'C2', wd);",
                                             "r[1] = -1;"});
    ASSERT_NE(instance, nullptr) << log();
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    // A dynamic array takes the row's 3 values; the assignment changes the copy, not the matrix.
    EXPECT_EQ(element(instance, "R", 1, 0), -1.0);
    EXPECT_EQ(element(instance, "R", 2, 0), 22.0);
    EXPECT_EQ(element(instance, "R", 3, 0), 23.0);
    // Index 3 is element (2, 1) of the matrix. It keeps 21 although R[1] was set to -1.
    EXPECT_EQ(values_[3], 21.0);
    // The column: values n apart.
    EXPECT_EQ(element(instance, "C", 1, 0), 13.0);
    EXPECT_EQ(element(instance, "C", 2, 0), 23.0);
    // A fixed array shorter than the row keeps its first values and is reported; a longer one
    // gets missing values beyond the column.
    EXPECT_EQ(element(instance, "SH", 1, 0), 11.0);
    EXPECT_EQ(element(instance, "SH", 2, 0), 12.0);
    // Counted over the whole log: of the four calls, only the short fixed array is reported.
    EXPECT_EQ(count_of(log(), "598/2850"), 1) << log();
    EXPECT_EQ(element(instance, "WD", 2, 0), 22.0);
    EXPECT_TRUE(qor::is_missing(element(instance, "WD", 3, 0)));
}

// A column is not contiguous: a dynamic array gets a buffer of the call's own from the compile
// pool, bound to it. Without the memory the state fails once with 598/2797 and the label, the
// run's memory-failure flag is set and nothing is kept; the next run has it, and a longer column
// replaces the buffer.
TEST_F(ReferenceBuiltinTest, AColumnBufferThatCannotBeHadFailsTheState) {
    // K is set before the run, so the column is chosen at run time. Two rows of 8 bytes make the
    // 16 bytes named in the message.
    cmp_instance* instance = build_declared({"array c[*];", "call PMXELEM(PM, , k, c);"});
    ASSERT_NE(instance, nullptr) << log();
    *number(instance, "K") = 2;
    // The count of live blocks in the compile pool is taken before the failing run, which must
    // leave it unchanged.
    const size_t live = qor_pool_live_blocks(handle_.pool);
    const size_t from = log().size();
    // Arms the first pool allocation of the run to fail. The later call with 0 disarms it and, as
    // its message shows, returns 0 only if the armed failure was used.
    qor_pool_fail_nth(1);
    EXPECT_EQ(cmpfrun(instance, 1), CMP_RUN_FAILED);
    EXPECT_EQ(qor_pool_fail_nth(0), 0) << "the allocation was not reached";
    const std::string text = log().substr(from);
    EXPECT_EQ(count_of(text, "598/2797"), 1) << text;
    EXPECT_NE(text.find("16 bytes could not be allocated for the parameter matrix."), std::string::npos) << text;
    EXPECT_EQ(con->run_block->builtins.memory_failed, 1);
    EXPECT_EQ(qor_pool_live_blocks(handle_.pool), live);

    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_EQ(element(instance, "C", 1, 0), 12.0);
    EXPECT_EQ(element(instance, "C", 2, 0), 22.0);
    // The column buffer survives the run and stays bound to the call, so one more block is live.
    EXPECT_EQ(qor_pool_live_blocks(handle_.pool), live + 1);
    // The same column again keeps the buffer; a matrix of three rows replaces it.
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_EQ(qor_pool_live_blocks(handle_.pool), live + 1);
    double taller[9] = {11, 12, 13, 21, 22, 23, 31, 32, 33};
    // The row map is resized to three labelled rows and the values are swapped to a 3 x 3 matrix.
    // Column 2 then holds 12, 22, 32, and the live count stays at live + 1, so the longer buffer
    // replaced the old one.
    ASSERT_EQ(engine_routine<EngineSlot::rskpidm>()(con, &matrix_->rows, 3, 0), 0);
    for (int i = 0; i < 3; ++i) {
        const char* names[] = {"R1", "R2", "R3"};
        ASSERT_EQ(engine_routine<EngineSlot::rskpida>()(con, &matrix_->rows, names[i], -1, i), 0) << log();
    }
    matrix_->values = taller;
    const int ran = cmpfrun(instance, 1);
    // values_ is restored before any assertion, so a failing ASSERT cannot leave the matrix
    // pointing at the local array taller.
    matrix_->values = values_;
    ASSERT_EQ(ran, CMP_RUN_OK) << log();
    EXPECT_EQ(element(instance, "C", 3, 0), 32.0);
    EXPECT_EQ(qor_pool_live_blocks(handle_.pool), live + 1);
}

TEST_F(ReferenceBuiltinTest, AnUnknownLabelIsReportedUpToTheCapThenSilently) {
    // 45 failing calls in one run: 40 reports with 598/3322, then one 598/1974, then silence.
    cmp_instance* instance = build_declared({"x = 0;", "do i = 1 to 45; call PMXELEM(PM, 'NONE', 1, x); end;"});
    ASSERT_NE(instance, nullptr) << log();
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_TRUE(qor::is_missing(*number(instance, "X")));
    const std::string text = log();
    EXPECT_EQ(count_of(text, "598/3322"), 40) << text;
    EXPECT_EQ(count_of(text, "598/1974"), 1) << text;
}

TEST_F(ReferenceBuiltinTest, LagWithoutANumericArgumentFails) {
    RSKVARIABLE* lag = nullptr;
    // L gets a lag grid flag and an empty local grid. Both a text age and a missing age must fail
    // the run with exactly one 598/1975.
    ASSERT_EQ(declare(Declare("L"), &lag), 0) << log();
    double value = 2.0;
    RSKTIMEGRID grid{};
    lag->value = &value;
    lag->flags2 |= RSKF2_LAG_GRID;
    lag->lag_grid = &grid;
    for (const char* age : {"'one year'", "."}) {
        SCOPED_TRACE(age);
        const size_t from = log().size();
        cmp_instance* instance = build_declared({"x = 5;", std::string("x = RLAG(L, ") + age + ");"});
        ASSERT_NE(instance, nullptr) << log();
        EXPECT_NE(cmpfrun(instance, 1), CMP_RUN_OK);
        EXPECT_EQ(count_of(log().substr(from), "598/1975"), 1) << log();
    }
    // value and grid are locals, so the program is closed and L is detached from them before the
    // test returns.
    close();
    lag->value = nullptr;
    lag->lag_grid = nullptr;
}

TEST_F(ReferenceBuiltinTest, MeasurementLevelOfKnownAndUnknownVariables) {
    // A variable local to the program, and so not known to the engine, gives an all-blank level.
    cmp_instance* instance = build_declared({"local = 1;", "a = MLEVEL(F);", "b = MLEVEL(local);"});
    ASSERT_NE(instance, nullptr) << log();
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_EQ(text_of(instance, "A").substr(0, 8), "Interval");
    EXPECT_EQ(text_of(instance, "B").find_first_not_of(' '), std::string::npos) << "[" << text_of(instance, "B") << "]";
    // The level is read at each run: after this change, the same instance reports "Ratio".
    factor_->measurement_level = 1;
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_EQ(text_of(instance, "A").substr(0, 5), "Ratio");
}

// OUTV_ELEM and ANALYSIS_INFO are called as the program would, over one block's arguments.
class RunInformationTest : public ReferenceBuiltinTest {
protected:
    // A numeric variable argument: the built-in writes its result through number.
    cmp_arg_value number_arg(double* x) {
        cmp_arg_value a{};
        a.kind = CMP_ARG_VARIABLE;
        a.type = 'n';
        a.number = x;
        return a;
    }
    // A character expression argument, whose text is read from the name record.
    cmp_arg_value text_arg(qor_namerec* r) {
        cmp_arg_value a{};
        a.kind = CMP_ARG_EXPRESSION;
        a.type = 'c';
        a.text = r;
        return a;
    }
    // The record names the built-in and carries the handle it runs under.
    cmp_function_record function(const char* name) { return cmp_function_record{name, &handle_}; }
};

TEST_F(RunInformationTest, OutputVectorElements) {
    RSKVARIABLE* pv = nullptr;
    // PV is an output array of two elements. Its statistics come from the post-valuation list set
    // below, not from PV's own values.
    ASSERT_EQ(declare(Declare("PV", RSKVKIND_OUTPUT, RSKDTYPE_ARRAY), &pv), 0) << log();
    pv->element_count = 2;
    double mtm1 = 101, var1 = 7, mtm2 = 202, value2 = 205;
    RSKOUTVELEM elements[2] = {};
    // The element names differ in letter case. The rows also pass "var" and "pv", showing that
    // statistic and variable names are matched without regard to case.
    std::strcpy(elements[0].name, "PV_1");
    elements[0].name_length = 4;
    elements[0].statistics[RSKOUTV_MTM] = &mtm1;
    elements[0].statistics[RSKOUTV_VAR] = &var1;
    std::strcpy(elements[1].name, "pv_2");
    elements[1].name_length = 4;
    elements[1].statistics[RSKOUTV_MTM] = &mtm2;
    elements[1].statistics[RSKOUTV_VALUE] = &value2;
    // The list and its statistics are locals, so run.post_valuation is cleared before the test
    // ends.
    const RSKOUTVLIST list{elements, 2};
    RSKBUILTINRUN& run = con->run_block->builtins;
    run.post_valuation = &list;
    run.outv_phase = 'V';
    const struct {
        const char* statistic;
        const char* variable;
        // k is truncated as a position: 2.7 picks element 2, and 0 or 3 fall outside the two
        // elements.
        double k;                    // -1: left out
        double expected;
        const char* message;
    } rows[] = {
        {"MTM", "PV", -1, 101, nullptr},            // element 1 without k
        {"var", "pv", 1, 7, nullptr},
        {"MTM", "PV", 2.7, 202, nullptr},
        {"VALUE", "PV", 2, 205, nullptr},
        {"STD", "PV", 2, qor::missing(), nullptr},  // the element has no such statistic
        {"MTM", "PV", 0, qor::missing(), "670/3620"},
        {"MTM", "PV", 3, qor::missing(), "670/3620"},
        {"MTM", "NOSUCH", 1, qor::missing(), "670/3618"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.statistic) + " " + row.variable + " " + std::to_string(row.k));
        const size_t from = log().size();
        char statistic[16], variable[16];
        std::strcpy(statistic, row.statistic);
        std::strcpy(variable, row.variable);
        // The names are copied into writable 16-byte buffers, and the records point at those
        // copies.
        qor_namerec s{16, static_cast<uint16_t>(std::strlen(statistic)), statistic};
        qor_namerec v{16, static_cast<uint16_t>(std::strlen(variable)), variable};
        double result = 0, k = row.k;
        cmp_arg_value args[4] = {number_arg(&result), text_arg(&s), text_arg(&v), number_arg(&k)};
        // An omitted k selects element 1, as the first row expects.
        if (row.k < 0) args[3].kind = CMP_ARG_OMITTED;
        const cmp_function_record fn = function("OUTV_ELEM");
        // The call returns 0 even when it reports: errors show only as a missing result and a 670/
        // message.
        ASSERT_EQ(rskoutve(&fn, args, 3, nullptr, nullptr, nullptr), 0);
        if (qor::is_missing(row.expected))
            EXPECT_TRUE(qor::is_missing(result)) << result;
        else
            EXPECT_EQ(result, row.expected);
        const std::string text = log().substr(from);
        if (row.message != nullptr) EXPECT_EQ(count_of(text, row.message), 1) << text;
        else EXPECT_EQ(text.find("670/"), std::string::npos) << text;
    }
    // In post-pricing methods the post-pricing list is read: here it is empty.
    run.outv_phase = 'R';
    char statistic[] = "MTM", variable[] = "PV";
    qor_namerec s{3, 3, statistic}, v{2, 2, variable};
    double result = 0, k = 1;
    cmp_arg_value args[4] = {number_arg(&result), text_arg(&s), text_arg(&v), number_arg(&k)};
    const cmp_function_record fn = function("OUTV_ELEM");
    ASSERT_EQ(rskoutve(&fn, args, 3, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(qor::is_missing(result));
    run.post_valuation = nullptr;
}

// Without a work area there is no current analysis. The call returns 1, reports 598/3928 once, and
// leaves the name argument untouched.
TEST_F(RunInformationTest, AnalysisInformationNeedsACurrentAnalysis) {
    char name[8] = "xxxxxxx", type[40];
    std::memset(type, 'x', sizeof type);
    qor_namerec n{8, 8, name}, t{40, 40, type};
    cmp_arg_value args[3] = {cmp_arg_value{}, text_arg(&n), text_arg(&t)};
    const cmp_function_record fn = function("ANALYSIS_INFO");
    EXPECT_EQ(rskant(&fn, args, 2, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(count_of(log(), "598/3928"), 1) << log();
    EXPECT_EQ(std::string(name, 7), "xxxxxxx");

    RSKANALYSIS analysis{};
    analysis.name.name.text = analysis.name.buffer;
    analysis.name.name.capacity = sizeof analysis.name.buffer;
    std::memcpy(analysis.name.buffer, "RISKOFTHEBOOK", 13);
    analysis.name.name.length = 13;
    analysis.kind = 1;
    RSKANLPROC work{};
    work.analysis = &analysis;
    // The work area points at locals and is cleared straight after the call.
    con->run_block->work_area = &work;
    EXPECT_EQ(rskant(&fn, args, 2, nullptr, nullptr, nullptr), 0);
    con->run_block->work_area = nullptr;
    // The name is cut to the argument's 8 characters; the type is the registry's name, padded.
    EXPECT_EQ(std::string(name, 8), "RISKOFTH");
    const char* registered = nullptr;
    // Asks for the registry's name of analysis kind 1, the kind given to the analysis above; the
    // routine returns its length.
    const int length = engine_routine<EngineSlot::rskcsat>()(con, 1, &registered);
    ASSERT_GT(length, 0);
    // The type argument is 40 characters long, so a registered name of length n is followed by 40
    // - n blanks.
    const std::string expected = std::string(registered, static_cast<size_t>(length)) + std::string(40 - static_cast<size_t>(length), ' ');
    EXPECT_EQ(std::string(type, 40), expected);
}

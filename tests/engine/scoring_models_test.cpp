// Binding a scoring model's inputs to the environment's variables: one row per case, each model
// compiled on its own (no declaration hook, so a model's input keeps the type its statements give
// it) and bound against variables of either type.
#include <string>
#include <vector>

#include "engine/compiler/scoring_models.h"
#include "tests/engine/variables_fixture.h"

namespace {

// Fixture that declares three instrument variables before each test. Going by the rows below,
// RATING (length 8) is the one a numeric model input refuses, and REGION and ASSET are refused by
// a character input.
class ScoringModelBinding : public VariableEngine {
protected:
    // The base SetUp runs first because `con` comes from it. The pool is made before the
    // declarations so `handle_` is complete before any row binds.
    void SetUp() override {
        VariableEngine::SetUp();
        handle_.con = con;
        handle_.pool = xmpoolc(16384, 16384, 0);
        RSKVARIABLE* v = nullptr;
        ASSERT_EQ(declare(Declare("RATING", RSKVKIND_INSTRUMENT, 2).length(8), &v), 0) << log();
        ASSERT_EQ(declare(Declare("REGION", RSKVKIND_INSTRUMENT, 1)), 0) << log();
        ASSERT_EQ(declare(Declare("ASSET", RSKVKIND_INSTRUMENT, 1)), 0) << log();
    }
    void TearDown() override {
        // The program compiled by the last `model()` call is ended here, before the pool it was
        // bound against is destroyed.
        if (handle_.compilation.program != nullptr) cmpends(handle_.compilation.program);
        xmpoold(handle_.pool);
        VariableEngine::TearDown();
    }
    // The model PDM of the statements, compiled and found; null when that fails.
    const cmp_function* model(const std::vector<std::string>& statements) {
        // Ends the previous row's program, so each row compiles on its own. The pointer is then
        // reset to null, so a failing `cmpints` leaves nothing for TearDown to end a second time.
        if (handle_.compilation.program != nullptr) cmpends(handle_.compilation.program);
        handle_.compilation.program = nullptr;
        cmp_hooks hooks{};
        if (cmpints(&handle_.compilation.program, &hooks) != 0) return nullptr;
        // The row's statements are wrapped in a score-kind method named pdm, then closed with
        // `endmethod;` and the end marker.
        std::vector<std::string> all{"method pdm kind=score;"};
        all.insert(all.end(), statements.begin(), statements.end());
        all.push_back("endmethod;");
        all.push_back(CMP_END_MARKER);
        for (const std::string& s : all) {
            char text[512], error[512];
            // A positive return from `cmpprss` counts as a failed statement, except on the
            // end-marker line, where it is tolerated.
            if (cmpprss(handle_.compilation.program, s.c_str(), static_cast<int>(s.size()), text, sizeof text, error,
                        sizeof error) > 0 && s != CMP_END_MARKER)
                return nullptr;
        }
        if (cmpgen(handle_.compilation.program, 1) != 0) return nullptr;
        return cmpfnc(handle_.compilation.program, "pdm", -1);
    }
    // Carries the shared `con` and the pool into `getScoreVariables`.
    RSKCMPCON handle_{};
};

TEST_F(ScoringModelBinding, InputsBindByNameAndType) {
    struct Row {
        std::vector<std::string> statements;
        int rc;
        const char* message;
        // The string's length is the expected input count. In "01", the first input (NOSUCH) is
        // left unbound and the second (ASSET) is bound, even though a warning is logged.
        const char* bound;   // per input: 1 bound to its variable, 0 left without one
    } rows[] = {
        {{"score = asset * 2;"}, 0, "", "1"},
        {{"score = rating * 2;"}, 1, "ERROR: The risk variable RATING should be numeric for scoring model PDM.", ""},
        {{"length region $ 4;", "score = (region = 'EU');"}, 1,
         "ERROR: The risk variable REGION should be character for scoring model PDM.", ""},
        {{"length rating $ 8;", "score = asset + (rating = 'AAA');"}, 0, "", "11"},
        {{"score = nosuch + asset;"}, 0, "WARNING: Variable NOSUCH not found for scoring model PDM.", "01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statements.back());
        const cmp_function* function = model(row.statements);
        ASSERT_NE(function, nullptr) << log();
        // A writable array, because the record takes a non-const pointer. The length 3 matches
        // "PDM".
        char name[] = "PDM";
        RSKCPTYMODEL record{};
        record.model = name;
        record.model_length = 3;
        record.compiled = const_cast<cmp_function*>(function);
        RSKCPTYTYPE type{};
        type.model = &record;
        // Only log text written after this offset belongs to this row.
        const size_t before = log().size();
        EXPECT_EQ(getScoreVariables(&handle_, &type), row.rc);
        const std::string said = log().substr(before);
        if (*row.message != '\0') {
            EXPECT_NE(said.find(row.message), std::string::npos) << said;
        } else {
            // A row with no expected message must not mention a scoring model at all.
            EXPECT_EQ(said.find("scoring model"), std::string::npos) << said;
        }
        // A refused model has no bound inputs to check.
        if (row.rc != 0) continue;
        ASSERT_EQ(record.input_count, static_cast<int>(std::string(row.bound).size()));
        // Inputs in declaration order: a LENGTH statement declares its variable first.
        for (int i = 0; i < record.input_count; ++i) {
            cmp_fnc_input input{};
            // Gives the compiler's own name for input i, which is compared with the name of the
            // variable bound in the same slot.
            ASSERT_EQ(cmpfnin(function, i, &input), 0);
            if (row.bound[i] == '1') {
                ASSERT_NE(record.inputs[i], nullptr) << input.name;
                EXPECT_EQ(std::string(record.inputs[i]->name.name.text, record.inputs[i]->name.name.length), input.name);
            } else {
                EXPECT_EQ(record.inputs[i], nullptr) << input.name;
            }
        }
    }
}

}  // namespace

// The counterparty run: a counterparty data set scored by a compiled method in the base case and
// a market state, the blocks of the output member, reading a counterparty back, column binding,
// skipped types, output member names, and the UNITTEST self-tests.
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/memory/pool_memory.h"
#include "engine/compiler/dependencies.h"
#include "engine/compiler/program_phases.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/counterparty_run.h"
#include "engine/counterparty/counterparty_refs.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/counterparty/unittest.h"
#include "engine/files/instrument_file.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/tables/method_records.h"
#include "host/compiler.h"
#include "host/missing.h"
#include "tests/engine/pricing_fixture.h"

namespace {

constexpr int kNumber = 8, kClass = 11;

class CounterpartyRun : public PricingHarness {
protected:
    // Runs the book twice on `tier` (the program moves to machine code during the first run) and
    // opens the output member for reading.
    void run_twice_on(cmp_session* program, int tier, RSKCPTYDS* set) {
        ASSERT_EQ(cmpopt2(program, CMP_OPTION_TIER, tier), 0);
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
            free_cpty_table(con);
            ASSERT_EQ(close_cpty_ds(set), 0);
        }
        ASSERT_EQ(open_utilfile(set->output), 0);
    }
    void SetUp() override {
        PricingHarness::SetUp();
        pool_ = con->current_pool;
        const int num = engine_routine<EngineSlot::rskcddt>()(con, kNumber, "NUM", 3);
        const int chr = engine_routine<EngineSlot::rskcddt>()(con, kNumber, "CHAR", 4);
        const int input = engine_routine<EngineSlot::rskcdva>()(con, kClass, "VAR", 3);
        const int output = engine_routine<EngineSlot::rskcdva>()(con, kClass, "COMPUTED", 8);
        ASSERT_EQ(declare("RATING", num, input, 8), 0) << log();
        ASSERT_EQ(declare("OPENED", num, input, 8), 0) << log();
        ASSERT_EQ(declare("_PD_", num, output, 8), 0) << log();
        ASSERT_EQ(declare("_LGD_", num, output, 8), 0) << log();
        ASSERT_EQ(declare("CPTYTYPE", chr, input, 32), 0) << log();
        ASSERT_EQ(declare("CPTYID", chr, input, 8), 0) << log();   // shorter than an identifier may be

        c_ = new_cpty_con(pool_);
        ASSERT_NE(c_, nullptr);
        c_->types = new_hash_table(pool_, 4);
        c_->variables = new_hash_table(pool_, 8);
        c_->system_variables = new_hash_table(pool_, 4);
        c_->datasets = new_hash_table(pool_, 4);
        c_->sources = new_hash_table(pool_, 4);
        c_->input_sources = new_hash_table(pool_, 4);
        // Outputs _PD_ at 0 and _LGD_ at 8: a row of 16 bytes.
        add_variable("_PD_", RSKCPTYROLE_OUTPUT, 0, true);
        add_variable("_LGD_", RSKCPTYROLE_OUTPUT, 8, true);
        add_variable("CPTYTYPE", RSKCPTYROLE_INPUT, -1, true);
        add_variable("CPTYID", RSKCPTYROLE_INPUT, -1, true);
        add_variable("RATING", RSKCPTYROLE_INPUT, -1, false);
        add_variable("OPENED", RSKCPTYROLE_INPUT, -1, false);
        c_->statelength = 16;
        corp_ = add_type("CORP", "CSCORE", {"RATING"});
        con->cpty_container = c_;
        con->cpty_container_state = RSKCON_CONTAINER_LOADED;
    }
    void TearDown() override {
        if (c_ != nullptr) {
            close_cpty_run(con);
            con->cpty_container = nullptr;
            delete_cpty_con(pool_, c_);
        }
        PricingHarness::TearDown();
    }

    int declare(const char* name, int type, int role, int length) {
        RSKVARDEF request{};
        request.name = name;
        request.name_length = -1;
        request.kind = RSKVKIND_COUNTERPARTY;
        request.data_type = static_cast<uint32_t>(type);
        request.role = static_cast<uint32_t>(role);
        request.length = length;
        request.maturity = qor::missing();
        request.scale = qor::missing();
        request.environment = con->current_environment;
        return engine_routine<EngineSlot::rskvard>()(con, nullptr, &request);
    }
    void add_variable(const char* name, int32_t role, int32_t offset, bool system) {
        RSKCPTYVAR* v = new_cpty_var(pool_, name, nullptr, RSKCPTYVT_NUMERIC, role, offset, variable(name));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(hash_insert(c_->variables, create_hash_item(pool_, v->name, v)), HASH_INSERTED);
        if (system) {
            ASSERT_EQ(hash_insert(c_->system_variables, create_hash_item(pool_, v->name, v)), HASH_INSERTED);
        }
    }
    RSKCPTYTYPE* add_type(const char* name, const char* method, std::initializer_list<const char*> variables) {
        RSKCPTYTYPE* type = new_cpty_type(pool_, name, method, nullptr, nullptr, 4);
        for (const char* v : variables)
            hash_insert(type->variables, create_hash_item(pool_, hash_query(c_->variables, v)->key,
                                                          hash_query(c_->variables, v)->value));
        hash_insert(c_->types, create_hash_item(pool_, type->name, type));
        return type;
    }
    // The data set CD over DEFS.<member>, in the source BOOK and the input source BOOKFILE.
    RSKCPTYDS* add_dataset(const char* member, const std::vector<TestColumn>& columns,
                           const std::vector<std::vector<std::string>>& rows) {
        EXPECT_EQ(write_test_dataset("DEFS", member, columns, rows), 0);
        dataset* input = new_dataset(pool_, rsk_copy("DEFS    "), rsk_copy(member), DATASET_READ);
        utilfile* output = new_utilfile(pool_, "WORK    ", member, UTILFILE_WRITE);
        RSKCPTYDS* set = new_cpty_ds(pool_, "CD", input, output, 8);
        hash_insert(c_->datasets, create_hash_item(pool_, set->name, set));
        RSKCPTYSOURCE* source = new_cpty_source(pool_, "BOOK", 4);
        hash_insert(source->datasets, create_hash_item(pool_, set->name, set));
        hash_insert(c_->sources, create_hash_item(pool_, source->name, source));
        auto* in = static_cast<RSKCPTYINSRC*>(vmalcp_handler(pool_, sizeof(RSKCPTYINSRC), QOR_ALLOC_ZERO));
        in->name = rsk_copy("BOOKFILE");
        in->source = rsk_copy(source->name);
        in->datasets = source->datasets;
        hash_insert(c_->input_sources, create_hash_item(pool_, in->name, in));
        return set;
    }
    char* rsk_copy(const char* text) {
        auto* copy = static_cast<char*>(vmalcp_handler(pool_, std::strlen(text) + 1, QOR_ALLOC_ZERO));
        std::memcpy(copy, text, std::strlen(text));
        return copy;
    }

    // The run's storage for `states` states, the value buffer, and the program holding the type
    // CORP's method CSCORE with the given blocks; the base and state market vectors.
    // With `price` not empty, the type Call's pricing action too, on PAPC `papc`. A factor named
    // `unbuffered` gets no change bit: the states do not hold it.
    void prepare_run(int states, const std::vector<std::string>& main, const std::vector<std::string>& inst_init = {},
                     const std::vector<std::string>& price = {}, int papc = 0, const char* unbuffered = nullptr) {
        PricingRun& r = run_;
        con->papc = papc;
        for (const char* name : PricingRun::kFactors)
            if (unbuffered == nullptr || std::strcmp(name, unbuffered) != 0) variable(name)->dependencies.flags |= RSKDEP_PRICE_ARG;
        ASSERT_EQ(rskmem0(con), 0);
        run()->state_count = states;
        ASSERT_EQ(rskmem1(con), 0);
        ASSERT_EQ(rskmem2(con), 0);
        ASSERT_EQ(rskmem3(con), 0);
        // No program records yet: a project run's counterparty run comes before its pricing.
        ASSERT_EQ(create_cpty_buffer(con), 0) << log();
        ASSERT_EQ(rskicmp(0, 0, con, 1), 0) << log();
        ASSERT_EQ(rskmcmp_init(con), 0);
        for (const char* name : PricingRun::kFactors) {
            RSKVARIABLE* v = variable(name);
            v->value = v->run.state_address[0];
            ASSERT_EQ(r.declare_entry(name, v, RSKPDV_MARKET), 0);
        }
        for (const char* name : {"RATING", "_PD_", "_LGD_"}) {
            RSKSYMENTRY& e = entries_.emplace_back();
            e.name = const_cast<char*>(name);
            e.name_length = static_cast<int16_t>(std::strlen(name));
            e.variable = variable(name);
            e.type_code = 1;
            e.slot = -1;
            ASSERT_NE(rsklsym(&e, RSKSK_NUMBER, 8, 0, e.variable->value, con, 0), nullptr) << log();
        }
        std::memcpy(method_.name.buffer, "CSCORE", 6);
        method_.name.name = RSKNAMEREC{kRskObjectNameCapacity, 6, method_.name.buffer};
        method_.kind = RSKMKIND_SCORE;
        method_.compiled = 1;
        corp_->method_record = static_cast<RSKTYPEMETHOD*>(vmalcp_handler(pool_, sizeof(RSKTYPEMETHOD), QOR_ALLOC_ZERO));
        RSKACTION& action = corp_->method_record->action;
        corp_->method_record->method = &method_;
        action.kind = RSKACTION_METHOD_CALL;
        action.target = &method_;
        action.defined = 1;
        auto push = [&](int block, const std::vector<std::string>& statements) {
            ASSERT_EQ(rsksact(con, &action, block), 0);
            for (const std::string& s : statements) ASSERT_LE(rskpush(con->compile_handle, s.c_str(), 0, 2), 0) << log();
            ASSERT_LE(rskpush(con->compile_handle, "return;", 0, 2), 0);
        };
        // The cell the run's glue marks the running action in, as the generation phases make it.
        ASSERT_EQ(define_action_cell(con), 0);
        if (!inst_init.empty()) push(RSKBLK_INST_INIT, inst_init);
        push(RSKBLK_MAIN, main);
        if (!price.empty()) {
            std::memcpy(r.method.name.buffer, "LOAN", 4);
            r.method.name.name = RSKNAMEREC{kRskObjectNameCapacity, 4, r.method.name.buffer};
            r.method.kind = RSKMKIND_PRICE;
            r.call->price.kind = RSKACTION_METHOD_CALL;
            r.call->price.target = &r.method;
            ASSERT_EQ(r.push_block(RSKBLK_MAIN, price), 0) << log();
        }
        ASSERT_EQ(rskmcmp_final(con), 0) << log();
        ASSERT_EQ(rskgcmp(con), 0) << log();
        r.buffer.assign(rskmkt_buffer_bytes(con, std::max(states, 1)), 0);
        ASSERT_EQ(rskmkt_attach(con, r.buffer.data(), std::max(states, 1)), 0);
        run()->state_buffer.keep = 1;
    }

    // The two doubles of row `row` of the block of observation n in the output member.
    std::vector<double> stored_row(RSKCPTYDS* set, int n, int row) {
        const int64_t block = 2 * 16;
        double values[2] = {-1, -1};
        EXPECT_EQ(utility_read(set->output, values, 16, (n - 1) * block + row * 16), 0);
        return {values[0], values[1]};
    }
    static double at(const void* row, int offset) {
        double d;
        std::memcpy(&d, static_cast<const uint8_t*>(row) + offset, sizeof d);
        return d;
    }

    qor_pool* pool_ = nullptr;
    RSKCPTYCON* c_ = nullptr;
    RSKCPTYTYPE* corp_ = nullptr;
    RSKGENTRANS method_{};
    std::deque<RSKSYMENTRY> entries_;
};

const std::vector<TestColumn> kColumns = {{"CPTYTYPE", true, 8}, {"COUNTERPARTYID", true, 8}, {"rating", false, 8}};

TEST_F(CounterpartyRun, ScoresEachCounterpartyInTheBaseCaseAndEveryState) {
    // Three observations, the third repeating the identifier A in lower case.
    RSKCPTYDS* set = add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}, {"corp", "B", "0.05"}, {"Corp", "a", "0.07"}});
    prepare_run(1, {"_pd_ = rating + spot;"});
    run_.set_base({0.01, 0.03, 0.2, 0.0});
    ASSERT_EQ(run_.append_state(0, {0.02, 0.03, 0.2, 0.0}), 0);

    ASSERT_EQ(rskruncpty(con, "bookfile"), 0) << log();
    // Blocks of 2 rows of 16 bytes at (n - 1) x 2 x 16: _PD_ = rating + spot (base spot 0.01,
    // state spot 0.02), _LGD_ never set stays 0.0. The duplicate is written too.
    const double expected[3][2] = {{0.03, 0.04}, {0.06, 0.07}, {0.08, 0.09}};
    for (int n = 1; n <= 3; ++n)
        for (int row = 0; row < 2; ++row) {
            const std::vector<double> values = stored_row(set, n, row);
            EXPECT_NEAR(values[0], expected[n - 1][row], 1e-15) << n << " " << row;
            EXPECT_EQ(values[1], 0.0);
        }
    // The table keeps the first A; reading it back restores its inputs and both rows.
    ASSERT_EQ(c_->counterparties->item_count, 2u);
    RSKCPTY* a = read_cpty(c_, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->observation, 1);
    EXPECT_EQ(*static_cast<double*>(variable("RATING")->value), 0.02);
    EXPECT_NEAR(at(cpty_state_row(c_, 0), 0), 0.03, 1e-15);
    EXPECT_NEAR(at(cpty_state_row(c_, 1), 0), 0.04, 1e-15);
    EXPECT_EQ(cpty_state_row(c_, 2), nullptr);
    EXPECT_NEAR(*static_cast<double*>(variable("_PD_")->value), 0.03, 1e-15);   // the base case first
    // B between two reads of A: each read leaves its own rows and inputs.
    ASSERT_NE(read_cpty(c_, "B"), nullptr);
    EXPECT_NEAR(at(cpty_state_row(c_, 1), 0), 0.07, 1e-15);
    cpty_zero_vars(c_);
    ASSERT_NE(read_cpty(c_, "A"), nullptr);
    ASSERT_NE(read_cpty(c_, "A"), nullptr);
    EXPECT_NEAR(at(cpty_state_row(c_, 1), 0), 0.04, 1e-15);
    EXPECT_EQ(*static_cast<double*>(variable("RATING")->value), 0.02);
    EXPECT_EQ(read_cpty(c_, "Z"), nullptr);
    EXPECT_NE(log().find("598/7719"), std::string::npos) << log();
}

TEST_F(CounterpartyRun, ColumnsBindOnceUnderTheirVariablesNames) {
    RSKCPTYDS* set = add_dataset("CPTYIN", {{"CPTYTYPE", true, 8}, {"COUNTERPARTYID", true, 8}, {"rating", false, 8}, {"unknown", false, 8}},
                                 {{"Corp", "A", "0.02", "1"}});
    prepare_run(0, {"_pd_ = rating;"});
    ASSERT_EQ(open_cpty_input(con, set), 0) << log();
    ASSERT_NE(build_input_obs(con, set), nullptr) << log();
    ASSERT_NE(build_input_obs(con, set), nullptr) << log();
    // COUNTERPARTYID feeds CPTYID, keyed by the variable as the stored document keys it; a
    // column without variable is reported and left out; binding again counts no column twice.
    ASSERT_EQ(hash_query(set->columns, "COUNTERPARTYID"), nullptr);
    const auto* id = static_cast<const RSKCPTYVAR*>(hash_query(set->columns, "CPTYID")->value);
    EXPECT_STREQ(id->name, "CPTYID");
    EXPECT_STREQ(id->alias, "COUNTERPARTYID");
    EXPECT_EQ(set->variable_count, 3);
    EXPECT_EQ(hash_query(set->columns, "UNKNOWN"), nullptr);
    EXPECT_NE(log().find("598/7740"), std::string::npos);
}

TEST_F(CounterpartyRun, AMappedDataSetKeepsItsColumnsAndReadsTheLongIdColumn) {
    // The definition listed the columns (CPTYID standing for COUNTERPARTYID): they are not
    // matched again, and the identifier comes from the data set's COUNTERPARTYID.
    RSKCPTYDS* set = add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}});
    for (const char* name : {"CPTYTYPE", "CPTYID", "RATING"}) {
        const auto* v = static_cast<const RSKCPTYVAR*>(hash_query(c_->variables, name)->value);
        RSKCPTYVAR* column = new_cpty_var(pool_, v->name, nullptr, v->type, v->role, v->offset, v->variable);
        hash_insert(set->columns, create_hash_item(pool_, column->alias, column));
    }
    set->variable_count = 3;
    set->mapping_used = 1;
    prepare_run(0, {"_pd_ = rating;"});
    ASSERT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
    EXPECT_EQ(set->variable_count, 3);
    EXPECT_EQ(hash_query(set->columns, "COUNTERPARTYID"), nullptr);
    ASSERT_NE(read_cpty(c_, "A"), nullptr) << log();
    EXPECT_EQ(at(cpty_state_row(c_, 0), 0), 0.02);
}

TEST_F(CounterpartyRun, AColumnOfTheOtherStorageTypeIsRefused) {
    // rating held as text cannot fill a number.
    add_dataset("CPTYTXT", {{"CPTYTYPE", true, 8}, {"CPTYID", true, 8}, {"rating", true, 8}}, {{"Corp", "A", "x"}});
    prepare_run(0, {"_pd_ = rating;"});
    EXPECT_EQ(rskruncpty(con, "BOOKFILE"), 1);
    const std::string text = log();
    EXPECT_NE(text.find("598/7723 ERROR: Column RATING of the counterparty data set"), std::string::npos) << text;
    EXPECT_NE(text.find("598/7705"), std::string::npos);
}

TEST_F(CounterpartyRun, ATypeWithoutCompiledMethodKeepsTheBlocksInPlace) {
    add_type("BARE", nullptr, {});
    RSKCPTYDS* set = add_dataset("CPTYMIX", kColumns, {{"Bare", "X", "0.5"}, {"Corp", "B", "0.05"}, {"Bare", "Y", "0.5"}});
    prepare_run(1, {"_pd_ = rating;"});
    ASSERT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
    // The skipped counterparties leave zero blocks; B's block is the second one.
    EXPECT_EQ(stored_row(set, 1, 0)[0], 0.0);
    EXPECT_EQ(stored_row(set, 2, 0)[0], 0.05);
    EXPECT_EQ(set->output->size, 3 * 2 * 16);
    EXPECT_EQ(read_cpty(c_, "X"), nullptr);
    EXPECT_NE(read_cpty(c_, "B"), nullptr);
    EXPECT_NE(log().find("598/7741"), std::string::npos);
}

TEST_F(CounterpartyRun, AFailingInstInitEndsTheRun) {
    add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}});
    prepare_run(0, {"_pd_ = rating;"}, {"array t[2];", "t[3] = 1;"});
    EXPECT_EQ(rskruncpty(con, "BOOKFILE"), 1);
    const std::string text = log();
    for (const char* id : {"598/7712", "598/7707", "598/7705"}) EXPECT_NE(text.find(id), std::string::npos) << id << text;
    EXPECT_EQ(c_->counterparties->item_count, 0u);
}

TEST_F(CounterpartyRun, InstInitRunsAloneBeforeEachCounterpartysStates) {
    add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}, {"Corp", "B", "0.05"}});
    prepare_run(1, {"put 'MAINRUN';"}, {"put 'INITRUN';"});
    run_.set_base({0.01, 0.03, 0.2, 0.0});
    ASSERT_EQ(run_.append_state(0, {0.02, 0.03, 0.2, 0.0}), 0);
    ASSERT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
    // Each counterparty: INST_INIT once without MAIN, then MAIN in the base case and the state.
    const std::string text = log();
    std::string runs;
    for (size_t at = text.find("RUN"); at != std::string::npos; at = text.find("RUN", at + 1))
        if (at >= 4) runs += text.compare(at - 4, 4, "INIT") == 0 ? "I" : text.compare(at - 4, 4, "MAIN") == 0 ? "M" : "";
    EXPECT_EQ(runs, "IMMIMM") << text;
}

TEST_F(CounterpartyRun, AMethodFailingInAStateEndsTheRun) {
    // The base case (spot 0.01) scores; state 1 (spot 0.02) subscripts past the array.
    add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}});
    // The method marks itself as the run's glue does (action 1), so the error hook names it only
    // when it reads the mark from the instance running the state.
    prepare_run(1, {"_rskact_ = 1;", "array t[2] t1 t2;", "if spot > 0.015 then t[3] = 1;", "_pd_ = rating;"});
    RSKACTION& action = corp_->method_record->action;
    std::memcpy(action.name.buffer, "CSCORE", 6);
    action.name.name = RSKNAMEREC{kRskObjectNameCapacity, 6, action.name.buffer};
    run_.set_base({0.01, 0.03, 0.2, 0.0});
    ASSERT_EQ(run_.append_state(0, {0.02, 0.03, 0.2, 0.0}), 0);
    EXPECT_EQ(rskruncpty(con, "BOOKFILE"), 1);
    const std::string text = log();
    for (const char* id : {"598/7708", "598/7705"}) EXPECT_NE(text.find(id), std::string::npos) << id << text;
    EXPECT_NE(text.find("method CSCORE: 672/4007"), std::string::npos) << text;
    EXPECT_EQ(c_->counterparties->item_count, 0u);
}

// The same scoring on the interpreter and as machine code, whose loop over the states is its own:
// the rows of the member bit for bit, with a state whose exp overflows (the machine code hands it
// to the interpreter, which makes the missing value, and goes on with the next state).
TEST_F(CounterpartyRun, TheMachineCodesLoopOverTheStatesGivesTheInterpretersRows) {
    RSKCPTYDS* set = add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}, {"Corp", "B", "0.05"}, {"Corp", "C", "0.5"}});
    prepare_run(4, {"_pd_ = rating * exp(-rate * 2) + spot / 100;", "_lgd_ = exp(spot * rating * 1000);"});
    run_.set_base({0.01, 0.03, 0.2, 0.0});
    const PricingState states[] = {{0.02, 0.03, 0.2, 0.0}, {3.0, 0.04, 0.2, 0.0}, {0.5, 0.05, 0.2, 0.0}, {1.0, 0.0, 0.2, 0.0}};
    for (int k = 0; k < 4; ++k) ASSERT_EQ(run_.append_state(k, states[k]), 0);
    cmp_session* program = con->compile_handle->compilation.program;
    std::vector<std::vector<double>> rows[2];
    for (int tier : {CMP_TIER_VM, CMP_TIER_NATIVE}) {
        ASSERT_NO_FATAL_FAILURE(run_twice_on(program, tier, set));
        auto& kept = rows[tier == CMP_TIER_NATIVE];
        for (int n = 1; n <= 3; ++n)
            for (int row = 0; row <= 4; ++row) {
                double values[2];
                ASSERT_EQ(utility_read(set->output, values, 16, (n - 1) * 5 * 16 + row * 16), 0);
                kept.push_back({values[0], values[1]});
            }
        ASSERT_EQ(close_utilfile(set->output), 0);
        EXPECT_EQ(cmptier(cmpinsb(program, 0)), tier);
    }
    ASSERT_EQ(rows[0].size(), rows[1].size());
    for (size_t k = 0; k < rows[0].size(); ++k)
        EXPECT_EQ(std::memcmp(rows[0][k].data(), rows[1][k].data(), 16), 0) << k;
    // Counterparty C in state 2 (spot 3): _LGD_ = exp(1500) overflows to the missing value;
    // in state 1 (spot 0.02): _PD_ = 0.5 exp(-0.06) + 0.0002.
    EXPECT_TRUE(qor::is_missing(rows[1][2 * 5 + 2][1]));
    EXPECT_EQ(rows[1][2 * 5 + 1][0], 0.5 * std::exp(-0.06) + 0.02 / 100);
}

// A scoring method writes its outputs into the one value vector its loop over the states clears
// and copies, so that on machine code the loop runs several states at once where the processor
// has the lanes; the rows are the interpreter's, bit for bit, over enough states to fill groups.
TEST_F(CounterpartyRun, ItsLoopOverTheStatesRunsInLanesWithTheInterpretersRows) {
    constexpr int kStates = 21;
    RSKCPTYDS* set = add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}, {"Corp", "B", "0.05"}, {"Corp", "C", "0.5"}});
    prepare_run(kStates, {"_pd_ = rating * exp(-rate * 2) + spot / 100 * (1 + sigma);",
                          "_lgd_ = 0.45 + 0.1 * rating - 0.05 * sigma * sigma;"});
    run_.set_base({1.0, 0.03, 0.2, 1.0});
    for (int k = 0; k < kStates; ++k)
        ASSERT_EQ(run_.append_state(k, {1.0 + 0.01 * k, 0.03 + 0.001 * k, 0.2 + 0.01 * (k % 5), 1.0}), 0);
    cmp_session* program = con->compile_handle->compilation.program;
    std::vector<double> rows[2];
    for (int tier : {CMP_TIER_VM, CMP_TIER_NATIVE}) {
        ASSERT_NO_FATAL_FAILURE(run_twice_on(program, tier, set));
        std::vector<double>& kept = rows[tier == CMP_TIER_NATIVE];
        kept.resize(3 * (kStates + 1) * 2);
        ASSERT_EQ(utility_read(set->output, kept.data(), static_cast<int64_t>(kept.size() * 8), 0), 0);
        ASSERT_EQ(close_utilfile(set->output), 0);
    }
    EXPECT_EQ(std::memcmp(rows[0].data(), rows[1].data(), rows[0].size() * 8), 0);
    // B (rating 0.05) in state 3, row 4 of its block.
    const double spot = 1.0 + 0.01 * 3, rate = 0.03 + 0.001 * 3, sigma = 0.2 + 0.01 * 3;
    EXPECT_NEAR(rows[1][(kStates + 1 + 4) * 2], 0.05 * std::exp(-rate * 2) + spot / 100 * (1 + sigma), 1e-15);
    EXPECT_NEAR(rows[1][(kStates + 1 + 4) * 2 + 1], 0.45 + 0.1 * 0.05 - 0.05 * sigma * sigma, 1e-15);
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no lanes on this processor";
    // The loop the run makes over the buffered states, with MAIN on as the run has it, asked how
    // many states it runs at once.
    cmp_instance* instance = con->run_block->compile.programs[0].instance;
    ASSERT_EQ(cmptier(instance), CMP_TIER_NATIVE);
    std::vector<double> scratch(2 * kStates);
    const cmp_state_loop loop{con->compile_handle->market_base_slot, kStates, run()->state_buffer.states,
                              run()->state_size, c_->value_vector, scratch.data(), 16, 1.0, 0};
    rskmact(con, &corp_->method_record->action, RSKBLK_MAIN, 1, 0);
    EXPECT_GT(cmpflanes(instance, &loop), 1);
    rskmact(con, &corp_->method_record->action, RSKBLK_MAIN, 0, 0);
}

TEST_F(CounterpartyRun, EveryFailedAllocationEndsCleanly) {
    add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}, {"Corp", "B", "0.05"}, {"Corp", "A", "0.07"}});
    prepare_run(1, {"_pd_ = rating + spot;"});
    constexpr long kFar = 1L << 40;
    qor_pool_fail_nth(kFar);
    ASSERT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
    const long used = kFar - qor_pool_fail_nth(0);
    free_cpty_table(con);
    ASSERT_GT(used, 5);
    for (long n = 1; n <= used; ++n) {
        SCOPED_TRACE(n);
        qor_pool_fail_nth(n);
        const int rc = rskruncpty(con, "BOOKFILE");
        qor_pool_fail_nth(0);
        // Either the run says it failed, or it did all of its work.
        if (rc == 0) {
            ASSERT_NE(c_->counterparties, nullptr);
            EXPECT_EQ(c_->counterparties->item_count, 2u);
        }
        free_cpty_table(con);
    }
    ASSERT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
    EXPECT_NE(read_cpty(c_, "B"), nullptr);
}

TEST_F(CounterpartyRun, EmptyDataSetAndUnknownInputSource) {
    RSKCPTYDS* set = add_dataset("CPTYNONE", kColumns, {});
    prepare_run(1, {"_pd_ = rating;"});
    EXPECT_EQ(rskruncpty(con, "ELSEWHERE"), 0);
    EXPECT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
    EXPECT_EQ(set->output->size, 0);
    EXPECT_EQ(c_->counterparties->item_count, 0u);
}

TEST_F(CounterpartyRun, ClearingMakesNumbersMissingAndTextEmpty) {
    prepare_run(0, {"_pd_ = rating;"});
    *static_cast<double*>(variable("OPENED")->value) = 0.0;   // a date: 0.0 would be 1 January 1960
    std::memcpy(variable("CPTYID")->value, "ABCDEFGH", 8);
    cpty_zero_vars(c_);
    EXPECT_TRUE(qor::is_missing(*static_cast<double*>(variable("OPENED")->value)));
    EXPECT_TRUE(qor::is_missing(*static_cast<double*>(variable("_PD_")->value)));
    EXPECT_EQ(std::string(static_cast<char*>(variable("CPTYID")->value), 8), std::string(8, '\0'));
}

TEST_F(CounterpartyRun, ReferencesAreUsedThroughTheirFirstUsedKey) {
    // Reference variables outside the environment's tables, linked into the run's reference list
    // for this test: R1 keyed by RATING; R2 by an unused key then RATING; R3 by a used key that
    // is no counterparty reference key, then RATING (only the first used key decides).
    RSKVARIABLE* rating = variable("RATING");
    RSKVARIABLE* opened = variable("OPENED");
    rating->run_used = 1;
    RSKVARIABLE other{};
    other.run_used = 1;
    RSKVARIABLE refs[3]{};
    const char* names[3] = {"R1", "R2", "R3"};
    RSKVARLINK links[3]{};
    refs[0].reference1 = rating;
    refs[1].reference1 = opened;
    refs[1].reference2 = rating;
    refs[2].reference1 = &other;
    refs[2].reference2 = rating;
    for (int i = 0; i < 3; ++i) {
        refs[i].name.name = RSKNAMEREC{2, 2, const_cast<char*>(names[i])};
        links[i].variable = &refs[i];
        links[i].next = i < 2 ? &links[i + 1] : nullptr;
    }
    ASSERT_EQ(add_cpty_ref(con, &refs[0], nullptr, rating), 0) << log();
    ASSERT_EQ(add_cpty_ref(con, &refs[0], nullptr, rating), 0);   // seen again: one record
    EXPECT_EQ(c_->reference_variables->item_count, 1u);
    EXPECT_EQ(c_->reference_keys->item_count, 1u);
    EXPECT_EQ(add_cpty_ref(con, nullptr, nullptr, rating), 1);

    RSKRTLIST& list = con->runtime_tables->reference_list;
    RSKVARLINK* saved = list.head;
    list.head = &links[0];
    EXPECT_EQ(resolve_cpty_ref_vars(con), 0);
    list.head = saved;
    EXPECT_EQ(refs[0].run_used, 1);
    EXPECT_EQ(refs[1].run_used, 1);
    EXPECT_EQ(refs[2].run_used, 0);
    EXPECT_NE(refs[1].use_mask, 0);

    // The compiler's registration of `reference.field` in a scoring method: a reference keyed
    // (second key) by a counterparty input registers; one keyed by a computed output is refused;
    // a variable that is no reference, or whose keys are not counterparty variables, is left to
    // the other notations.
    RSKVARIABLE keyed{}, computed{}, plain{}, outside{};
    for (RSKVARIABLE* v : {&keyed, &computed, &outside}) v->kind = RSKVKIND_REFERENCE;
    keyed.name.name = RSKNAMEREC{2, 2, const_cast<char*>("RK")};
    keyed.reference1 = &other;
    keyed.reference2 = rating;
    computed.name.name = RSKNAMEREC{2, 2, const_cast<char*>("RC")};
    computed.reference1 = variable("_PD_");
    plain.kind = RSKVKIND_INSTRUMENT;
    plain.reference1 = rating;
    outside.reference1 = &other;
    EXPECT_EQ(register_cpty_reference(con, &keyed, opened), 1) << log();
    EXPECT_EQ(static_cast<RSKCPTYREF*>(hash_query(c_->reference_variables, "RK")->value)->field, opened);
    EXPECT_EQ(register_cpty_reference(con, &computed, nullptr), -1);
    EXPECT_EQ(hash_query(c_->reference_variables, "RC"), nullptr);
    EXPECT_EQ(register_cpty_reference(con, &plain, nullptr), 0);
    EXPECT_EQ(register_cpty_reference(con, &outside, nullptr), 0);

    // A method may read a counterparty input through a reference, never a computed output.
    EXPECT_EQ(get_cpty_var_ref(c_, "rating", 6), hash_query(c_->variables, "RATING")->value);
    EXPECT_EQ(get_cpty_var_ref(c_, "_pd_", 4), nullptr);
    EXPECT_NE(log().find("is used as a reference variable, but is a computed type"), std::string::npos) << log();

    // Loading needs a current counterparty; a reference without a table of entries cannot be
    // resolved, and says so.
    EXPECT_EQ(load_cpty_ref_vars(con), 0);
    RSKCPTY current{};
    c_->current = &current;
    EXPECT_EQ(load_cpty_ref_vars(con), 1);
    c_->current = nullptr;
    EXPECT_NE(log().find("598/1727"), std::string::npos) << log();
}

TEST_F(CounterpartyRun, AReferenceKeyIsMadeFromItsKeyVariables) {
    // The reference's table: FIN, 2 and FIN:2 are entries, each naming a risk factor.
    RSKSYMTAB table{};
    RSKFREELISTS symbols{};
    ASSERT_EQ(rsktbla(con, &table, 251, nullptr, pool_, &symbols, 0), 0);
    RSKVARIABLE fin{}, two{}, both{};
    const struct {
        const char* key;
        RSKVARIABLE* factor;
    } entries[] = {{"FIN", &fin}, {"2", &two}, {"FIN:2", &both}};
    for (const auto& e : entries) {
        RSKNAMEREC name{static_cast<uint16_t>(std::strlen(e.key)), static_cast<uint16_t>(std::strlen(e.key)),
                        const_cast<char*>(e.key)};
        ASSERT_EQ(rsksymd(con, &table, &name, e.factor), RSKSYM_ADDED);
    }
    // A text key with trailing blanks (compared upper-cased) and a number key.
    char sector_text[8];
    std::memcpy(sector_text, "fin     ", 8);
    double grade_value = 2.0;
    RSKVARIABLE sector{}, grade{}, reference{};
    sector.value_class = 2;
    sector.length = 8;
    sector.value = sector_text;
    grade.value_class = 1;
    grade.value = &grade_value;
    reference.kind = RSKVKIND_REFERENCE;
    reference.name.name = RSKNAMEREC{4, 4, const_cast<char*>("CREF")};
    reference.value = &table;
    const struct {
        RSKVARIABLE* first;
        RSKVARIABLE* second;
        double grade;
        int expected;
    } cases[] = {
        {&sector, nullptr, 2.0, 0},   // "FIN"
        {&grade, nullptr, 2.0, 0},    // "2": a whole number without decimals
        {&sector, &grade, 2.0, 0},    // "FIN:2"
        {&grade, nullptr, 2.5, 1},    // "2.5": no entry (598/1728, the first of the run)
        {&sector, &grade, 2.5, 1},    // "FIN:2.5": counted, not reported again
        {nullptr, nullptr, 2.0, 1},   // no key variable (598/1724)
    };
    for (const auto& k : cases) {
        grade_value = k.grade;
        reference.reference1 = k.first;
        reference.reference2 = k.second;
        EXPECT_EQ(get_reference(con, &reference, 0), k.expected) << log();
    }
    const std::string text = log();
    EXPECT_NE(text.find("598/1728"), std::string::npos) << text;
    EXPECT_NE(text.find("\"2.5\""), std::string::npos) << text;
    EXPECT_EQ(text.find("FIN:2.5"), std::string::npos) << text;
    EXPECT_NE(text.find("598/1724"), std::string::npos) << text;
    // A table without entries cannot resolve anything (598/1727).
    RSKSYMTAB empty{};
    reference.value = &empty;
    reference.reference1 = &sector;
    EXPECT_EQ(get_reference(con, &reference, 0), 1);
    EXPECT_NE(log().find("598/1727"), std::string::npos);
    rsktblf(con, &table);
}

TEST_F(CounterpartyRun, EachStateIsPricedAgainstItsOwnCounterpartyRow) {
    // _PD_ = rating + spot for A (rating 0.02); the loan reads only _PD_:
    // value = 1000 x (1 - _PD_ x 0.5). Base spot 0.01: 1000 x (1 - 0.03 x 0.5) = 985.
    // States: spot 0.02 -> _PD_ 0.04 -> 980; spot 0.01 (as the base) -> 985, the base value
    // taken over; spot 0.05 -> _PD_ 0.07 -> 965. The loan reads no risk factor: only the
    // counterparty's rows make the first and third states differ from the base case.
    const double expected[3] = {980, 985, 965};
    const double spots[3] = {0.02, 0.01, 0.05};
    std::vector<std::vector<uint8_t>> outcomes;
    for (int papc : {0, 3}) {
        SCOPED_TRACE(papc);
        if (!outcomes.empty()) {
            close_cpty_run(con);
            restart_run();
            entries_.clear();
        }
        add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}});
        prepare_run(3, {"_pd_ = rating + spot;"}, {}, {"_value_ = 1000 * (1 - _pd_ * 0.5);"}, papc);
        run_.set_base({0.01, 0.03, 0.2, 0.0});
        for (int s = 0; s < 3; ++s) ASSERT_EQ(run_.append_state(s, {spots[s], 0.03, 0.2, 0.0}), 0) << log();
        run_.assign_blocks();
        ASSERT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
        c_->current = read_cpty(c_, "A");
        ASSERT_NE(c_->current, nullptr) << log();
        run_.need({});
        run_.result(5, 0, 3);
        ASSERT_EQ(run_.price(100, 1), 0) << log();
        EXPECT_NEAR(pricing().base_value[0], 985, 1e-9);
        for (int s = 0; s < 3; ++s) EXPECT_NEAR(run_.value(s), expected[s], 1e-9) << s;
        EXPECT_EQ(pricing().status[1], RSKST_BASE);
        // After the states the counterparty's variables hold the base case again.
        EXPECT_NEAR(*static_cast<double*>(variable("_PD_")->value), 0.03, 1e-15);
        outcomes.push_back(run_.rows());
    }
    EXPECT_TRUE(outcomes[1] == outcomes[0]);
}

TEST_F(CounterpartyRun, ACopiedStateRunLeavesTheBaseStateInTheCurrentVector) {
    // "other" lies outside the buffered states, so the methods run on states copied into the
    // current vector. A second entry's counterparty run comes after a position was priced: the
    // next base pricing must see the base spot 0.01, not the last state's 0.05.
    // Base: _PD_ = 0.02 + 0.01 = 0.03, value 1000 x (1 - 0.03 x 0.5) + 100 x 0.01 = 986.
    // States: spot 0.02 -> 1000 x (1 - 0.04 x 0.5) + 2 = 982; spot 0.05 -> 965 + 5 = 970.
    add_dataset("CPTYIN", kColumns, {{"Corp", "A", "0.02"}});
    prepare_run(2, {"_pd_ = rating + spot;"}, {}, {"_value_ = 1000 * (1 - _pd_ * 0.5) + 100 * spot;"}, 0, "other");
    ASSERT_FALSE(states_hold_what_pricing_reads(con));
    run_.set_base({0.01, 0.03, 0.2, 0.0});
    ASSERT_EQ(run_.append_state(0, {0.02, 0.03, 0.2, 0.0}), 0) << log();
    ASSERT_EQ(run_.append_state(1, {0.05, 0.03, 0.2, 0.0}), 0) << log();
    run_.assign_blocks();
    const size_t vector_bytes = static_cast<size_t>(run()->vector_size);
    std::memcpy(run()->market_vectors[0], run()->market_vectors[1], vector_bytes);
    run_.need({"spot"});
    run_.result(5, 0, 2);
    for (int entry = 1; entry <= 2; ++entry) {
        SCOPED_TRACE(entry);
        ASSERT_EQ(rskruncpty(con, "BOOKFILE"), 0) << log();
        EXPECT_EQ(std::memcmp(run()->market_vectors[0], run()->market_vectors[1], vector_bytes), 0);
        c_->current = read_cpty(c_, "A");
        ASSERT_NE(c_->current, nullptr) << log();
        ASSERT_EQ(run_.price(100, 1), 0) << log();
        EXPECT_NEAR(pricing().base_value[0], 986, 1e-9);
        EXPECT_NEAR(run_.value(0), 982, 1e-9);
        EXPECT_NEAR(run_.value(1), 970, 1e-9);
    }
}

TEST(CounterpartyOutputMember, PartNumbersAreSeparatedAndTheNameFits) {
    struct Case {
        const char* member;
        int first, second;
        const char* name;
    } cases[] = {
        {"CPTY", 1, 12, "CPTY_1_12"},
        {"CPTY", 11, 2, "CPTY_11_2"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 3, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01_3_4"},
    };
    for (const Case& c : cases) {
        char name[33];
        ASSERT_EQ(cpty_output_member(c.member, c.first, c.second, name), 0);
        EXPECT_STREQ(name, c.name);
    }
    char name[33];
    EXPECT_EQ(cpty_output_member("", 1, 1, name), 1);
}

}  // namespace

// The position loop with mitigation: Call positions priced through the pricing stand-in are
// stored, a collateral method compiled into the same program pairs an exposure with its
// collateral over the base case and every state, and the cell receives the mitigated exposure.
// Expected numbers come from the Black-Scholes closed form and the method's formula by hand.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/compiler/dependencies.h"
#include "engine/counterparty/container_texts.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/mitigation_run.h"
#include "engine/files/instrument_file.h"
#include "engine/model/names/name_records.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/positions/instrument_files.h"
#include "engine/run/project_run.h"
#include "engine/tables/output_records.h"
#include "tests/engine/dataset_writer.h"
#include "tests/engine/pricing_fixture.h"

namespace {

const PricingState kBase{100, 0.03, 0.2, 1.0};

struct Position {
    const char* id;
    double strike, maturity, holding, collateral;
};

class MitigationLoopTest : public PricingHarness {
protected:
    void SetUp() override {
        PricingHarness::SetUp();
        RSKINSTTYPE* call = run_.call;
        for (const char* name : {"Holding", "Collateral"})
            ASSERT_EQ(engine_routine<EngineSlot::rskclsv>()(con, call, name, -1), 0) << log();
        ASSERT_EQ(engine_routine<EngineSlot::rskclsi>()(con, call), 0) << log();
        const RSKSYSVARS* sv = con->system_variables;
        for (RSKVARIABLE* v : {sv->inst_type, sv->inst_id, sv->inst_source, sv->inst_number, sv->inst_total, sv->currency,
                               sv->counterparty_id, sv->netting_set_id, sv->al_type, sv->holding, sv->short_position,
                               sv->collateral, sv->al_position}) {
            if (v == nullptr || v->value != nullptr) continue;
            storage_.push_back(std::make_unique<std::vector<uint8_t>>(std::max<size_t>(64, v->length + 16u), 0));
            v->value = storage_.back()->data();
            given_.push_back(v);
        }
        RSKNAMEREC key = name_of("book");
        path_ = (dir_ / "files").string();
        RSKNAMEREC path = name_of(path_.c_str());
        ASSERT_EQ(engine_routine<EngineSlot::rsktdfd>()(con, &definition_, &key, nullptr, &path, nullptr), 0) << log();
        rskrun_default_parms(&parms_);
        container_setup();
    }
    void TearDown() override {
        if (con != nullptr) {
            close_mit_run(con);
            rsktrac(con, &entry_.file);
            if (type_ != nullptr) type_->run_method = nullptr;
        }
        for (RSKVARIABLE* v : given_) v->value = nullptr;
        PricingHarness::TearDown();
    }

    // ---- the mitigation model: system variables, HAIRCUT, type COLLAT, pairs of source BOOK ----
    void insert(hash_table* table, const char* name, void* value) {
        ASSERT_EQ(hash_insert(table, create_hash_item(pool_, name, value)), HASH_INSERTED);
    }
    RSKMITVAR* add_variable(const char* name, bool text, bool computed, bool system, int32_t offset = -1) {
        const char* type_word = text ? "CHAR" : "NUM";
        const char* role_word = computed ? "COMPUTED" : "VAR";
        RSKVARDEF request{};
        request.name = name;
        request.name_length = -1;
        request.kind = RSKVKIND_MITIGATION;
        request.data_type = static_cast<uint32_t>(
            engine_routine<EngineSlot::rskcddt>()(con, 9, type_word, static_cast<int>(std::strlen(type_word))));
        request.length = 8;
        request.role = static_cast<uint32_t>(
            engine_routine<EngineSlot::rskcdva>()(con, 12, role_word, static_cast<int>(std::strlen(role_word))));
        request.maturity = qor::missing();
        request.scale = qor::missing();
        request.environment = con->current_environment;
        RSKVARIABLE* v = nullptr;
        EXPECT_EQ(engine_routine<EngineSlot::rskvard>()(con, &v, &request), 0) << log();
        RSKMITVAR* entry = new_mit_var(pool_, name, nullptr, text ? RSKCPTYVT_CHAR : RSKCPTYVT_NUMERIC,
                                       computed ? RSKCPTYROLE_OUTPUT : RSKCPTYROLE_INPUT, offset, v);
        EXPECT_NE(entry, nullptr);
        insert(container_->variables, entry->name, entry);
        if (system) insert(container_->system_variables, entry->name, entry);
        return entry;
    }
    void container_setup() {
        pool_ = con->current_pool;
        container_ = new_mit_con(pool_);
        ASSERT_NE(container_, nullptr);
        container_->variables = new_hash_table(pool_, 20);
        container_->system_variables = new_hash_table(pool_, 7);
        container_->types = new_hash_table(pool_, 4);
        container_->datasets = new_hash_table(pool_, 4);
        container_->input_sources = new_hash_table(pool_, 4);
        con->mit_container = container_;
        con->mit_container_state = RSKCON_CONTAINER_LOADED;
        for (const char* name : {"EXPOSUREID", "MITIGANTID", "MITIGATIONTYPE"}) add_variable(name, true, false, true);
        int32_t offset = 0;
        for (const char* name : {"_EXPOSURE_", "_ADJEXPOSURE_", "_MITIGANT_VAL_", "_MITIGANT_ADJVAL_"}) {
            add_variable(name, false, true, true, offset);
            offset += 8;
        }
        RSKMITVAR* haircut = add_variable("HAIRCUT", false, false, false);
        type_ = new_mit_type(pool_, "COLLAT", "COLLAT", nullptr, 4);
        ASSERT_NE(type_, nullptr);
        insert(type_->variables, haircut->name, haircut);
        insert(container_->types, type_->name, type_);
    }
    // The pairs data set, recorded as the input source of the instrument file BOOK.
    void pairs(const std::vector<std::vector<std::string>>& rows) {
        ASSERT_EQ(write_test_dataset("DEFS", "PAIRS",
                                     {{"EXPOSUREID", true, 8}, {"MITIGANTID", true, 8}, {"MITIGATIONTYPE", true, 8},
                                      {"haircut", false, 8}},
                                     rows),
                  0);
        dataset* input = new_dataset(pool_, rsk_text_copy(pool_, "DEFS"), rsk_text_copy(pool_, "PAIRS"), DATASET_READ);
        RSKMITDS* set = new_mit_ds(pool_, "MD", input, 4);
        ASSERT_NE(set, nullptr);
        insert(container_->datasets, set->name, set);
        hash_table* sets = new_hash_table(pool_, 4);
        insert(sets, set->name, set);
        source_ = RSKCPTYINSRC{const_cast<char*>("BOOK"), const_cast<char*>("BOOK"), sets};
        insert(container_->input_sources, "BOOK", &source_);
    }

    // ---- the run: storage with the exposure column, one program of pricing and mitigation ----
    static void put(RSKVARIABLE* v, double x) { std::memcpy(v->value, &x, sizeof x); }
    void write(const std::vector<Position>& positions) {
        RSKTRANFILE out{};
        ASSERT_EQ(rsktrao(con, &out, definition_, 'O'), 0) << log();
        const RSKSYSVARS* sv = con->system_variables;
        for (const Position& p : positions) {
            rsktrai(con, run_.call);
            put(variable("strike"), p.strike);
            put(variable("maturity"), p.maturity);
            put(sv->holding, p.holding);
            put(sv->collateral, p.collateral);
            std::memset(sv->inst_id->value, ' ', sv->inst_id->length);
            std::memcpy(sv->inst_id->value, p.id, std::strlen(p.id));
            ASSERT_EQ(rsktraw(con, &out, 0, run_.call), 0) << log();
        }
        ASSERT_EQ(rsktriw(con, &out), 0) << log();
        rsktrac(con, &out);
    }
    void compile(const std::vector<std::string>& mitigation) {
        ASSERT_EQ(rskicmp(0, 0, con, 1), 0) << log();
        ASSERT_EQ(rskmcmp_init(con), 0);
        for (const char* name : PricingRun::kFactors) {
            RSKVARIABLE* v = variable(name);
            v->value = v->run.state_address[0];
            ASSERT_EQ(run_.declare_entry(name, v, RSKPDV_MARKET), 0);
        }
        for (const char* name : PricingRun::kInstrumentVariables) {
            RSKVARIABLE* v = variable(name);
            v->value = v->run.record_address;
            ASSERT_EQ(run_.declare_entry(name, v, RSKPDV_VALUE), 0);
        }
        std::memcpy(run_.method.name.buffer, "BS", 2);
        run_.method.name.name = RSKNAMEREC{kRskObjectNameCapacity, 2, run_.method.name.buffer};
        run_.method.kind = RSKMKIND_PRICE;
        run_.call->price.kind = RSKACTION_METHOD_CALL;
        run_.call->price.target = &run_.method;
        ASSERT_EQ(run_.push_block(RSKBLK_MAIN, black_scholes_main()), 0) << log();
        // The mitigation method, its variables bound to the buffers by the declaration hook.
        con->compile_handle->declare_hook = 1;
        std::memcpy(method_.name.buffer, "COLLAT", 6);
        method_.name.name = RSKNAMEREC{kRskObjectNameCapacity, 6, method_.name.buffer};
        method_.kind = RSKMKIND_MITIGATION;
        method_.compiled = 1;
        record_ = RSKTYPEMETHOD{};
        record_.name = method_.name;
        record_.name.name.text = record_.name.buffer;
        record_.kind = 12;
        record_.method = &method_;
        record_.action.kind = RSKACTION_METHOD_CALL;
        record_.action.target = &method_;
        record_.action.defined = 1;
        type_->run_method = &record_;
        ASSERT_EQ(rsksact(con, &record_.action, RSKBLK_MAIN), 0) << log();
        for (const std::string& s : mitigation) ASSERT_LE(rskpush(con->compile_handle, s.c_str(), 0, 2), 0) << s << log();
        ASSERT_LE(rskpush(con->compile_handle, "return;", 0, 2), 0);
        ASSERT_EQ(rskmcmp_final(con), 0) << log();
        ASSERT_EQ(rskgcmp(con), 0) << log();
    }
    // A run of `states` states (state s moves the spot to 91 + 2 s) over the positions.
    void start(int states, const std::vector<Position>& book, const std::vector<std::string>& method, int papc = 0) {
        con->papc = papc;
        for (const char* name : PricingRun::kFactors) variable(name)->dependencies.flags |= RSKDEP_PRICE_ARG;
        ASSERT_EQ(rskmem0(con), 0);
        run()->state_count = states;
        run()->second_value = 1;
        ASSERT_EQ(rskmem1(con), 0);
        ASSERT_EQ(rskmem2(con), 0);
        ASSERT_EQ(rskmem3(con), 0);
        ASSERT_EQ(rskex_alloc(con), 0) << log();
        ASSERT_EQ(create_mit_buffer(con, states, run()->row_doubles * 8), 0) << log();
        container_->resolved = 1;
        compile(method);
        run_.buffer.assign(rskmkt_buffer_bytes(con, std::max(states, 1)), 0);
        ASSERT_EQ(rskmkt_attach(con, run_.buffer.data(), std::max(states, 1)), 0);
        run()->state_buffer.keep = 1;
        run_.set_base(kBase);
        for (int s = 0; s < states; ++s) ASSERT_EQ(run_.append_state(s, state(s)), 0) << log();
        run_.assign_blocks();
        run_.need({"spot", "rate", "sigma"});
        if (states > 0) run_.result(5, 0, states);
        cell_.assign(11, 0.0);
        run()->results_cell = reinterpret_cast<uint8_t*>(cell_.data());
        run()->results_cell_size = 88;
        run()->parms = &parms_;
        options_.mitigation = 1;
        run()->run_options = &options_;
        run()->no_reuse = 1;
        rskname(con, &run()->project_name, "p1", 2);
        std::memcpy(entry_.name.buffer, "book", 4);
        entry_.name.name = RSKNAMEREC{kRskObjectNameCapacity, 4, entry_.name.buffer};
        entry_.kind = RSKPORT_PRICE;
        run()->current_entry = &entry_;
        write(book);
        ASSERT_EQ(rsktrao(con, &entry_.file, definition_, 'I'), 0) << log();
        ASSERT_EQ(rsktrir(con, &entry_.file, 1), 0) << log();
        entry_.positions = entry_.file.written;
    }
    static PricingState state(int s) { return PricingState{91.0 + 2 * s, kBase.rate, kBase.vol, kBase.other}; }
    // The price of a position in state s (-1 the base case).
    static double price(const Position& p, int s) {
        const PricingState st = s < 0 ? kBase : state(s);
        return p.holding * closed_form_call(st.spot, st.rate, st.vol, p.strike, p.maturity);
    }
    RSKCELLHEAD* cell() { return reinterpret_cast<RSKCELLHEAD*>(cell_.data()); }

    struct OutRow {
        std::string exposure, mitigant;
        double numbers[4];
    };
    std::vector<OutRow> allmitigation() {
        std::vector<OutRow> rows;
        dataset* data = new_dataset(pool_, "WORK", "ALLMITIGATION", DATASET_READ);
        EXPECT_EQ(open_dataset(data), 0);
        dataset_obs* obs = get_obs_from_dataset(pool_, data);
        for (int64_t n = 1; obs != nullptr && n <= data->observations; ++n) {
            obs->number = n;
            EXPECT_EQ(read_obs(data, obs), 0);
            OutRow row{};
            int k = 0;
            for (dataset_var* v = obs->first; v != nullptr && k < 6; v = v->next, ++k) {
                if (k < 2) {
                    std::string text(static_cast<const char*>(v->value), static_cast<size_t>(v->length));
                    text.erase(text.find_last_not_of(' ') + 1);
                    (k == 0 ? row.exposure : row.mitigant) = text;
                } else {
                    std::memcpy(&row.numbers[k - 2], v->value, sizeof(double));
                }
            }
            rows.push_back(row);
        }
        if (obs != nullptr) delete_dataset_obs(pool_, obs);
        delete_dataset(pool_, data);
        return rows;
    }

    qor_pool* pool_ = nullptr;
    RSKMITIGATIONCON* container_ = nullptr;
    RSKMITTYPE* type_ = nullptr;
    RSKCPTYINSRC source_{};
    RSKGENTRANS method_{};
    RSKTYPEMETHOD record_{};
    std::vector<std::unique_ptr<std::vector<uint8_t>>> storage_;
    std::vector<RSKVARIABLE*> given_;
    RSKCATOBJ* definition_ = nullptr;
    std::string path_;
    RSKRUNPARMS parms_{};
    RSKOPTREC options_{};
    RSKPORTENTRY entry_{};
    std::vector<double> cell_;
};

// The collateral is worth its value less a haircut that widens by a tenth of a percent for each
// point the spot stands below 100: the method reads the state's market vector.
const std::vector<std::string> kHaircutMethod = {
    "_mitigant_adjval_ = _mitigant_adjval_ * (1 - haircut - (100 - spot) / 1000);",
    "_adjexposure_ = _exposure_ - _mitigant_adjval_;",
};

TEST_F(MitigationLoopTest, ExposuresReachTheCellMitigatedStateByState) {
    // P1 is covered by the collateral C1; P3 has no pair; a second P3 is stored already and goes
    // to the cell as it is.
    const std::vector<Position> book = {{"P1", 95, 0.5, 10, 0},
                                        {"C1", 100, 1.0, 4, 1},
                                        {"P3", 100, 1.0, 3, 0},
                                        {"p3", 110, 1.0, 2, 0}};
    const int states = 2;
    start(states, book, kHaircutMethod);
    pairs({{"P1", "C1", "COLLAT", "0.2"}});
    ASSERT_EQ(rskrun2(con, &entry_), 0) << log();
    ASSERT_EQ(close_mit_run(con), 0);

    // By hand: adjusted collateral M x (0.8 - (100 - spot) / 1000); P1's exposure less it.
    auto adjusted = [&](int s) {
        const double spot = s < 0 ? kBase.spot : state(s).spot;
        return price(book[1], s) * (0.8 - (100 - spot) / 1000);
    };
    const std::vector<OutRow> rows = allmitigation();
    ASSERT_EQ(rows.size(), static_cast<size_t>(states + 1));
    for (int s = -1; s < states; ++s) {
        SCOPED_TRACE(s);
        const OutRow& row = rows[static_cast<size_t>(s + 1)];
        EXPECT_EQ(row.exposure, "P1");
        EXPECT_EQ(row.mitigant, "C1");
        EXPECT_NEAR(row.numbers[0], price(book[0], s), 1e-9);
        EXPECT_NEAR(row.numbers[1], price(book[0], s) - adjusted(s), 1e-9);
        EXPECT_NEAR(row.numbers[2], price(book[1], s), 1e-9);
        EXPECT_NEAR(row.numbers[3], adjusted(s), 1e-9);
    }
    // The cell: P1 with its mitigated exposure, both P3s as priced; the collateral is not
    // counted again.
    EXPECT_EQ(cell()->positions, 3);
    EXPECT_NEAR(cell()->value_sum, price(book[0], -1) + price(book[2], -1) + price(book[3], -1), 1e-9);
    EXPECT_NEAR(cell()->exposure_sum, price(book[0], -1) - adjusted(-1) + price(book[2], -1) + price(book[3], -1), 1e-9);
    EXPECT_EQ(count_of(log(), "P3 is stored already"), 1) << log();
    // The run's rows hold the last exposure read back: P3's.
    for (int s = 0; s < states; ++s) EXPECT_NEAR(run_.value(s), price(book[2], s), 1e-9) << s;
}

}  // namespace

namespace {

// What reaches the cell when the mitigation pass does not run or fails: a table of cases over the
// same book, P1 covered by C1. Without a pass the mitigant C1 is passed over (598/4780).
TEST_F(MitigationLoopTest, WithoutAPassPositionsGoToTheCellAsPricedAndFailuresFailTheFile) {
    const std::vector<Position> book = {{"P1", 95, 0.5, 10, 0}, {"C1", 100, 1.0, 4, 1}};
    RSKOUTOBJ unassigned{};
    std::memcpy(unassigned.libref, "NOLIB   ", 8);
    struct Case {
        const char* what;
        const char* type;            // of the pair
        const char* source;          // the input source the pairs are recorded under
        uint8_t asked;
        RSKOUTOBJ* output;
        int rc;
        int positions;               // reaching the cell
        const char* message;
    };
    const Case cases[] = {
        {"not asked for", "COLLAT", "BOOK", 0, nullptr, 0, 1, "598/4780"},
        {"no pairs for this file", "COLLAT", "OTHER", 1, nullptr, 0, 1, "598/4780"},
        {"unknown mitigation type", "NOPE", "BOOK", 1, nullptr, 1, 0, "598/333"},
        {"output library not assigned", "COLLAT", "BOOK", 1, &unassigned, 1, 0, "Opening Dataset NOLIB:ALLMITIGATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t logged = log().size();
        close_mit_run(con);
        rsktrac(con, &entry_.file);
        type_->run_method = nullptr;
        restart_run();
        start(1, book, kHaircutMethod);
        options_.mitigation = c.asked;
        run()->outputs[RSKOUT_MAIN] = c.output;
        pairs({{"P1", "C1", c.type, "0.2"}});
        if (std::strcmp(c.source, "BOOK") != 0) {
            hash_item* item = hash_remove(container_->input_sources, "BOOK");
            del_hash_item(pool_, item);
            insert(container_->input_sources, c.source, &source_);
        }
        EXPECT_EQ(rskrun2(con, &entry_), c.rc) << log().substr(logged);
        EXPECT_EQ(cell()->positions, c.positions);
        if (c.positions == 1) {
            // As priced, without the collateral: a mitigant brings no exposure of its own.
            EXPECT_NEAR(cell()->exposure_sum, price(book[0], -1), 1e-9);
        }
        const std::string text = log().substr(logged);
        if (c.message != nullptr) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
        // The file's positions and the position file are given back whatever happened.
        EXPECT_EQ(container_->positions, nullptr);
        EXPECT_EQ(container_->run->file, nullptr);
        hash_item* item = hash_remove(container_->input_sources, c.source);
        del_hash_item(pool_, item);
        item = hash_remove(container_->datasets, "MD");
        delete_mit_ds(pool_, static_cast<RSKMITDS*>(item->value));
        del_hash_item(pool_, item);
    }
}

// The project run's preparation: the rows get the exposure column only when mitigation is asked
// for and the environment has a model; a model without types fails the run.
TEST_F(MitigationLoopTest, PreparationAsksForTypesOnlyWhenMitigationIsWanted) {
    ASSERT_EQ(rskmem0(con), 0);
    run()->run_options = &options_;
    hash_table* types = container_->types;
    container_->types = nullptr;
    options_.mitigation = 0;
    EXPECT_EQ(prepare_mit_run(con), 0);
    EXPECT_EQ(run()->second_value, 0);
    EXPECT_EQ(rskgenmitigation(con), 0);
    options_.mitigation = 1;
    EXPECT_EQ(prepare_mit_run(con), 1);
    EXPECT_EQ(run()->second_value, 1);
    EXPECT_EQ(container_->resolved, 0);
    EXPECT_EQ(rskgenmitigation(con), 0);   // nothing resolved: nothing generated
    EXPECT_NE(log().find("598/302"), std::string::npos) << log();
    container_->types = types;
    con->mit_container = nullptr;
    run()->second_value = 0;
    EXPECT_EQ(prepare_mit_run(con), 0);
    EXPECT_EQ(run()->second_value, 0);
    EXPECT_NE(log().find("no mitigation model"), std::string::npos) << log();
    con->mit_container = container_;
}

}  // namespace

namespace {

// The pairs run on the calling thread over prices the pricing threads made: the output and the
// cell are the same bit for bit whether the states were priced on one thread or on four.
TEST_F(MitigationLoopTest, PricingThreadsLeaveTheMitigatedResultsUnchanged) {
    const std::vector<Position> book = {{"P1", 95, 0.5, 10, 0}, {"C1", 100, 1.0, 4, 1}, {"P2", 105, 2.0, 1, 0}};
    std::vector<uint8_t> outputs[2];
    std::vector<double> cells[2];
    for (int papc : {0, 4}) {
        SCOPED_TRACE(papc);
        close_mit_run(con);
        rsktrac(con, &entry_.file);
        type_->run_method = nullptr;
        restart_run();
        start(9, book, kHaircutMethod, papc);
        EXPECT_EQ(run()->thread_count > 1, papc > 0);
        if (hash_query(container_->input_sources, "BOOK") == nullptr) pairs({{"P1", "C1", "COLLAT", "0.2"}});
        ASSERT_EQ(rskrun2(con, &entry_), 0) << log();
        ASSERT_EQ(close_mit_run(con), 0);
        const std::vector<OutRow> rows = allmitigation();
        ASSERT_EQ(rows.size(), 10u);
        std::vector<uint8_t>& bytes = outputs[papc == 0 ? 0 : 1];
        for (const OutRow& r : rows) {
            const auto* at = reinterpret_cast<const uint8_t*>(r.numbers);
            bytes.insert(bytes.end(), at, at + sizeof r.numbers);
        }
        cells[papc == 0 ? 0 : 1] = cell_;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    ASSERT_EQ(cells[0].size(), cells[1].size());
    EXPECT_EQ(std::memcmp(cells[0].data(), cells[1].data(), cells[0].size() * sizeof(double)), 0);
}

}  // namespace

namespace {

// Each allocation of a file's mitigation run refused in turn: the file fails or goes on, nothing
// crashes, and the file's positions and position file are given back.
TEST_F(MitigationLoopTest, EveryRefusedAllocationFailsTheFileCleanly) {
    const std::vector<Position> book = {{"P1", 95, 0.5, 10, 0}, {"C1", 100, 1.0, 4, 1}};
    int failed = 0;
    for (long n = 1; n <= 400; ++n) {
        SCOPED_TRACE(n);
        close_mit_run(con);
        rsktrac(con, &entry_.file);
        type_->run_method = nullptr;
        restart_run();
        start(2, book, kHaircutMethod);
        if (hash_query(container_->input_sources, "BOOK") == nullptr) pairs({{"P1", "C1", "COLLAT", "0.2"}});
        qor_pool_fail_nth(n);
        const int rc = rskrun2(con, &entry_);
        const bool fired = qor_pool_fail_nth(0) == 0;
        EXPECT_EQ(container_->positions, nullptr);
        EXPECT_EQ(container_->run->file, nullptr);
        if (!fired) {
            EXPECT_EQ(rc, 0) << log();
            break;
        }
        if (rc != 0) ++failed;
    }
    EXPECT_GT(failed, 0);
}

}  // namespace

namespace {

TEST(MitigationPositionMember, PartsAreKeptApartAndTheNameFits) {
    struct Case {
        const char* file;
        int32_t part, parts;
        const char* member;
    };
    const Case cases[] = {
        {"book", 1, 1, "BOOK_POS"},
        {"book", 1, 12, "BOOK_POS_1_12"},
        {"book", 11, 2, "BOOK_POS_11_2"},
        {"A_VERY_LONG_INSTRUMENT_FILE_NAME", 1, 1, "A_VERY_LONG_INSTRUMENT_FILE__POS"},
        {"A_VERY_LONG_INSTRUMENT_FILE_NAME", 10, 12, "A_VERY_LONG_INSTRUMENT_POS_10_12"},
    };
    for (const Case& c : cases) {
        char out[33];
        mit_position_member(c.file, c.part, c.parts, out);
        EXPECT_EQ(std::string(out), c.member) << c.file << " " << c.part << "/" << c.parts;
        EXPECT_LE(std::strlen(out), 32u);
    }
}

}  // namespace

namespace {

// A stored position that could not be priced is stored without values, not with the state rows
// the position before it left: its pair sees missing exposures (a negative strike has no
// logarithm), and it reaches the cell without value.
TEST_F(MitigationLoopTest, AnUnpricedPositionIsStoredWithoutValue) {
    const std::vector<Position> book = {{"P1", 95, 0.5, 10, 0}, {"PF", -5, 1.0, 1, 0}, {"C1", 100, 1.0, 4, 1}};
    start(1, book, kHaircutMethod);
    pairs({{"PF", "C1", "COLLAT", "0.2"}});
    ASSERT_EQ(rskrun2(con, &entry_), 0) << log();
    ASSERT_EQ(close_mit_run(con), 0);
    const std::vector<OutRow> rows = allmitigation();
    ASSERT_EQ(rows.size(), 2u);
    for (const OutRow& row : rows) {
        EXPECT_TRUE(qor::is_missing(row.numbers[0]));
        EXPECT_TRUE(qor::is_missing(row.numbers[1]));
    }
    EXPECT_EQ(cell()->positions, 2);
    EXPECT_EQ(cell()->missing, 1);
    EXPECT_NEAR(cell()->value_sum, price(book[0], -1), 1e-9);
    EXPECT_EQ(count_of(log(), "598/2733"), 1) << log();
}

}  // namespace

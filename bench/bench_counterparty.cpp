// Counterparty runs. (a) rskruncpty scoring 10,000 counterparties in the base case and 250 market
// states with a method of a dozen operations, against the same work done bare: the same
// statements in a program of their own, looped over each counterparty's states by cmpfloop (the
// compiler's own loop, in lanes where the machine has them, as an expert would run them), plus
// the output member's write timed alone after the rounds. The target's ratio is the run's time
// over that. Beside it, the bare cmpfrun loop (one call per state, the methods benchmark's
// reference loop). The first counterparty's rows must agree bit for bit on all three sides.
// (b) Reading counterparties back while positions are priced: 1,000,000 positions over 10,000
// counterparties with 250 market states each, looked up through read_cpty (the identifier's
// record, its observation read again, its block of rows read from the output member, its base
// row put in place) against the bare reads it is made of: one read_obs and one utility_read per
// position, by observation number. The positions come once sorted by counterparty and once
// shuffled.
//
// The two sides run interleaved (in (b) they take turns over tenths of the positions), best of
// three rounds (nine for (a) and (c)). Both add up the rating of every counterparty read and the
// first number of its base row; the sums must agree with each other and with the closed form.
// (c) The counterparty document: parsing one of 10,000 variables into a fresh container against
// the host's parser with empty callbacks over the same text (target 3x), and writing the
// document of 20,000 variables against writing that of 10,000 (target at most 2.2x), each right
// after it was read, the writer alone timed. What the writer gives back must be the document
// that was read, byte for byte.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/files/dataset.h"
#include "common/files/utilfile.h"
#include "common/hash/hash_table.h"
#include "common/memory/pool_memory.h"
#include "engine/compiler/dependencies.h"
#include "engine/tables/method_records.h"
#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "engine/counterparty/container_xml.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/counterparty_index.h"
#include "engine/counterparty/counterparty_run.h"
#include "host/dataset.h"
#include "host/pool.h"
#include "host/xml.h"
#include "runtime/storage/libraries.h"
#include "tests/engine/pricing_run.h"

namespace {

constexpr int kCounterparties = 10000;
constexpr int kPositions = 1000000;
constexpr int kStates = 250;
constexpr int kRowBytes = 16;                       // _PD_ and _LGD_
constexpr int kBlockBytes = (kStates + 1) * kRowBytes;
constexpr int kRounds = 3;
// (a) and (c) take rounds of a tenth of a second or less: more rounds steady their best on a busy
// machine.
constexpr int kShortRounds = 9;
constexpr int kIdLength = 8;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_counterparty: %s failed\n", what);
        std::exit(1);
    }
}

std::string bench_dir() {
    static std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path() / ("qor_bench_cpty_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        qor::runtime::assign_library("benchlib", d, "");
        return d;
    }();
    return dir;
}

// Counterparty n (from 1): identifier C<n>, rating n / 100000; its base row's _PD_ is n.
void identifier(int n, char* out) { std::snprintf(out, kIdLength + 1, "C%d", n); }
double rating(int n) { return n / 100000.0; }

// An input data set of every counterparty in order: CPTYTYPE (always CORP) when asked, then
// CPTYID and RATING. CPTYIN feeds (b), CPTYSC the scoring of (a).
void write_counterparties(const char* member, bool with_type) {
    qor_open_request r{};
    std::memcpy(r.libref, "BENCHLIB", 8);
    r.member.length = static_cast<int16_t>(std::strlen(member));
    std::memcpy(r.member.text, member, std::strlen(member));
    std::memcpy(r.member_type, "DATA    ", 8);
    r.mode = QOR_OPEN_OUTPUT;
    qor_dataset* ds = nullptr;
    check(xoopen(&ds, &r) == 0, "input open for output");
    char type[8], id[kIdLength];
    std::memcpy(type, "CORP    ", 8);
    double value = 0;
    qor_putlist* put = nullptr;
    xvputi(ds, with_type ? 3 : 2, &put);
    qor_var_desc d;
    for (const char* name : {"CPTYTYPE", "CPTYID"}) {
        if (!with_type && name[4] == 'T') continue;
        xvnamei(&d);
        d.type = QOR_VAR_CHARACTER;
        d.length = 8;
        d.name_length = static_cast<int16_t>(std::snprintf(d.name, sizeof d.name, "%s", name));
        xvputd(put, &d, name[4] == 'T' ? type : id, 8, nullptr);
    }
    xvnamei(&d);
    d.name_length = static_cast<int16_t>(std::snprintf(d.name, sizeof d.name, "RATING"));
    xvputd(put, &d, &value, 8, nullptr);
    xvpute(put);
    qor_obs_request q{};
    q.dataset = ds;
    for (int n = 1; n <= kCounterparties; ++n) {
        std::memset(id, ' ', sizeof id);
        char text[kIdLength + 1];
        identifier(n, text);
        std::memcpy(id, text, std::strlen(text));
        value = rating(n);
        xyvput(put, 0);
        check(xoadd(&q) == 0, "input add");
    }
    xvputt(put);
    check(xoclose(ds, 0) == 0, "input close");
}

// The container as a run leaves it after scoring: the data set open on both sides, every
// counterparty recorded and indexed, the value buffer and vector made.
struct Run {
    qor_pool* pool = xmpoolc(0, 0, 0);
    RSKCPTYCON* c = nullptr;
    RSKCPTYDS* set = nullptr;
    char id[kIdLength]{};
    double rating = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBlockBytes);
    std::vector<uint8_t> vector = std::vector<uint8_t>(kRowBytes);

    Run() {
        c = new_cpty_con(pool);
        check(c != nullptr, "container");
        dataset* input = new_dataset(pool, "BENCHLIB", "CPTYIN", DATASET_READ);
        utilfile* output = new_utilfile(pool, "BENCHLIB", "CPTYOUT", UTILFILE_WRITE);
        set = new_cpty_ds(pool, "CD", input, output, 4);
        check(set != nullptr && open_dataset(input) == 0 && open_utilfile(output) == 0, "data set open");
        dataset_var* v_id = new_dataset_var(pool, "CPTYID", id, kIdLength, DATASET_TYPE_CHARACTER, nullptr);
        dataset_var* v_rating = new_dataset_var(pool, "RATING", &rating, 8, DATASET_TYPE_NUMERIC, v_id);
        check(v_rating != nullptr, "observation record");
        set->observation = new_dataset_obs(pool, v_id, 1);
        RSKCPTYTYPE* type = new_cpty_type(pool, "CORP", nullptr, nullptr, nullptr, 4);
        c->counterparties = new_hash_table(pool, kCounterparties);
        std::vector<double> block(kBlockBytes / 8);
        for (int n = 1; n <= kCounterparties; ++n) {
            for (size_t k = 0; k < block.size(); ++k) block[k] = n + static_cast<double>(k);
            check(utility_write(output, block.data(), kBlockBytes, static_cast<int64_t>(n - 1) * kBlockBytes) == 0,
                  "block write");
            char text[kIdLength + 1];
            identifier(n, text);
            RSKCPTY* counterparty = new_cpty(pool, text, type, n, set);
            check(counterparty != nullptr &&
                      hash_insert(c->counterparties, create_hash_item(pool, counterparty->id, counterparty)) ==
                          HASH_INSERTED,
                  "counterparty record");
        }
        build_cpty_index(pool, c);
        c->state_count = kStates + 1;
        c->statelength = kRowBytes;
        c->value_buffer = buffer.data();
        c->value_vector = vector.data();
    }
    ~Run() {
        close_dataset(set->input);
        close_utilfile(set->output);
        xmpoold(pool);
    }
};

struct Sums {
    double ratings = 0;
    double base = 0;
};

// The position sequence: counterparty numbers, each counterparty 100 times.
std::vector<int> positions(bool shuffled) {
    std::vector<int> order(kPositions);
    for (int i = 0; i < kPositions; ++i) order[static_cast<size_t>(i)] = i / (kPositions / kCounterparties) + 1;
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(20261211));
    return order;
}

using Positions = std::vector<int>::const_iterator;

// The positions [from, to) through read_cpty, added to `s`. The bare reads use the same value
// buffer: the rows read_cpty holds from before them are not trusted.
void through_read_cpty(Run& run, Positions from, Positions to, const std::vector<std::string>& ids, Sums& s) {
    run.c->buffer_block = nullptr;
    for (; from != to; ++from) {
        RSKCPTY* counterparty = read_cpty(run.c, ids[static_cast<size_t>(*from)].c_str());
        check(counterparty != nullptr, "read_cpty");
        double pd;
        std::memcpy(&pd, run.c->value_vector, sizeof pd);
        s.ratings += run.rating;
        s.base += pd;
    }
}

void bare_reads(Run& run, Positions from, Positions to, Sums& s) {
    auto* obs = static_cast<dataset_obs*>(run.set->observation);
    for (; from != to; ++from) {
        obs->number = *from;
        check(read_obs(run.set->input, obs) == 0 &&
                  utility_read(run.set->output, run.buffer.data(), kBlockBytes,
                               static_cast<int64_t>(*from - 1) * kBlockBytes) == 0,
              "bare read");
        double pd;
        std::memcpy(&pd, run.buffer.data(), sizeof pd);
        s.ratings += run.rating;
        s.base += pd;
    }
}

// ---- (a) the counterparty run against the bare loop ----

const char* const kScoreMain[] = {
    "_pd_ = rating * exp(-rate * 2) + spot / 100 * (1 + sigma) - other * 0.001;",
    "_lgd_ = 0.45 + 0.1 * rating - 0.05 * sigma * sigma;",
};
const PricingState kScoreBase{1.0, 0.03, 0.2, 1.0};
PricingState score_state(int s) { return {1.0 + 0.001 * s, 0.03 + 0.0001 * s, 0.2, 1.0 + 0.01 * (s % 7)}; }

int declare_cpty(RSKCON* con, const char* name, int type, int role, int length) {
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

// The environment's counterparty model and a run of kStates states over CPTYIN, as a project
// run prepares it: the type CORP's method compiled into the run's program.
struct ScoreRun {
    RSKCON* con;
    PricingRun run;
    qor_pool* pool;
    RSKCPTYCON* c = nullptr;
    RSKCPTYTYPE* corp = nullptr;
    RSKGENTRANS method{};
    std::vector<RSKSYMENTRY> entries = std::vector<RSKSYMENTRY>(3);

    explicit ScoreRun(RSKCON* control) : con(control), pool(control->current_pool) {
        check(run.define(con) == 0, "the market definitions");
        const int num = engine_routine<EngineSlot::rskcddt>()(con, 8, "NUM", 3);
        const int chr = engine_routine<EngineSlot::rskcddt>()(con, 8, "CHAR", 4);
        const int input = engine_routine<EngineSlot::rskcdva>()(con, 11, "VAR", 3);
        const int output = engine_routine<EngineSlot::rskcdva>()(con, 11, "COMPUTED", 8);
        check(declare_cpty(con, "RATING", num, input, 8) == 0 && declare_cpty(con, "_PD_", num, output, 8) == 0 &&
                  declare_cpty(con, "_LGD_", num, output, 8) == 0 && declare_cpty(con, "CPTYTYPE", chr, input, 8) == 0 &&
                  declare_cpty(con, "CPTYID", chr, input, 8) == 0,
              "the counterparty variables");
        c = new_cpty_con(pool);
        c->types = new_hash_table(pool, 4);
        c->variables = new_hash_table(pool, 8);
        c->datasets = new_hash_table(pool, 4);
        c->sources = new_hash_table(pool, 4);
        c->input_sources = new_hash_table(pool, 4);
        const struct {
            const char* name;
            int32_t role, offset;
        } vars[] = {{"_PD_", RSKCPTYROLE_OUTPUT, 0}, {"_LGD_", RSKCPTYROLE_OUTPUT, 8}, {"CPTYTYPE", RSKCPTYROLE_INPUT, -1},
                    {"CPTYID", RSKCPTYROLE_INPUT, -1}, {"RATING", RSKCPTYROLE_INPUT, -1}};
        for (const auto& v : vars) {
            RSKCPTYVAR* var = new_cpty_var(pool, v.name, nullptr, RSKCPTYVT_NUMERIC, v.role, v.offset, run.variable(v.name));
            hash_insert(c->variables, create_hash_item(pool, var->name, var));
        }
        c->statelength = kRowBytes;
        corp = new_cpty_type(pool, "CORP", "CSCORE", nullptr, nullptr, 4);
        hash_insert(corp->variables, create_hash_item(pool, "RATING", hash_query(c->variables, "RATING")->value));
        hash_insert(c->types, create_hash_item(pool, corp->name, corp));
        dataset* in = new_dataset(pool, "BENCHLIB", "CPTYSC", DATASET_READ);
        utilfile* out = new_utilfile(pool, "BENCHLIB", "CPTYSC", UTILFILE_WRITE);
        RSKCPTYDS* set = new_cpty_ds(pool, "CD", in, out, 8);
        hash_insert(c->datasets, create_hash_item(pool, set->name, set));
        RSKCPTYSOURCE* source = new_cpty_source(pool, "BOOK", 4);
        hash_insert(source->datasets, create_hash_item(pool, set->name, set));
        hash_insert(c->sources, create_hash_item(pool, source->name, source));
        auto* input_source = static_cast<RSKCPTYINSRC*>(vmalcp_handler(pool, sizeof(RSKCPTYINSRC), QOR_ALLOC_ZERO));
        input_source->name = const_cast<char*>("BOOKFILE");
        input_source->source = source->name;
        input_source->datasets = source->datasets;
        hash_insert(c->input_sources, create_hash_item(pool, input_source->name, input_source));
        con->cpty_container = c;
        con->cpty_container_state = RSKCON_CONTAINER_LOADED;
        prepare();
    }

    void prepare() {
        con->papc = 0;
        for (const char* name : PricingRun::kFactors) run.variable(name)->dependencies.flags |= RSKDEP_PRICE_ARG;
        check(rskmem0(con) == 0, "rskmem0");
        run.run()->state_count = kStates;
        // As in a project run, the pricing has laid out no program records when the counterparty
        // run starts: rskruncpty makes what it needs.
        check(rskmem1(con) == 0 && rskmem2(con) == 0 && rskmem3(con) == 0, "the run storage");
        check(create_cpty_buffer(con) == 0, "the value buffer");
        check(rskicmp(0, 0, con, 1) == 0 && rskmcmp_init(con) == 0, "the compile");
        for (const char* name : PricingRun::kFactors) {
            RSKVARIABLE* v = run.variable(name);
            v->value = v->run.state_address[0];
            check(run.declare_entry(name, v, RSKPDV_MARKET) == 0, "a market entry");
        }
        const char* names[3] = {"RATING", "_PD_", "_LGD_"};
        for (int i = 0; i < 3; ++i) {
            RSKSYMENTRY& e = entries[static_cast<size_t>(i)];
            e.name = const_cast<char*>(names[i]);
            e.name_length = static_cast<int16_t>(std::strlen(names[i]));
            e.variable = run.variable(names[i]);
            e.type_code = 1;
            e.slot = -1;
            check(rsklsym(&e, RSKSK_NUMBER, 8, 0, e.variable->value, con, 0) != nullptr, "a counterparty entry");
        }
        std::memcpy(method.name.buffer, "CSCORE", 6);
        method.name.name = RSKNAMEREC{kRskObjectNameCapacity, 6, method.name.buffer};
        method.kind = RSKMKIND_SCORE;
        method.compiled = 1;
        corp->method_record = static_cast<RSKTYPEMETHOD*>(vmalcp_handler(pool, sizeof(RSKTYPEMETHOD), QOR_ALLOC_ZERO));
        corp->method_record->method = &method;
        RSKACTION& action = corp->method_record->action;
        action.kind = RSKACTION_METHOD_CALL;
        action.target = &method;
        action.defined = 1;
        check(rsksact(con, &action, RSKBLK_MAIN) == 0, "the action");
        for (const char* statement : kScoreMain) check(rskpush(con->compile_handle, statement, 0, 2) <= 0, "a statement");
        check(rskpush(con->compile_handle, "return;", 0, 2) <= 0 && rskmcmp_final(con) == 0 && rskgcmp(con) == 0,
              "the program");
        run.buffer.assign(rskmkt_buffer_bytes(con, kStates), 0);
        check(rskmkt_attach(con, run.buffer.data(), kStates) == 0, "the state buffer");
        run.run()->state_buffer.keep = 1;
        run.set_base(kScoreBase);
        for (int s = 0; s < kStates; ++s) check(run.append_state(s, score_state(s)) == 0, "a state");
    }
};

// The bare loop: the same statements in a session of their own, every variable a program
// variable, run once per counterparty and state with the state's values put in first. It runs
// on `tier`, the tier the run's program ended on, and is run once before the timing, as the
// methods benchmark does: the run's best round pays no compile either.
double bare_scoring(std::vector<double>* first_rows, int tier) {
    cmp_session* s = nullptr;
    cmpints(&s, nullptr);
    cmpopt2(s, CMP_OPTION_TIER, tier);
    for (const char* statement : kScoreMain) cmpprss(s, statement, -1, nullptr, 0, nullptr, 0);
    cmpprss(s, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0);
    if (cmpgen(s, 1) != 0) check(false, "the bare program");
    cmp_instance* in = cmpinsb(s, 0);
    if (cmpfrun(in, 0) != 0 || cmptier(in) != tier) check(false, "the bare program's warm-up on the run's tier");
    double* rating_at = cmppdva(in, cmpsyms(s, "RATING", -1));
    double* factors[4];
    const char* names[4] = {"SPOT", "RATE", "SIGMA", "OTHER"};
    for (int k = 0; k < 4; ++k) factors[k] = cmppdva(in, cmpsyms(s, names[k], -1));
    double* pd = cmppdva(in, cmpsyms(s, "_PD_", -1));
    double* lgd = cmppdva(in, cmpsyms(s, "_LGD_", -1));
    std::vector<PricingState> states(kStates + 1);
    states[0] = kScoreBase;
    for (int i = 0; i < kStates; ++i) states[static_cast<size_t>(i + 1)] = score_state(i);
    std::vector<double> rows(2 * (kStates + 1));
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= kCounterparties; ++n) {
        *rating_at = rating(n);
        for (int i = 0; i <= kStates; ++i) {
            const PricingState& st = states[static_cast<size_t>(i)];
            *factors[0] = st.spot;
            *factors[1] = st.rate;
            *factors[2] = st.vol;
            *factors[3] = st.other;
            if (cmpfrun(in, i) != 0) check(false, "the bare run");
            rows[static_cast<size_t>(2 * i)] = *pd;
            rows[static_cast<size_t>(2 * i + 1)] = *lgd;
        }
        if (n == 1) *first_rows = rows;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cmpends(s);
    return seconds;
}

// The same bare program with the state and the outputs in records, run over each counterparty's
// states by one cmpfloop call, the compiler's own loop, which the run uses too: what the method
// costs with no call per state. The rows must agree with the bare loop's.
double bare_looped_scoring(std::vector<double>* first_rows, int tier) {
    cmp_session* s = nullptr;
    cmpints(&s, nullptr);
    cmpopt2(s, CMP_OPTION_TIER, tier);
    const cmp_member state[] = {{"SPOT", CMP_MEMBER_NUMBER, 0},
                                {"RATE", CMP_MEMBER_NUMBER, 8},
                                {"SIGMA", CMP_MEMBER_NUMBER, 16},
                                {"OTHER", CMP_MEMBER_NUMBER, 24}};
    const cmp_member outputs[] = {{"_PD_", CMP_MEMBER_NUMBER, 0}, {"_LGD_", CMP_MEMBER_NUMBER, 8}};
    if (cmpinss(s, "STATE", -1, state, 4, sizeof(PricingState)) != 0 || cmpstri(s, "STATE", -1, "ST", -1, 1) != 0 ||
        cmpinss(s, "SCORE", -1, outputs, 2, kRowBytes) != 0 || cmpstri(s, "SCORE", -1, "OUT", -1, 1) != 0)
        check(false, "the bare records");
    for (const char* statement : kScoreMain) cmpprss(s, statement, -1, nullptr, 0, nullptr, 0);
    cmpprss(s, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0);
    if (cmpgen(s, 1) != 0) check(false, "the bare looped program");
    cmp_instance* in = cmpinsb(s, 0);
    std::vector<PricingState> states(kStates + 1);
    states[0] = kScoreBase;
    for (int i = 0; i < kStates; ++i) states[static_cast<size_t>(i + 1)] = score_state(i);
    double values[2] = {0, 0};
    cmpbasev(in)[cmpbasei(s, "OUT", -1)] = values;
    cmpbasev(in)[cmpbasei(s, "ST", -1)] = states.data();
    double* rating_at = cmppdva(in, cmpsyms(s, "RATING", -1));
    std::vector<double> rows(2 * (kStates + 1));
    cmp_state_loop loop{cmpbasei(s, "ST", -1), kStates + 1, states.data(), sizeof(PricingState), values, rows.data(),
                        kRowBytes, 0.0, 0};
    // Warmed up as the bare loop is: the program on the run's tier, and its loop compiled.
    if (cmpfrun(in, 0) != 0 || cmptier(in) != tier || cmpfloop(in, &loop) != CMP_RUN_OK)
        check(false, "the bare looped program's warm-up on the run's tier");
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= kCounterparties; ++n) {
        *rating_at = rating(n);
        if (cmpfloop(in, &loop) != CMP_RUN_OK) check(false, "the bare looped run");
        if (n == 1) *first_rows = rows;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cmpends(s);
    return seconds;
}

// Closes the input and output of every data set of the container, as the end of a run does.
void close_datasets(RSKCPTYCON* c) {
    for (hash_item* item = enumerate_table(c->datasets); item != nullptr; item = item->next)
        check(close_cpty_ds(static_cast<RSKCPTYDS*>(item->value)) == 0, "closing a data set");
}

// The output member's write alone, the part of (a) the bare loop has no counterpart for: a new
// member of the run's 10,000 blocks written in 256 KB pieces, as the run writes it. Each round's
// member is new, as a run's is: a member written over again finds its pages in the page cache and
// takes a third of the time. Seconds.
double member_write(qor_pool* pool, int round) {
    constexpr size_t kPiece = 256 * 1024;
    constexpr int64_t kBlock = static_cast<int64_t>(kStates + 1) * kRowBytes;
    constexpr int64_t kBytes = kBlock * kCounterparties;
    std::vector<uint8_t> piece(kPiece / kBlock * kBlock, static_cast<uint8_t>(round));
    int removed = 0;
    for (const auto& file : std::filesystem::directory_iterator(bench_dir()))
        if (file.path().filename().string().rfind("cptyfloor", 0) == 0) removed += std::filesystem::remove(file.path());
    check(round == 0 || removed == 1, "the last round's member removed");
    utilfile* out = new_utilfile(pool, "BENCHLIB", "CPTYFLOOR", UTILFILE_WRITE);
    check(out != nullptr && open_utilfile(out) == 0, "the member alone");
    const auto start = std::chrono::steady_clock::now();
    for (int64_t at = 0; at < kBytes; at += static_cast<int64_t>(piece.size()))
        check(utility_write(out, piece.data(), std::min<int64_t>(static_cast<int64_t>(piece.size()), kBytes - at), at) ==
                  0,
              "the member's write");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    check(close_utilfile(out) == 0 && delete_utilfile(pool, out) == 0, "the member's close");
    return seconds;
}

int scoring() {
    write_counterparties("CPTYSC", true);
    bench::EngineStep engine;
    ScoreRun score(engine.con);
    double ours = 1e300, bare = 1e300, looped = 1e300, write = 1e300;
    std::vector<double> bare_rows, looped_rows;
    int agree = 0, tier = 0;
    for (int round = 0; round < kShortRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        check(rskruncpty(engine.con, "BOOKFILE") == 0, "rskruncpty");
        ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Counterparty C1's rows as the run left them, before the next round.
        check(score.c->counterparties->item_count == static_cast<uint32_t>(kCounterparties), "every counterparty recorded");
        check(read_cpty(score.c, "C1") != nullptr, "read_cpty");
        std::vector<double> stored(2 * (kStates + 1));
        std::memcpy(stored.data(), score.c->value_buffer, stored.size() * sizeof(double));
        free_cpty_table(engine.con);
        // A run ends by closing its data sets: the next round opens the input again and writes
        // a new output member, as every run does. Left open, each round after the first would
        // overwrite the member already in the page cache, which no run does.
        close_datasets(score.c);
        tier = cmptier(engine.con->run_block->compile.programs[0].instance);
        bare = std::min(bare, bare_scoring(&bare_rows, tier));
        looped = std::min(looped, bare_looped_scoring(&looped_rows, tier));
        agree = std::memcmp(stored.data(), bare_rows.data(), stored.size() * sizeof(double)) == 0 &&
                looped_rows == bare_rows;
        if (!agree) break;
    }
    // After the rounds, so that its pages do not weigh on them.
    for (int round = 0; round < kShortRounds; ++round) write = std::min(write, member_write(engine.con->current_pool, round));
    std::printf("(a) rskruncpty, %d counterparties x %d states and the base case: %.1f ms (on the %s tier)\n"
                "    the same work bare: the program over each counterparty's states by one cmpfloop %.1f ms\n"
                "    and the output member's %.0f MB written alone %.1f ms: %.1f ms, time ratio %.2f (target 1.50)\n"
                "    beside it, the bare cmpfrun loop (a call per state): %.1f ms, ratio to it %.2f; C1's rows %s\n"
                "    %s\n\n",
                kCounterparties, kStates, 1e3 * ours, tier == CMP_TIER_NATIVE ? "machine-code" : "VM", 1e3 * looped,
                static_cast<double>(kBlockBytes) * kCounterparties / 1e6, 1e3 * write, 1e3 * (looped + write),
                ours / (looped + write), 1e3 * bare, ours / bare, agree ? "bit-identical" : "DIFFER",
                bench::machine_line().c_str());
    close_cpty_run(engine.con);
    score.run.finish();
    engine.con->cpty_container = nullptr;
    delete_cpty_con(engine.con->current_pool, score.c);
    return agree ? 0 : 1;
}

template <typename F>
double seconds_of(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kDocumentVariables = 10000;

// A counterparty model of `count` input variables X1, X2, ... as its document.
std::string model_document(int count) {
    std::string d = "<cptycon><cptyvars><numcptyvars>" + std::to_string(count) + "</numcptyvars>";
    for (int i = 1; i <= count; ++i)
        d += "<variable><name>X" + std::to_string(i) + "</name><label><![CDATA[variable & label " + std::to_string(i) +
             "]]></label><type>5</type><role>1</role><offset>-1</offset></variable>";
    return d + "</cptyvars><statelength>0</statelength></cptycon>";
}

// Reads `document` into a fresh counterparty container of the control structure.
void read_model(RSKCON* con, const std::string& document) {
    con->cpty_container = nullptr;
    con->cpty_container_state = 0;
    RSKXMLCTX* context = rskcptyxmlinit(con);
    check(context != nullptr, "the document context");
    const int rc = rskcptyxmlparse(context, document.data(), static_cast<int64_t>(document.size()));
    if (rc != 0) std::fprintf(stderr, "bench_counterparty: %s\n", context->head.status);
    rskcptyxmlfree(context);
    check(rc == 0, "parsing the document");
}

// Writes the container's document; *seconds is the writer's time alone: not the copy into the
// string this returns for the comparison, nor giving the document back.
std::string write_model(RSKCON* con, double* seconds) {
    const auto start = std::chrono::steady_clock::now();
    RSKXMLCTX* context = rskcptyxmlinit(con);
    check(context != nullptr, "the document context");
    char* text = rskcptybuildxml(context);
    rskcptyxmlfree(context);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    check(text != nullptr, "writing the document");
    std::string document = text;
    // Given back, as the catalog gives it back after a save.
    vmfree_handler(con->current_pool, text, 0, QOR_FREE_UNSIZED);
    return document;
}

int documents() {
    bench::EngineStep engine;
    RSKCON* con = engine.con;
    const int num = engine_routine<EngineSlot::rskcddt>()(con, 8, "NUM", 3);
    const int input = engine_routine<EngineSlot::rskcdva>()(con, 11, "VAR", 3);
    for (int i = 1; i <= 2 * kDocumentVariables; ++i)
        check(declare_cpty(con, ("X" + std::to_string(i)).c_str(), num, input, 8) == 0, "the document's variables");
    const std::string small = model_document(kDocumentVariables), large = model_document(2 * kDocumentVariables);
    static const qor_xml_callbacks kEmpty = {nullptr, nullptr, nullptr};
    double ours = 1e300, bare = 1e300, write_small = 1e300, write_large = 1e300;
    bool same = true;
    for (int round = 0; round < kShortRounds; ++round) {
        bare = std::min(bare, seconds_of([&] {
                            qor_xml_parser* parser = qor_xml_create(&kEmpty, nullptr);
                            char status[256];
                            check(qor_xml_parse(parser, small.data(), small.size(), status, sizeof status) == 0,
                                  "the bare parse");
                            qor_xml_free(parser);
                        }));
        // Each document is written right after it was read, the small one as the large one.
        ours = std::min(ours, seconds_of([&] { read_model(con, small); }));
        // Writes take a few milliseconds: three of each a round steady their best.
        auto write_best = [&](const std::string& document, double* best) {
            for (int k = 0; k < 3; ++k) {
                double seconds = 0;
                const std::string written = write_model(con, &seconds);
                *best = std::min(*best, seconds);
                same = same && written == document;
            }
        };
        write_best(small, &write_small);
        read_model(con, large);
        write_best(large, &write_large);
    }
    std::printf("(c) the document of %d variables (%zu bytes): parsed into a container %.1f ms, bare parser %.1f ms:\n"
                "    time ratio %.2f (target 3.00)\n"
                "    written: %d variables %.1f ms, %d variables %.1f ms: time ratio %.2f (target at most 2.20); %s\n\n",
                kDocumentVariables, small.size(), 1e3 * ours, 1e3 * bare, ours / bare, kDocumentVariables,
                1e3 * write_small, 2 * kDocumentVariables, 1e3 * write_large, write_large / write_small,
                same ? "written back byte for byte" : "WRITTEN DIFFERENTLY");
    con->cpty_container = nullptr;
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_dir();
    // QOR_BENCH_DOCUMENTS_ONLY=1 runs (c) alone, for profiling it.
    if (std::getenv("QOR_BENCH_DOCUMENTS_ONLY") != nullptr) {
        const int documents_rc = documents();
        std::filesystem::remove_all(bench_dir());
        return documents_rc;
    }
    // QOR_BENCH_READS_ONLY=1 runs (b) alone, for profiling it.
    const bool reads_only = std::getenv("QOR_BENCH_READS_ONLY") != nullptr;
    int rc = reads_only ? 0 : scoring();
    // QOR_BENCH_SCORING_ONLY=1 stops after (a), for profiling it alone.
    if (std::getenv("QOR_BENCH_SCORING_ONLY") != nullptr) {
        std::filesystem::remove_all(bench_dir());
        return rc;
    }
    if (!reads_only) rc = std::max(rc, documents());
    write_counterparties("CPTYIN", false);
    {
        Run run;
        std::vector<std::string> ids(kCounterparties + 1);
        for (int n = 1; n <= kCounterparties; ++n) {
            char text[kIdLength + 1];
            identifier(n, text);
            ids[static_cast<size_t>(n)] = text;
        }
        // Closed form: each counterparty 100 times; sum of n / 100000 and of n over n = 1..N.
        const double per = kPositions / kCounterparties;
        const double sum_n = static_cast<double>(kCounterparties) * (kCounterparties + 1) / 2;
        const Sums expected{per * sum_n / 100000.0, per * sum_n};
        std::printf("%d positions over %d counterparties, %d states (%d-byte blocks); best of %d interleaved rounds\n\n",
                    kPositions, kCounterparties, kStates, kBlockBytes, kRounds);
        for (bool shuffled : {false, true}) {
            const std::vector<int> order = positions(shuffled);
            double ours = 1e300, bare = 1e300;
            for (int round = 0; round < kRounds; ++round) {
                // The two sides take turns over tenths of the positions, so that a slow spell of
                // the machine falls on both.
                Sums a, b;
                double ours_round = 0, bare_round = 0;
                constexpr size_t kTurns = 10;
                for (size_t turn = 0; turn < kTurns; ++turn) {
                    const Positions from = order.begin() + static_cast<std::ptrdiff_t>(order.size() * turn / kTurns);
                    const Positions to = order.begin() + static_cast<std::ptrdiff_t>(order.size() * (turn + 1) / kTurns);
                    ours_round += seconds_of([&] { through_read_cpty(run, from, to, ids, a); });
                    bare_round += seconds_of([&] { bare_reads(run, from, to, b); });
                }
                ours = std::min(ours, ours_round);
                bare = std::min(bare, bare_round);
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(b);
                // The base sums are whole numbers; the ratings agree to rounding of the order.
                if (a.base != expected.base || b.base != expected.base ||
                    std::abs(a.ratings - expected.ratings) > 1e-6 || std::abs(b.ratings - expected.ratings) > 1e-6) {
                    std::fprintf(stderr, "bench_counterparty: sums %.17g %.17g and %.17g %.17g, expected %.17g %.17g\n",
                                 a.ratings, a.base, b.ratings, b.base, expected.ratings, expected.base);
                    rc = 1;
                }
            }
            std::printf("%-9s read_cpty %8.1f ms   read_obs + utility_read %8.1f ms   time ratio %5.2f (target 1.20)\n",
                        shuffled ? "shuffled" : "sorted", 1e3 * ours, 1e3 * bare, ours / bare);
        }
    }
    std::filesystem::remove_all(bench_dir());
    benchmark::Shutdown();
    return rc;
}

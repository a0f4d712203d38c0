// Prices read back by the position loop's reader (read_values over ALLPRICE_P and ALLPRICE_V of
// two analysis parts, every value matched to its position and state) against a plain sequential
// read of the same four members with the host's get lists, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "engine/output/rskgds.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/run_block.h"
#include "host/dataset.h"
#include "host/files.h"

namespace {

// States run from 0, the base case, through kStates, so each position has 21 values.
constexpr int64_t kPositions = 100000;
constexpr int kStates = 20;          // states 1-10 in part 1, 11-20 in part 2
constexpr int kParts = 2;
constexpr int kRounds = 5;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_read_values: %s failed\n", what);
        std::exit(1);
    }
}

// Every value is a multiple of 0.25. For example, position 3 in state 4 gives 1.5 + 1.0 = 2.5.
double value_of(int64_t position, int state) { return static_cast<double>(position) * 0.5 + state * 0.25; }

// One member with numeric columns and at most two 32-character columns, rows from `fill`.
struct Writer {
    qor_dataset* ds = nullptr;
    qor_putlist* put = nullptr;
    double numbers[3] = {};
    char texts[2][32] = {};
    // Numeric columns come before character columns. A P member therefore has InstNumber, InstID,
    // InstType, which is the order plain_read fetches.
    Writer(const char* member, const std::vector<const char*>& numeric, const std::vector<const char*>& character) {
        qor_open_request open{};
        std::memcpy(open.libref, "RBV     ", 8);
        open.member.length = static_cast<int16_t>(std::strlen(member));
        std::memcpy(open.member.text, member, std::strlen(member));
        std::memset(open.member_type, ' ', 8);
        open.mode = QOR_OPEN_OUTPUT;
        check(xoopen(&ds, &open) == 0, "member open");
        check(xvputi(ds, static_cast<int>(numeric.size() + character.size()), &put) == 0, "put list");
        for (size_t i = 0; i < numeric.size(); ++i) define(numeric[i], false, &numbers[i]);
        for (size_t i = 0; i < character.size(); ++i) define(character[i], true, texts[i]);
        check(xvpute(put) == 0, "put list end");
    }
    void define(const char* name, bool character, void* slot) {
        qor_var_desc desc;
        xvnamei(&desc);
        std::strcpy(desc.name, name);
        desc.name_length = static_cast<int16_t>(std::strlen(name));
        desc.type = static_cast<int16_t>(character ? QOR_VAR_CHARACTER : QOR_VAR_NUMERIC);
        // Text columns are 32 bytes and numbers 8, matching the widths of the bound buffers.
        desc.length = character ? 32 : 8;
        check(xvputd(put, &desc, slot, desc.length, nullptr) == 0, "variable");
    }
    void add() {
        qor_obs_request request{};
        request.dataset = ds;
        // If xyvput fails, xoadd is skipped and the run ends either way.
        check(xyvput(put, 0) == 0 && xoadd(&request) == 0, "row");
    }
    ~Writer() {
        // The return codes are ignored here.
        xvputt(put);
        xoclose(ds, 0);
    }
};

void write_members() {
    for (int k = 1; k <= kParts; ++k) {
        char member[40];
        // Part k's members are named ALLPRICE_k_2_1_1_P for positions and ALLPRICE_k_2_1_1_V for
        // values.
        std::snprintf(member, sizeof member, "ALLPRICE_%i_%i_1_1_P", k, kParts);
        {
            Writer p(member, {"InstNumber"}, {"InstID", "InstType"});
            std::memset(p.texts, ' ', sizeof p.texts);
            std::memcpy(p.texts[1], "Lin", 3);
            for (int64_t i = 1; i <= kPositions; ++i) {
                p.numbers[0] = static_cast<double>(i);
                // The identifier "P<i>" is blank-padded to 32 characters. The memset also
                // overwrites snprintf's terminator, so no terminator is stored.
                const int n = std::snprintf(p.texts[0], 32, "P%lld", static_cast<long long>(i));
                std::memset(p.texts[0] + n, ' ', static_cast<size_t>(32 - n));
                p.add();
            }
        }
        std::snprintf(member, sizeof member, "ALLPRICE_%i_%i_1_1_V", k, kParts);
        Writer v(member, {"InstNumber", "StateNumber", "Value"}, {});
        // With 20 states in 2 parts, part 1 holds states 1 to 10 and part 2 holds 11 to 20. Each V
        // member thus has 11 rows per position: the base row first, then its states in order.
        const int first = (k - 1) * kStates / kParts + 1, last = k * kStates / kParts;
        for (int64_t i = 1; i <= kPositions; ++i) {
            v.numbers[0] = static_cast<double>(i);
            v.numbers[1] = 0;                // the base case, in every part
            v.numbers[2] = value_of(i, 0);
            v.add();
            for (int s = first; s <= last; ++s) {
                v.numbers[1] = s;
                v.numbers[2] = value_of(i, s);
                v.add();
            }
        }
    }
}

// The positions' identifiers, as the position loop has them from the instrument file: made once,
// outside the timing, as the plain read formats nothing either.
std::vector<std::string> position_ids() {
    // The vector is indexed by position number, and index 0 is unused.
    std::vector<std::string> ids(static_cast<size_t>(kPositions) + 1);
    for (int64_t i = 1; i <= kPositions; ++i) ids[static_cast<size_t>(i)] = "P" + std::to_string(i);
    return ids;
}
const std::vector<std::string>& ids_of_positions() {
    // The identifiers are built on the first call. main makes that call before any timing.
    static const std::vector<std::string> ids = position_ids();
    return ids;
}

// Every position through read_values: the sum of all values delivered.
double read_back(RSKCON* con) {
    const std::vector<std::string>& ids = ids_of_positions();
    RSKVALREADER reader{};
    std::memcpy(reader.libref, "RBV     ", 8);
    // The doubled percent signs store the two "%i" placeholders literally in the base name.
    std::snprintf(reader.base_name, sizeof reader.base_name, "ALLPRICE_%%i_%%i_1_1");
    reader.part_count = kParts;
    // The buffer holds two doubles for each of the 21 states. The sum below takes entry 2s for
    // state s.
    std::vector<double> prices(2 * (kStates + 1));
    reader.prices = prices.data();
    reader.price_capacity = kStates + 1;
    reader.data_set = "WORK.BOOK";
    reader.data_set_length = 9;
    reader.inst_type = "Lin";
    reader.inst_type_length = 3;
    check(rskgdso_pos(con, &reader) == 0, "rskgdso_pos");
    double sum = 0;
    for (int64_t i = 1; i <= kPositions; ++i) {
        const std::string& id = ids[static_cast<size_t>(i)];
        // The identifier pointer refers to the static vector's string, which lives for the whole
        // run.
        reader.instrument_number = i;
        reader.inst_id_length = static_cast<int32_t>(id.size());
        reader.inst_id = id.data();
        // Each call fills the prices of the current position, and rskgdso_pos must have opened the
        // reader beforehand.
        check(read_values(con, &reader) == 0, "read_values");
        for (int s = 0; s <= kStates; ++s) sum += prices[2 * static_cast<size_t>(s)];
    }
    // The prices pointer is cleared before rskgdsc_pos, so the closing call never sees the local
    // buffer.
    reader.prices = nullptr;
    rskgdsc_pos(con, &reader);
    return sum;
}

// The same members read row after row with the host's get lists: the sum of every value.
double plain_read() {
    double sum = 0;
    for (int k = 1; k <= kParts; ++k)
        for (char which : {'P', 'V'}) {
            char member[40];
            const int n = std::snprintf(member, sizeof member, "ALLPRICE_%i_%i_1_1_%c", k, kParts, which);
            qor_open_request open{};
            std::memcpy(open.libref, "RBV     ", 8);
            open.member.length = static_cast<int16_t>(n);
            std::memcpy(open.member.text, member, static_cast<size_t>(n));
            std::memcpy(open.member_type, "DATASET ", 8);
            open.mode = QOR_OPEN_INPUT;
            qor_dataset* ds = nullptr;
            check(xoopen(&ds, &open) == 0, "plain open");
            double numbers[3] = {};
            char texts[2][32];
            qor_getlist* get = nullptr;
            check(xvgeti(ds, 3, &get) == 0, "get list");
            // In a V member all three columns are numbers. In a P member, column 1 is a number and
            // columns 2 and 3 go to the two texts.
            for (int c = 1; c <= 3; ++c)
                check(xvgetd(get, c, which == 'V' ? static_cast<void*>(&numbers[c - 1])
                                   : c == 1         ? static_cast<void*>(&numbers[0])
                                                    : static_cast<void*>(texts[c - 2]),
                             which == 'V' || c == 1 ? 8 : 32) == 0,
                      "get variable");
            check(xvgete(get) == 0, "get list end");
            qor_obs_request request{};
            request.dataset = ds;
            while (xoget(&request, QOR_GET_NEXT) == 0) {
                check(xyvget(get, 0) == 0, "plain row");
                // Only a V member's Value column is summed, since the P members hold no prices.
                if (which == 'V') sum += numbers[2];
            }
            xvgett(get);
            xoclose(ds, 0);
        }
    return sum;
}

// Only elapsed time is measured here. `sum` carries the work's result out for the check in main.
double seconds_of(double (*work)(RSKCON*), RSKCON* con, double* sum) {
    const auto start = std::chrono::steady_clock::now();
    *sum = work(con);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adapts plain_read to seconds_of's signature, ignoring the connection.
double plain(RSKCON*) { return plain_read(); }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::EngineStep engine;
    RSKCON* con = engine.con;
    // The fixed directory is cleared first so that no members from an earlier run remain.
    const std::string dir = (std::filesystem::temp_directory_path() / "bench_read_values").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    check(xhlasn2("RBV", dir.c_str(), static_cast<int>(dir.size()), "DISK") == 0, "library");
    RSKINSTTYPE* type = nullptr;
    // The type "Lin" matches the reader's inst_type and the InstType column written into every P
    // member.
    check(engine_routine<EngineSlot::rskclsd>()(con, &type, "Lin", -1, "", 0, "", 0, 0, 0, con->current_environment) == 0,
          "instrument type");
    // The analysis lives on this stack frame and is linked into the run block. It must be unlinked
    // before main returns, which happens after the rounds.
    RSKANLPROC analysis{};
    analysis.kind = 2;
    analysis.first_state = 0;
    analysis.state_count = kStates;
    con->run_block->analyses_head = &analysis;
    write_members();
    // Building the identifiers here keeps that work out of read_back's timing.
    ids_of_positions();

    double expected = 0;
    for (int64_t i = 1; i <= kPositions; ++i)
        for (int s = 0; s <= kStates; ++s) expected += value_of(i, s);
    // The plain read sees each base value once per part.
    double expected_plain = expected;
    // Each V member repeats the base row, so the plain read sees state 0 once per part. For
    // position 1, read_values counts 0.5 once and the plain read counts it twice.
    for (int64_t i = 1; i <= kPositions; ++i) expected_plain += (kParts - 1) * value_of(i, 0);

    double best_ours = 1e300, best_plain = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        double ours_sum = 0, plain_sum = 0;
        const double ours = seconds_of(read_back, con, &ours_sum);
        const double reference = seconds_of(plain, con, &plain_sum);
        // The two reads add their values in different orders, so the sums are compared within a
        // relative 1e-9 rather than exactly.
        check(std::fabs(ours_sum - expected) <= 1e-9 * std::fabs(expected), "read_values sum");
        check(std::fabs(plain_sum - expected_plain) <= 1e-9 * std::fabs(expected_plain), "plain sum");
        best_ours = std::min(best_ours, ours);
        best_plain = std::min(best_plain, reference);
    }
    // The analysis is unlinked and the library released before the directory is removed.
    con->run_block->analyses_head = nullptr;
    xhldas2("RBV");
    std::filesystem::remove_all(dir);
    std::printf("read_values: %lld positions x %d states in %d analysis parts\n", static_cast<long long>(kPositions),
                kStates, kParts);
    std::printf("  read_values  %.3f s\n  plain read   %.3f s\n  ratio        %.2f (target at most 1.5)\n", best_ours,
                best_plain, best_ours / best_plain);
    benchmark::Shutdown();
    return 0;
}

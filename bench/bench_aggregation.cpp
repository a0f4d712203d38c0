// Speed of the aggregation engine: 1,000,000 positions over one hierarchy REGION (10) > DESK
// (100) > TRADER (1,000, numeric) fed with rskgrp0, rolled up with rskgrps, sorted and walked
// with rskgrp1, against SQLite in memory (prepared inserts in one transaction, then GROUP BY
// trader, desk and region and the total). Single-threaded both; the 1,111 sums are cross-checked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "engine/model/categories/categories.h"
#include "engine/model/variables/variables.h"
#include "engine/output/aggregation.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"
#include "host/pool.h"

namespace {

// With 1,000 traders, region = trader / 100 and desk = trader / 10 give 10 regions and 100 desks.
// That makes 1,000 + 100 + 10 + 1 = 1,111 cells, the count that main checks on both sides.
constexpr int kPositions = 1000000;
constexpr int kTraders = 1000;

// The region and desk fields are exactly 8 characters with no terminator. This matches the length
// 8 given to the engine's variables and the 8 bytes bound in SQLite.
struct Position {
    char region[8];
    char desk[8];
    double trader;
    double value;
};

// Sums per cell, keyed by (region, desk, trader) with "" and -1 for totals.
using CellKey = std::tuple<std::string, std::string, double>;
using Sums = std::map<CellKey, double>;

std::vector<Position> make_book() {
    // The fixed seed 42 gives every run, and both sides, the same book. For example, a draw of
    // trader 537 yields region "R0000005", desk "D0000053" and trader 537.
    std::mt19937_64 random(42);
    std::vector<Position> book(kPositions);
    for (Position& p : book) {
        const int trader = static_cast<int>(random() % kTraders);
        char text[16];
        // "%07d" after one letter writes 8 characters plus a NUL into the 16-byte buffer. The
        // memcpy keeps only the 8 characters.
        std::snprintf(text, sizeof text, "R%07d", trader / 100);
        std::memcpy(p.region, text, 8);
        std::snprintf(text, sizeof text, "D%07d", trader / 10);
        std::memcpy(p.desk, text, 8);
        p.trader = trader;
        // random() % 2000001 lies in 0..2000000. Dividing by 100 and subtracting 10000 gives a
        // value in cents from -10000.00 to +10000.00.
        p.value = static_cast<double>(random() % 2000001) / 100.0 - 10000.0;
    }
    return book;
}

// ---- the engine ----
struct EngineSide {
    // The engine's variables point at region, desk and trader below. Each position is copied into
    // these fields before rskgrp0, so an EngineSide must not move once constructed.
    RSKCON* con;
    RSKVARIABLE vars[3];
    char region[8], desk[8];
    double trader = 0;
    RSKCROSSCLASS* cross = nullptr;

    // Registers REGION, DESK and TRADER as instrument variables backed by this object's fields. It
    // then defines the cross-class BYDESK and one hierarchy holding the three names in that order.
    explicit EngineSide(RSKCON* c) : con(c) {
        const char* names[] = {"REGION", "DESK", "TRADER"};
        void* values[] = {region, desk, &trader};
        for (int i = 0; i < 3; ++i) {
            RSKVARIABLE& v = vars[i];
            // The variable is zeroed first so that every member not set below starts at zero.
            std::memset(static_cast<void*>(&v), 0, sizeof v);
            engine_routine<EngineSlot::rskname>()(con, &v.name, names[i], -1);
            v.kind = RSKVKIND_INSTRUMENT;
            v.storage_type = i < 2 ? RSKSTORE_CHAR : RSKSTORE_DOUBLE;
            // All three variables have length 8: two 8-character texts and one 8-byte double.
            v.length = 8;
            v.value = values[i];
            engine_routine<EngineSlot::rsksymd>()(con, &con->current_tables->tables[RSKTAB_VARIABLES], &v.name.name, &v);
        }
        // The length 6 is the length of "BYDESK".
        RSKNAMEREC name{0, 6, const_cast<char*>("BYDESK")};
        RSKCATOBJ* object = nullptr;
        engine_routine<EngineSlot::rskccsd>()(con, &object, &name, nullptr, nullptr);
        cross = static_cast<RSKCROSSCLASS*>(object->object);
        RSKHIERARCHY* h = nullptr;
        engine_routine<EngineSlot::rskccsa>()(con, cross, &h);
        // The names go into the hierarchy in the order REGION, DESK, TRADER, the same order as the
        // levels listed in the file's header.
        for (const char* n : names) {
            RSKNAMEREC key{0, static_cast<uint16_t>(std::strlen(n)), const_cast<char*>(n)};
            engine_routine<EngineSlot::rskhier>()(con, cross, h, &key, 0);
        }
    }

    // This is the rskgrp0 callback: it adds the position's value into the cell's payload. Both
    // must be doubles, to match the sizeof(double) passed to rskgrpd.
    static int add(RSKCON*, void* argument, void* user_data) {
        *static_cast<double*>(user_data) += *static_cast<const double*>(argument);
        return 0;
    }
    // This is the rskgrps callback: it adds one cell's double into another, which is how the desk,
    // region and total cells get their sums.
    static int roll(RSKCON*, void* target, void* source, int, int) {
        *static_cast<double*>(target) += *static_cast<const double*>(source);
        return 0;
    }

    // One whole run: build, feed, roll up, sort and walk; the sums come back in walk order.
    std::vector<double> run(const std::vector<Position>& book, RSKAGGCTL** out) {
        // Each run installs a fresh run block and a 1 MiB pool on the connection. finish() must be
        // called before the next run.
        RSKRUNBLOCK* block = new RSKRUNBLOCK{};
        con->run_block = block;
        con->run_pool = xmpoolc(1 << 20, 1 << 20, 0);
        RSKAGGCTL* control = nullptr;
        // The cell payload is one double, the size that add and roll read and write.
        if (rskgrpd(con, cross, nullptr, &control, sizeof(double)) != 0) std::abort();
        for (const Position& p : book) {
            // The engine reads the current position through the variables' value pointers, so the
            // fields must be filled before each rskgrp0.
            std::memcpy(region, p.region, 8);
            std::memcpy(desk, p.desk, 8);
            trader = p.trader;
            double value = p.value;
            int32_t sequence;
            rskgrp0(con, control, add, &value, &sequence);
        }
        // The roll-up runs before the walk so that the upper cells hold their totals. rskgrp2 runs
        // between the roll-up and the walk.
        rskgrps(con, control, roll, nullptr, nullptr);
        rskgrp2(con, control);
        // The walk callback is a capture-less lambda passed as a plain function pointer, so it
        // reaches the result through a static pointer instead. This makes run non-reentrant.
        static std::vector<double>* sums;
        std::vector<double> result;
        // The reserve uses cell_count (1,111 here), so push_back never reallocates during the
        // timed walk.
        result.reserve(static_cast<size_t>(control->cell_count));
        sums = &result;
        rskgrp1(con, control, [](RSKCON*, void* user_data) {
            sums->push_back(*static_cast<double*>(user_data));
            return 0;
        }, nullptr, nullptr, 1);
        *out = control;
        return result;
    }
    // Releases what run() installed and resets both pointers to null, so the next run starts
    // clean.
    void finish() {
        xmpoold(con->run_pool);
        con->run_pool = nullptr;
        delete con->run_block;
        con->run_block = nullptr;
    }

    // The cells with their keys, for the cross-check.
    Sums keyed(RSKAGGCTL* control) {
        // These are statics for the same reason as in run(): the walk callback cannot capture.
        static Sums* out;
        static RSKAGGCTL* walking;
        Sums sums;
        out = &sums;
        walking = control;
        rskgrp1(con, control, [](RSKCON*, void* user_data) {
            // The key of the cell being visited is read from the control during the walk. Each
            // variable's offset locates its 8-byte slice of the key.
            const char* key = walking->key;
            auto text = [&](int i) {
                const RSKCCVAR* e = walking->variables[i];
                // A slice starting with '+' is mapped to the empty string. That is the total
                // marker used by Sums and by the SQLite side for NULL.
                return key[e->offset] == '+' ? std::string() : std::string(key + e->offset, 8);
            };
            double t;
            // The trader slice is copied out with memcpy rather than read through a cast. A
            // missing value becomes -1, the total marker.
            std::memcpy(&t, key + walking->variables[2]->offset, 8);
            (*out)[{text(0), text(1), qor::is_missing(t) ? -1.0 : t}] = *static_cast<double*>(user_data);
            return 0;
        }, nullptr, nullptr, 1);
        return sums;
    }
};

// ---- SQLite ----
Sums sqlite_run(const std::vector<Position>& book) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE pos(region TEXT, desk TEXT, trader REAL, value REAL)", nullptr, nullptr, nullptr);
    // All million inserts run inside one transaction, so there is a single commit.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO pos VALUES(?,?,?,?)", -1, &insert, nullptr);
    for (const Position& p : book) {
        // SQLITE_STATIC with length 8 binds exactly the 8 unterminated bytes straight from the
        // book, which outlives the step.
        sqlite3_bind_text(insert, 1, p.region, 8, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, p.desk, 8, SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, p.trader);
        sqlite3_bind_double(insert, 4, p.value);
        sqlite3_step(insert);
        // Resetting lets the one prepared statement be reused; the next iteration rebinds all four
        // parameters.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    Sums sums;
    // The four queries give the trader, desk and region levels and the grand total. Their NULL
    // columns map to "" and -1 below, so the keys line up with keyed().
    const char* queries[] = {
        "SELECT region, desk, trader, sum(value) FROM pos GROUP BY trader, desk, region",
        "SELECT region, desk, NULL, sum(value) FROM pos GROUP BY desk, region",
        "SELECT region, NULL, NULL, sum(value) FROM pos GROUP BY region",
        "SELECT NULL, NULL, NULL, sum(value) FROM pos",
    };
    for (const char* q : queries) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, q, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            auto text = [&](int c) {
                const unsigned char* t = sqlite3_column_text(s, c);
                // Text is taken as exactly 8 bytes, like the engine side.
                return t != nullptr ? std::string(reinterpret_cast<const char*>(t), 8) : std::string();
            };
            const double trader = sqlite3_column_type(s, 2) == SQLITE_NULL ? -1.0 : sqlite3_column_double(s, 2);
            sums[{text(0), text(1), trader}] = sqlite3_column_double(s, 3);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return sums;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const std::vector<Position> book = make_book();
    bench::EngineStep step;
    // The engine side runs on the connection of the bench step.
    EngineSide engine(step.con);

    // Cross-check once: the same 1,111 sums within 1e-9 relative.
    RSKAGGCTL* control = nullptr;
    // The sums returned in walk order are discarded here; keyed() walks again to pair each sum
    // with its key.
    engine.run(book, &control);
    const Sums ours = engine.keyed(control);
    engine.finish();
    const Sums theirs = sqlite_run(book);
    // 1,111 = 1 total + 10 regions + 100 desks + 1,000 traders.
    if (ours.size() != 1111 || theirs.size() != 1111) {
        std::fprintf(stderr, "cell counts differ: %zu against %zu (1111 expected)\n", ours.size(), theirs.size());
        return 1;
    }
    for (const auto& [key, sum] : theirs) {
        auto it = ours.find(key);
        // The tolerance is relative, with a floor of 1. A sum of 5,000,000 may differ by 0.005,
        // while a sum of 0.3 may differ by only 1e-9.
        if (it == ours.end() || std::fabs(it->second - sum) > 1e-9 * std::max(1.0, std::fabs(sum))) {
            std::fprintf(stderr, "sums differ at %s/%s/%g\n", std::get<0>(key).c_str(), std::get<1>(key).c_str(),
                         std::get<2>(key));
            return 1;
        }
    }

    // Each timed pass includes finish(), so every pass creates and frees its own pool.
    const double engine_seconds = bench::best_seconds(3, [&] {
        RSKAGGCTL* c = nullptr;
        benchmark::DoNotOptimize(engine.run(book, &c));
        engine.finish();
    });
    // The SQLite timing includes opening the database, creating the table, the inserts and the
    // four queries.
    const double sqlite_seconds = bench::best_seconds(3, [&] { benchmark::DoNotOptimize(sqlite_run(book)); });
    std::printf("aggregation of %d positions into 1111 cells: engine %.3f s, SQLite in memory %.3f s, "
                "ratio %.2fx (target at least 3x)\n",
                kPositions, engine_seconds, sqlite_seconds, sqlite_seconds / engine_seconds);
    std::printf("%s\n", bench::machine_line().c_str());
    return 0;
}

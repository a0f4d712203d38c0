// Speed of stored environments: opening (indexing) an environment of 5,000 objects and 10,000
// variables, and saving it after one change, against the same reads and writes done straight on
// the catalog's SQLite file in the same run. Both print their ratio; results are cross-checked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_support.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/variable_request.h"
#include "host/catalog.h"
#include "host/files.h"
#include "host/kernel.h"
#include "host/lists.h"
#include "host/missing.h"
#include "host/save_support.h"
#include "runtime/core/print_internal.h"
#include "runtime/core/step.h"

namespace {

namespace fs = std::filesystem;

// These are the sizes the checks in run() compare against.
constexpr int kObjects = 5000;
constexpr int kVariables = 10000;
// Each best_of call times this many rounds.
constexpr int kRounds = 5;

// std::exit ends the process without unwinding, so the Engine destructor and its removal of the
// scratch directory do not run after a failure.
void die(const std::string& why) {
    std::fprintf(stderr, "bench_catalog: %s\n", why.c_str());
    std::exit(1);
}

// An engine inside a step with the options a user gets, and a scratch directory for the
// environment and the user profile.
struct Engine {
    RSKCON* con = nullptr;
    qor_step* step = nullptr;
    fs::path root;
    // The log goes to /dev/null and two modules are installed before anything else. The scratch
    // root is named with the process id and emptied first. QORUSER points at its user subdirectory
    // before the step and the engine start. Autosave is switched off once the connection exists.
    Engine() {
        qor_print_set_log_file("/dev/null");
        if (wiinstl((14 << 16) | 381, "TOLVANEA", 1) != 0 || wiinstl((14 << 16) | 383, "TOLVANEC", 1) != 0)
            die("the engine modules cannot be installed");
        root = fs::temp_directory_path() / ("bench_catalog_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "user");
        setenv("QORUSER", (root / "user").c_str(), 1);
        step = qor::runtime::begin_step("ZOZU", "", 0, 1);
        if (engine_routine<EngineSlot::rskinit>()(&con, 0, 0, 0) != 0) die("the engine does not start");
        con->options->current.autosave = 0;
    }
    // Teardown runs in reverse order: make the temporary environment current, stop the engine, end
    // the step, then delete the scratch directory.
    ~Engine() {
        catalog_routine<CatalogSlot::rssenvt>()(con);
        engine_routine<EngineSlot::rskterm>()(con);
        qor::runtime::end_step(step);
        fs::remove_all(root);
    }
    // run() reads the catalog file root/bench.qor7bcat directly with SQLite.
    std::string location() const { return (root / "bench").string(); }
    // Only the location and the create flag vary; callers treat 0 as success.
    int choose(bool create) {
        const std::string where = location();
        return catalog_routine<CatalogSlot::rssenvl>()(con, where.data(), static_cast<int>(where.size()), nullptr, 0,
                                                       nullptr, 0, nullptr, 0, 0, create ? 1 : 0, nullptr, 0);
    }
    // ENVCOPY and BACKSAVE are always switched together. run() sets them again after each rssenvt.
    void set_copies(bool on) {
        con->options->current.envcopy = on ? 1 : 0;
        con->options->current.backsave = on ? 1 : 0;
    }
};

// Defines one interest-rate risk factor of the environment in use.
void define_factor(RSKCON* con, const std::string& name, int i) {
    // Currencies cycle every five names and maturity steps by one every five. For example, i = 12
    // gives GBP with maturity 1 + 12 / 5 = 3.
    static const char* kCurrencies[] = {"USD", "EUR", "GBP", "JPY", "CHF"};
    RSKVARDEF request{};
    request.name = name.c_str();
    request.name_length = -1;
    request.kind = RSKVKIND_FACTOR;
    request.data_type = 1;
    request.role = 321;
    request.currency = kCurrencies[i % 5];
    request.currency_length = 3;
    request.maturity = 1 + i / 5;
    request.maturity_unit = 4;
    request.scale = qor::missing();
    RSKVARIABLE* v = nullptr;
    // Any failed definition ends the process, so a half-built environment is never timed.
    if (engine_routine<EngineSlot::rskvard>()(con, &v, &request) != 0) die("definition of " + name + " failed");
}

// 5,000 filters written into the saved catalog, each named in its member's description.
void write_objects(const fs::path& directory) {
    // The library BENCHENV is assigned to the scratch directory, the one that also holds the
    // environment's catalog.
    if (xhlasn2("BENCHENV", directory.c_str(), -1, nullptr) != 0) die("the library cannot be assigned");
    qor_catalog* catalog = nullptr;
    if (xlopen("BENCHENV", "BENCH", QOR_CO_UPDATE, &catalog) != 0 || qor_catalog_begin(catalog) != 0)
        die("the catalog cannot be opened");
    qor_list* list = nullptr;
    // One item list is built once and reused for all 5,000 writes. OBJTYPE is inserted once; NAME
    // and WHERE are set for each object.
    slnewl(&list, nullptr, 84);
    slinsc(list, "FILTER", QOR_SL_APPEND, "OBJTYPE");
    for (int i = 0; i < kObjects; ++i) {
        char member[16], name[40];
        // Members run from F00000 to F04999. For i = 42 the name is Position_filter_00042, and
        // that name is also passed as the member's description, which reference_open indexes by.
        std::snprintf(member, sizeof member, "F%05d", i);
        std::snprintf(name, sizeof name, "Position_filter_%05d", i);
        slsnc(list, "NAME", name);
        slsnc(list, "WHERE", "notional > " + std::to_string(i));
        qor_entry* entry = nullptr;
        // Each filter is written as a RISK11 member, the type that reference_open counts as an
        // object.
        if (xlmopen(catalog, member, "RISK11", QOR_CO_OUTPUT, &entry, name) != 0 || afwrlst(entry, list) != 0 ||
            xlmclos(entry, 0) != 0)
            die("an object cannot be written");
    }
    sldel(list, 0);
    // All 5,000 members are committed together, then the catalog is closed and the library
    // deassigned.
    if (qor_catalog_commit(catalog) != 0) die("the objects cannot be committed");
    xlclose(catalog, 0);
    xhldas2("BENCHENV");
}

// The reference's view of an environment: every object under its name and every variable under
// its name with the items it was stored with.
struct Index {
    // The variables map holds pointers into the lists owned by packed. clear() empties both maps
    // before deleting those lists, so no stale pointer is left behind.
    std::unordered_map<std::string, std::string> objects;   // name -> member
    std::unordered_map<std::string, qor_list*> variables;  // name -> its item list (owned by `packed`)
    std::vector<qor_list*> packed;                          // the decoded variable entries
    std::vector<std::string> packed_members;                // and their member names
    void clear() {
        objects.clear();
        variables.clear();
        packed_members.clear();
        for (qor_list* list : packed) sldel(list, 0);
        packed.clear();
    }
    ~Index() { clear(); }
};

struct Db {
    sqlite3* db = nullptr;
    // Opens an existing file read-write without creating it. The 10-second busy timeout makes lock
    // waits retry instead of failing at once.
    explicit Db(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die("sqlite open");
        sqlite3_busy_timeout(db, 10000);
    }
    ~Db() { sqlite3_close(db); }
};

// With ENVCOPY an environment is opened on a working copy of its catalog, so the reference
// first copies the catalog with SQLite's online backup and then reads the copy.
void reference_copy(const fs::path& from, const fs::path& to) {
    // The old copy is removed first so the backup writes into a new file.
    fs::remove(to);
    Db source(from);
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        die("sqlite open of the copy");
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source.db, "main");
    // A step of -1 copies every page at once, so only SQLITE_DONE counts as success.
    if (backup == nullptr || sqlite3_backup_step(backup, -1) != SQLITE_DONE) die("sqlite backup");
    sqlite3_backup_finish(backup);
    sqlite3_close(target);
}

// The reference open: one SELECT over the catalog; objects indexed by the name in their
// description, variable entries decoded and each variable indexed by its NAME item.
void reference_open(const fs::path& file, Index& index) {
    // reference_open is called again and again on the same Index, so earlier contents are dropped
    // first.
    index.clear();
    Db db(file);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.db, "SELECT name, type, description, data FROM entries", -1, &st, nullptr) != SQLITE_OK)
        die("sqlite prepare");
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string member(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        std::string type(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        // RISK11 rows are indexed by their description bytes. RISK13 rows are decoded, and each
        // variable under _VARLIST is indexed by its NAME item.
        if (type == "RISK11") {
            std::string name(static_cast<const char*>(sqlite3_column_blob(st, 2)),
                             static_cast<size_t>(sqlite3_column_bytes(st, 2)));
            index.objects.emplace(std::move(name), std::move(member));
        } else if (type == "RISK13") {
            qor_list* list = nullptr;
            slnewl(&list, nullptr, 84);
            if (qor_list_decode(sqlite3_column_blob(st, 3), static_cast<size_t>(sqlite3_column_bytes(st, 3)), list,
                                nullptr) != 0)
                die("a variable entry cannot be decoded");
            // The decoded list is kept in packed before its sub-lists are indexed; the map's
            // pointers stay valid until clear().
            index.packed.push_back(list);
            index.packed_members.push_back(member);
            qor_list* variables = nullptr;
            if (slgnl(list, "_VARLIST", &variables) != 0) die("a variable entry has no _VARLIST");
            // List items are numbered from 1.
            for (int i = 1, n = slcnt(variables); i <= n; ++i) {
                qor_list* variable = nullptr;
                std::string_view name;
                // If a NAME appears twice, emplace keeps the first entry.
                if (slitml(variables, i, &variable) == 0 && slgnc(variable, "NAME", &name) == 0)
                    index.variables.emplace(std::string(name), variable);
            }
        }
    }
    sqlite3_finalize(st);
}

// The reference save: the same packed entries built again from the variables' items, encoded and
// written in one transaction that replaces them under their names.
void reference_save(const fs::path& file, const Index& index) {
    Db db(file);
    // BEGIN IMMEDIATE takes the write lock up front, and the one COMMIT at the end covers every
    // entry.
    sqlite3_exec(db.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // INSERT OR REPLACE keyed by the member name overwrites the existing entry, with an empty
    // description and zero timestamps.
    if (sqlite3_prepare_v2(db.db,
                           "INSERT OR REPLACE INTO entries (name, type, description, created_us, modified_us, data) "
                           "VALUES (?, 'RISK13', x'', 0, 0, ?)",
                           -1, &st, nullptr) != SQLITE_OK)
        die("sqlite prepare");
    std::string blob;
    for (size_t number = 0; number < index.packed.size(); ++number) {
        const qor_list* stored = index.packed[number];
        qor_list* stored_variables = nullptr;
        slgnl(stored, "_VARLIST", &stored_variables);
        qor_list* entry = nullptr;
        slnewl(&entry, nullptr, 84);
        qor_list* variables = nullptr;
        slnewl(&variables, nullptr, 84);
        // The entry is rebuilt from scratch: a new _VARLIST list receives a copy of each stored
        // variable list under its original item name.
        slinsl(entry, slid(variables), QOR_SL_APPEND, "_VARLIST");
        for (int i = 1, n = slcnt(stored_variables); i <= n; ++i) {
            qor_list* variable = nullptr;
            std::string_view item_name;
            slitml(stored_variables, i, &variable);
            slni(stored_variables, i, &item_name);
            qor_list* copy = nullptr;
            slnewl(&copy, nullptr, 84);
            slcopy(variable, copy);
            slinsl(variables, slid(copy), QOR_SL_APPEND, item_name);
            sldel(copy, 0);   // the entry holds it
        }
        // The local handle is released after insertion, as with each copy above.
        sldel(variables, 0);
        // _LISTNO_ starts at 0 and is carried from the stored entry into the rebuilt one.
        double list_number = 0;
        slgnd(stored, "_LISTNO_", &list_number);
        slinsd(entry, list_number, QOR_SL_APPEND, "_LISTNO_");
        qor_list_encode(entry, &blob);
        sldel(entry, 0);
        // SQLITE_TRANSIENT makes SQLite copy both values, since blob is rewritten for the next
        // entry.
        sqlite3_bind_text(st, 1, index.packed_members[number].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) die("sqlite insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    if (sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) die("sqlite commit");
}

// The best wall and processor time of kRounds runs of work(); prepare() runs untimed before each.
struct Best {
    // Both fields start at 1e30 so the first round always sets them.
    double wall = 1e30, cpu = 1e30;
};
// Wall time and processor time are minimised separately, so the two bests may come from different
// rounds. prepare() runs outside the timed span.
template <typename Prepare, typename Work>
Best best_of(Prepare prepare, Work work) {
    Best best;
    for (int r = 0; r < kRounds; ++r) {
        prepare();
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = bench::thread_cpu_seconds();
        work();
        best.cpu = std::min(best.cpu, bench::thread_cpu_seconds() - c0);
        best.wall = std::min(best.wall, bench::seconds_since(t0));
    }
    return best;
}

// The ratios are ours over the reference's. The target is only printed, not checked.
void print_ratio(const char* what, const char* reference, double target, const Best& ours, const Best& theirs) {
    std::printf("%s: %.1f ms (processor %.1f ms); %s %.1f ms (processor %.1f ms); ratio %.2f, processor time "
                "%.2f (target %g)\n",
                what, 1e3 * ours.wall, 1e3 * ours.cpu, reference, 1e3 * theirs.wall, 1e3 * theirs.cpu,
                ours.wall / theirs.wall, ours.cpu / theirs.cpu, target);
}

// Counts variables whose names start with "RF", which covers RF0..RF9999 and every RFEXTRA
// variable.
int own_variables(RSKCON* con) {
    int n = 0;
    for (const RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if (v->name.name.length > 0 && v->name.name.text[0] == 'R' && v->name.name.text[1] == 'F') ++n;
    return n;
}

void run(Engine& engine, bool copies) {
    RSKCON* con = engine.con;
    engine.set_copies(copies);
    const fs::path catalog_file = engine.root / "bench.qor7bcat";
    // Both routines are fetched once, outside the timed work.
    auto rssenvt = catalog_routine<CatalogSlot::rssenvt>();
    auto rssenva = catalog_routine<CatalogSlot::rssenva>();

    // Open: the temporary environment is made current (not timed) before each open.
    const Best ours_open = best_of(
        [&] {
            // Before each timed open, the temporary environment is made current and the copy
            // options are set again.
            rssenvt(con);
            engine.set_copies(copies);
        },
        [&] {
            if (engine.choose(false) != 0) die("the environment does not open");
        });
    Index index;
    const fs::path copy_file = engine.root / "reference_copy.sqlite";
    // The reference reads into the same Index each round; only the last round's result remains for
    // the checks below.
    const Best reference_open_time = best_of([] {}, [&] {
        if (copies) {
            reference_copy(catalog_file, copy_file);
            reference_open(copy_file, index);
        } else {
            reference_open(catalog_file, index);
        }
    });
    if (own_variables(con) < kVariables) die("the open lost variables");
    // Objects must number exactly 5,000. Variables only need to reach at least 10,000, because the
    // first run's saves have already added RFEXTRA variables by the second run.
    if (index.objects.size() != static_cast<size_t>(kObjects) || index.variables.size() < static_cast<size_t>(kVariables))
        die("the reference open lost entries");

    // Save after one change: one more variable defined (not timed), then the save.
    static int extra = 0;
    const Best ours_save = best_of(
        [&] {
            ++extra;
            define_factor(con, "RFEXTRA" + std::to_string(extra), extra);
        },
        [&] {
            if (rssenva(con) != 0) die("the save failed");
        });
    // The real catalog is read back after the saves, expecting 10,005 variables after the first
    // run and 10,010 after the second.
    reference_open(catalog_file, index);
    if (index.variables.size() != static_cast<size_t>(kVariables + extra)) die("the save lost variables");
    // With BACKSAVE a save keeps the previous catalog: the reference copies it aside first.
    const fs::path backup_file = engine.root / "reference_backup.sqlite";
    // The reference save rewrites the entries just read back at 1012. With copies it first makes a
    // backup copy, standing in for BACKSAVE.
    const Best reference_save_time = best_of([] {}, [&] {
        if (copies) reference_copy(catalog_file, backup_file);
        reference_save(catalog_file, index);
    });

    const std::string mode = copies ? "ENVCOPY BACKSAVE (defaults)" : "NOENVCOPY NOBACKSAVE";
    const char* reference = copies ? "SQLite backup copy, select and decode" : "SQLite select and decode";
    const std::string open = "open, " + std::to_string(kObjects) + " objects and " + std::to_string(kVariables) +
                             " variables, " + mode;
    // The target is 2 for the open and 3 for the save.
    print_ratio(open.c_str(), reference, 2, ours_open, reference_open_time);
    print_ratio(("save after one change, " + mode).c_str(),
                copies ? "SQLite backup copy and one transaction" : "SQLite one transaction", 3, ours_save,
                reference_save_time);
}

void build_environment(Engine& engine) {
    // The environment is created without copies, filled with RF0..RF9999 and saved. The temporary
    // environment is then made current before the 5,000 objects are written into the same
    // directory.
    engine.set_copies(false);
    if (engine.choose(true) != 0) die("the environment cannot be created");
    for (int i = 0; i < kVariables; ++i) define_factor(engine.con, "RF" + std::to_string(i), i);
    if (catalog_routine<CatalogSlot::rssenva>()(engine.con) != 0) die("the first save failed");
    catalog_routine<CatalogSlot::rssenvt>()(engine.con);
    write_objects(engine.root);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    {
        // The inner scope makes the Engine destructor shut the engine down and delete the scratch
        // files before the machine line is printed.
        Engine engine;
        build_environment(engine);
        // The run with copies goes first; its saves add five variables that the second run's
        // checks allow for.
        run(engine, true);
        run(engine, false);
    }
    std::printf("%s\n", bench::machine_line().c_str());
    benchmark::Shutdown();
    return 0;
}

// The result-database registry while the n-th allocation of the process fails (operator new and
// SQLite's own allocations alike), for every n until the scenario runs through: each failure is
// answered with the registry's code and a message, nothing escapes, and the file left behind is
// always a whole registry (each change is there completely or not at all).
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/pool.h"
#include "host/print.h"
#include "host/registry.h"
#include "tests/support/scratch.h"

namespace {

// SQLite's allocator, counted against qor_pool_fail_nth like every other allocation.
sqlite3_mem_methods g_default_methods;

void* counted_malloc(int bytes) { return qor_fail_this_allocation() ? nullptr : g_default_methods.xMalloc(bytes); }
void* counted_realloc(void* block, int bytes) {
    return qor_fail_this_allocation() ? nullptr : g_default_methods.xRealloc(block, bytes);
}

class RegistryUnderMemoryFailure : public ::testing::Test {
protected:
    void SetUp() override {
        scratch.open("qor_registry_memory_");
        // Thousands of runs, each committing several times: on a memory file system when there
        // is one, where a sync costs nothing.
        place = scratch.dir;
        if (std::filesystem::is_directory("/dev/shm")) {
            place = std::filesystem::path("/dev/shm") / scratch.dir.filename();
            std::filesystem::create_directories(place);
        }
        ASSERT_EQ(xoptcst("METAREPOSITORY", place.c_str(), -1), 0);
        sqlite3_shutdown();
        ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_default_methods), SQLITE_OK);
        sqlite3_mem_methods counted = g_default_methods;
        counted.xMalloc = counted_malloc;
        counted.xRealloc = counted_realloc;
        ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &counted), SQLITE_OK);
        ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
    }
    void TearDown() override {
        qor_pool_fail_nth(0);
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_MALLOC, &g_default_methods);
        sqlite3_initialize();
        xoptcst("METAREPOSITORY", "", 0);
        if (place != scratch.dir) std::filesystem::remove_all(place);
        scratch.close();
    }
    ScratchArea scratch;
    std::filesystem::path place;
};

// What the scenario hands the services, made before the failures are armed: the scenario's own
// code allocates nothing (a failure there would be the test's, not the registry's).
struct Arguments {
    std::string res, old_name = "OLDNAME", name = "RES", description = "Repository";
    std::string condition = "OBJNAME='OLDNAME'", all = "_ALL_";
    std::string map = "CUBE_1", folder = "LOV Tree", block = "OLAP_CUBE=CUBE_1\nOLAP_IM_FOLDER=LOV Tree";
    qor::runtime::Registration renamed;
    std::vector<qor::runtime::RegisteredDatabase> databases{{"RES", "SCEN", "RES.SCEN", "", "desk ALL", "desk PL"}};
    std::vector<qor::runtime::Registration> rows;
    std::vector<qor::runtime::RegisteredDatabase> listed;
};

// Registers, renames, records databases and a map, lists, refreshes and deletes; the first
// failing service's code (after its message, as the registry's callers print it), else 0.
int scenario(Arguments& a) {
    int rc = qor::runtime::registry_create(a.old_name, a.res, a.description);
    if (rc == 0) rc = qor::runtime::registry_select(a.condition, &a.rows);
    if (rc == 0 && a.rows.size() != 1) return 99;
    if (rc == 0) rc = qor::runtime::registry_write_back(a.old_name, a.renamed);
    if (rc == 0) rc = qor::runtime::registry_record_databases(a.name, a.databases);
    if (rc == 0) rc = qor::runtime::registry_record_map(a.map, a.map, a.folder, a.block);
    if (rc == 0) rc = qor::runtime::registry_list(&a.rows, &a.listed);
    if (rc == 0 && (a.rows.size() != 1 || a.listed.size() != 1)) return 98;
    if (rc == 0) rc = qor::runtime::registry_refresh(a.all);
    if (rc == 0) rc = qor::runtime::registry_delete(a.name);
    if (rc != 0) xprrlog(1, rc);
    return rc;
}

TEST_F(RegistryUnderMemoryFailure, EveryChangeWholeOrNotAtAll) {
    const std::string res = (place / "res").string();
    std::filesystem::create_directories(res);
    const std::string file = (place / "registry.qor7breg").string();
    const std::vector<int> answers = {QOR_REG_NO_MEMORY, QOR_REG_IO};
    xmemdef();
    long n = 1;
    for (; n < 20000; ++n) {
        std::filesystem::remove(file);
        const std::string before = scratch.log();
        Arguments arguments;
        arguments.res = res;
        arguments.renamed.name = arguments.name;
        arguments.renamed.path = res;
        arguments.rows.reserve(4);
        arguments.listed.reserve(4);
        qor_pool_fail_nth(n);
        int answer = -1;
        try {
            answer = scenario(arguments);
        } catch (const std::exception& e) {
            qor_pool_fail_nth(0);
            FAIL() << "an exception escaped at allocation " << n << ": " << e.what();
        }
        const bool reached = qor_pool_fail_nth(0) == 0;
        xmemdef();
        if (!reached) {
            EXPECT_EQ(answer, 0) << "the unarmed run failed";
            break;
        }
        if (answer != 0) {
            EXPECT_TRUE(std::find(answers.begin(), answers.end(), answer) != answers.end())
                << "allocation " << n << " gave answer " << answer;
            EXPECT_NE(scratch.log().substr(before.size()).find("ERROR"), std::string::npos)
                << "allocation " << n << " failed without a message";
        }
        // Whatever happened, the file (when one was made) is a whole registry.
        std::vector<qor::runtime::Registration> rows;
        std::vector<qor::runtime::RegisteredDatabase> databases;
        EXPECT_EQ(qor::runtime::registry_list(&rows, &databases), 0) << "allocation " << n;
        for (const auto& d : databases)
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.name == d.registration; }))
                << "allocation " << n << ": a database without its registration";
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(n, 10) << "the scenario never reached an allocation";
}

}  // namespace

// The result-database registry file and its services: a damaged file or one of a newer schema is
// refused and left byte for byte as it was, a change that would take a held name changes nothing,
// the selections it understands, the refresh that drops registrations of gone directories, and
// the directory identifier (the same for every path of a directory, new for a directory made anew).
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/registry.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;
using qor::runtime::Registration;

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        scratch.open("qor_registry_");
        ASSERT_EQ(xoptcst("METAREPOSITORY", scratch.dir.c_str(), -1), 0);
    }
    void TearDown() override {
        xoptcst("METAREPOSITORY", "", 0);
        scratch.close();
    }
    std::string file() const { return (scratch.dir / "registry.qor7breg").string(); }
    std::string directory(const char* name) {
        fs::path p = scratch.dir / name;
        fs::create_directories(p);
        return p.string();
    }
    static std::string bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs SQL on the registry file directly, as another program could.
    void sql(const std::string& text) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ScratchArea scratch;
};

// Every service refuses a file that is no registry (text, an SQLite file of another kind, a
// truncated registry) or one of a newer schema, with its own code, and never writes to it.
TEST_F(Registry, DamagedOrNewerFilesAreRefusedUntouched) {
    const std::string res = directory("res");
    ASSERT_EQ(qor::runtime::registry_create("RES", res, "Repository"), 0);
    const std::string good = bytes(file());
    struct Case {
        const char* what;
        std::string content;
        int code;
    };
    std::vector<Case> cases = {
        {"text", "definitely not a database\n", QOR_REG_DAMAGED},
        {"truncated", good.substr(0, good.size() / 2), QOR_REG_DAMAGED},
    };
    {
        // An SQLite file of another kind, and a registry whose schema is newer.
        const std::string other = (scratch.dir / "other.db").string();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        cases.push_back({"another kind", bytes(other), QOR_REG_DAMAGED});
        sql("UPDATE meta SET value = '2' WHERE key = 'schema_version'");
        cases.push_back({"newer", bytes(file()), QOR_REG_NEWER});
        // A registry whose index of names is out of step with its table (found by the fuzzer):
        // SQLite's quick check passes it, and a change would have been written into it.
        cases.push_back({"index out of step",
                         bytes(std::string(QOR_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_registry_file/index_out_of_step"),
                         QOR_REG_DAMAGED});
    }
    for (const Case& c : cases) {
        {
            std::ofstream out(file(), std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        Registration r;
        std::vector<Registration> rows;
        std::vector<qor::runtime::RegisteredDatabase> databases;
        int count = 0;
        std::string made;
        EXPECT_EQ(qor::runtime::registry_find("RES", &r), c.code) << c.what;
        EXPECT_EQ(qor::runtime::registry_count("RES", &count), c.code) << c.what;
        EXPECT_EQ(qor::runtime::registry_create("NEW", res, "x"), c.code) << c.what;
        EXPECT_EQ(qor::runtime::registry_delete("RES"), c.code) << c.what;
        EXPECT_EQ(qor::runtime::registry_refresh("_ALL_"), c.code) << c.what;
        EXPECT_EQ(qor::runtime::registry_list(&rows, &databases), c.code) << c.what;
        EXPECT_EQ(qor::runtime::registry_record_map("M_1", "M", "LOV Tree", "OLAP_CUBE=M"), c.code) << c.what;
        EXPECT_EQ(qor::runtime::registry_metadata_library("meta", &made), c.code) << c.what;
        EXPECT_EQ(bytes(file()), c.content) << c.what << ": the file was written";
    }
}

// Renaming onto a name another registration holds, or creating a held name, changes nothing;
// a rename carries the recorded databases along.
TEST_F(Registry, HeldNamesChangeNothing) {
    const std::string a = directory("a"), b = directory("b");
    ASSERT_EQ(qor::runtime::registry_create("ALPHA", a, "first"), 0);
    ASSERT_EQ(qor::runtime::registry_create("BETA", b, "second"), 0);
    ASSERT_EQ(qor::runtime::registry_record_databases("ALPHA", {{"ALPHA", "scen", "alpha.scen", "", "desk", "desk PL"}}), 0);
    const std::string before = bytes(file());
    EXPECT_EQ(qor::runtime::registry_create("beta", a, "again"), QOR_REG_EXISTS);
    Registration changed;
    ASSERT_EQ(qor::runtime::registry_find("ALPHA", &changed), 0);
    changed.name = "Beta";
    EXPECT_EQ(qor::runtime::registry_write_back("ALPHA", changed), QOR_REG_EXISTS);
    EXPECT_EQ(bytes(file()), before);
    changed.name = "GAMMA";
    EXPECT_EQ(qor::runtime::registry_write_back("alpha", changed), 0);
    std::vector<Registration> rows;
    std::vector<qor::runtime::RegisteredDatabase> databases;
    ASSERT_EQ(qor::runtime::registry_list(&rows, &databases), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "GAMMA");
    ASSERT_EQ(databases.size(), 1u);
    EXPECT_EQ(databases[0].registration, "GAMMA");
    EXPECT_EQ(databases[0].two_level, "ALPHA.SCEN");
    EXPECT_EQ(qor::runtime::registry_write_back("ALPHA", changed), QOR_REG_NOT_FOUND);
}

// Selections by OBJNAME='..' and ID='..' (keyword case and blanks around '=' ignored); anything
// else, including a quote inside the value, is refused.
TEST_F(Registry, Selections) {
    const std::string a = directory("a");
    ASSERT_EQ(qor::runtime::registry_create("ALPHA", a, "first"), 0);
    const std::string id = "A0000001." + qor::runtime::directory_identifier(a);
    struct Case {
        std::string condition;
        int code;
        size_t rows;
    };
    const Case cases[] = {
        {"OBJNAME='ALPHA'", 0, 1},     {"objname = 'alpha'", 0, 1}, {"ID='" + id + "'", 0, 1},
        {"ID='A0000001.ZZZZZZZZ'", 0, 0}, {"OBJNAME='NONE'", 0, 0},  {"PATH='" + a + "'", QOR_REG_BAD_CONDITION, 0},
        {"OBJNAME=ALPHA", QOR_REG_BAD_CONDITION, 0}, {"OBJNAME='AL'PHA'", QOR_REG_BAD_CONDITION, 0},
        {"", QOR_REG_BAD_CONDITION, 0},
    };
    for (const Case& c : cases) {
        std::vector<Registration> rows;
        EXPECT_EQ(qor::runtime::registry_select(c.condition, &rows), c.code) << c.condition;
        EXPECT_EQ(rows.size(), c.rows) << c.condition;
    }
}

// The refresh drops registrations whose directory is gone (a note names each) and keeps the rest.
TEST_F(Registry, RefreshDropsGoneDirectories) {
    const std::string kept = directory("kept"), gone = directory("gone");
    ASSERT_EQ(qor::runtime::registry_create("KEPT", kept, "Repository"), 0);
    ASSERT_EQ(qor::runtime::registry_create("GONE", gone, "Repository"), 0);
    ASSERT_EQ(qor::runtime::registry_record_databases("GONE", {{"GONE", "scen", "gone.scen", "", "", ""}}), 0);
    fs::remove_all(gone);
    EXPECT_EQ(qor::runtime::registry_refresh("_ALL_"), 0);
    std::vector<Registration> rows;
    std::vector<qor::runtime::RegisteredDatabase> databases;
    ASSERT_EQ(qor::runtime::registry_list(&rows, &databases), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "KEPT");
    EXPECT_TRUE(databases.empty());
    EXPECT_NE(scratch.log().find("NOTE: The registration GONE (" + gone + ") was removed"), std::string::npos)
        << scratch.log();
}

// One identifier for every path of a directory; a directory made anew under the same name gets
// another; none for a missing path or a file.
TEST_F(Registry, DirectoryIdentifier) {
    const std::string a = directory("a");
    const std::string id = qor::runtime::directory_identifier(a);
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_of(" ILOU"), std::string::npos) << id;
    EXPECT_EQ(qor::runtime::directory_identifier(a + "/../a/."), id);
    fs::create_directory_symlink(a, scratch.dir / "link");
    EXPECT_EQ(qor::runtime::directory_identifier((scratch.dir / "link").string()), id);
    // Another directory kept alive meanwhile, so that the inode is not simply handed back.
    const std::string b = directory("b");
    fs::remove_all(a);
    EXPECT_EQ(qor::runtime::directory_identifier(a), "        ");
    fs::create_directories(a);
    EXPECT_NE(qor::runtime::directory_identifier(a), qor::runtime::directory_identifier(b));
    std::ofstream(scratch.dir / "plain") << "x";
    EXPECT_EQ(qor::runtime::directory_identifier((scratch.dir / "plain").string()), "        ");
}

}  // namespace

namespace {

// A metadata library's directory lies under the registry's directory, is made when missing and
// recorded; a name that would leave that directory is refused.
TEST_F(Registry, MetadataLibraryDirectory) {
    std::string made;
    ASSERT_EQ(qor::runtime::registry_metadata_library("OlapMeta", &made), 0);
    EXPECT_EQ(made, (scratch.dir / "libraries" / "olapmeta").string());
    EXPECT_TRUE(fs::is_directory(made));
    std::string again;
    EXPECT_EQ(qor::runtime::registry_metadata_library("OLAPMETA", &again), 0);
    EXPECT_EQ(again, made);
    for (const char* bad : {"", "../up", "a/b", "."}) {
        std::string none;
        EXPECT_EQ(qor::runtime::registry_metadata_library(bad, &none), QOR_REG_BAD_ARGUMENT) << bad;
        EXPECT_TRUE(none.empty());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, directory FROM metadata_libraries", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "OLAPMETA");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))), made);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    sqlite3_close(db);
    // The listing gives them by name.
    ASSERT_EQ(qor::runtime::registry_metadata_library("Archive", &again), 0);
    std::vector<qor::runtime::MetadataLibrary> listed;
    ASSERT_EQ(qor::runtime::registry_metadata_libraries(&listed), 0);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "ARCHIVE");
    EXPECT_EQ(listed[1].name, "OLAPMETA");
    EXPECT_EQ(listed[1].directory, made);
}

}  // namespace

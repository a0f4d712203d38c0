// Output objects through the entry table: names and directories, redefinition, verification,
// the listing with and without GENERIC, DELETE, and the end of a run: close order, empty data
// sets, a failed close, and the archive that collects the closed data sets.
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "common/files/names.h"
#include "engine/model/names/name_records.h"
#include "engine/model/projects/projects.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/run_block.h"
#include "host/dataset.h"
#include "host/macro.h"
#include "host/missing.h"
#include "runtime/storage/libraries.h"
#include "tests/engine/dataset_writer.h"
#include "tests/engine/definitions_fixture.h"

namespace {

namespace fs = std::filesystem;

// Fixture that defines output objects through the rskoutd entry in create, verify or load mode and
// reads the output record hung off the returned catalogue object.
class OutputObjects : public DefinitionsTest {
protected:
    // Defines `name` under `parent` (empty: the environment's directory); the record or null.
    RSKOUTOBJ* define(const char* name, const std::string& parent, int create, int* rc = nullptr) {
        RSKNAMEREC key = name_of(name);
        RSKNAMEREC path = name_of(parent.c_str());
        // Starts null so that a definition which makes no catalogue object yields nullptr from
        // define.
        RSKCATOBJ* object = nullptr;
        const int result = engine_routine<EngineSlot::rskoutd>()(con, &object, &key, nullptr, &path, create, nullptr);
        if (rc != nullptr) *rc = result;
        return object != nullptr ? static_cast<RSKOUTOBJ*>(object->object) : nullptr;
    }
    // Tests note the log size before a call and read back only what that call wrote.
    std::string since(size_t at) { return log().substr(at); }
    static std::string path_of(const RSKOUTOBJ* object) { return std::string(object->path, object->path_length); }
};

// The host's SYSJOBID symbol holds the current process id as decimal text.
TEST(HostStart, JobIdIsTheProcessId) {
    char value[32] = {};
    ASSERT_GT(xjsymget(xalanch(), "SYSJOBID", 8, value, sizeof value), 0);
    EXPECT_EQ(std::string(value), std::to_string(::getpid()));
}

TEST_F(OutputObjects, NamesBecomeTheirOwnDirectoriesUnderTheParent) {
    struct Case {
        const char* name;
        const char* directory;       // made under the parent; null: refused
        bool note_1402;
    };
    // The name "q1 res/A" becomes the directory q1_res_A with a 598/1402 note. An empty name
    // becomes risk_results. The names "." and ".." are refused with result 1 and no object.
    const Case cases[] = {
        {"q1 res/A", "q1_res_A", true},
        {"", "risk_results", false},
        {"plain", "plain", false},
        {".", nullptr, false},
        {"..", nullptr, false},
    };
    // The parent does not exist yet. The first accepted definition makes it along with its own
    // directory.
    const std::string parent = (dir_ / "results").string();   // made on the way
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t at = log().size();
        int rc = -1;
        RSKOUTOBJ* object = define(c.name, parent, RSKOUTD_CREATE, &rc);
        const std::string said = since(at);
        EXPECT_EQ(said.find("598/1402") != std::string::npos, c.note_1402) << said;
        if (c.directory == nullptr) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_EQ(rc, 0) << said;
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(path_of(object), (fs::path(parent) / c.directory).string());
        EXPECT_TRUE(fs::is_directory(fs::path(parent) / c.directory));
    }
    // Refused names made nothing but the named ones: the parent holds exactly three directories.
    int entries = 0;
    // Only directories are counted, so the expected three are q1_res_A, risk_results and plain.
    for (const auto& entry : fs::directory_iterator(parent)) entries += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(entries, 3);
}

TEST_F(OutputObjects, AParentThatCannotBeMadeFailsTheDefinition) {
    // A plain file stands where the parent path needs a directory, so making the parent fails. The
    // log shows both 598/1412 and 598/1401, and the result is 1.
    std::ofstream(dir_ / "blocker") << "a file, not a directory";
    const size_t at = log().size();
    int rc = -1;
    define("Blocked", (dir_ / "blocker" / "below").string(), RSKOUTD_CREATE, &rc);
    EXPECT_EQ(rc, 1);
    const std::string said = since(at);
    EXPECT_NE(said.find("598/1412"), std::string::npos) << said;
    EXPECT_NE(said.find("598/1401"), std::string::npos) << said;
}

TEST_F(OutputObjects, NoMemoryForARecordLeavesNoObject) {
    // Emptying the free list forces the next record to come from the pool, and failing the first
    // pool allocation makes that definition fail. The result is 1 with exactly one 598/2797
    // message, no catalogue entry and no directory.
    con->free_lists->output_objects = nullptr;
    qor_pool_fail_nth(1);
    int rc = -1;
    EXPECT_EQ(define("Starved", dir_.string(), RSKOUTD_CREATE, &rc), nullptr);
    // Injection is switched off before the later definitions, so they allocate normally.
    qor_pool_fail_nth(0);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(count_of(log(), "598/2797"), 1);
    RSKNAMEREC key = name_of("Starved");
    EXPECT_EQ(engine_routine<EngineSlot::rskout>()(con, &key), nullptr);
    EXPECT_FALSE(fs::exists(dir_ / "Starved"));
    // The eleventh object takes a record from a second block of ten.
    std::vector<RSKOUTOBJ*> records;
    for (int i = 0; i < 11; ++i) {
        const std::string name = "Obj" + std::to_string(i);
        records.push_back(define(name.c_str(), dir_.string(), RSKOUTD_CREATE));
        ASSERT_NE(records.back(), nullptr);
    }
    // The first ten records are consecutive in one block, so the tenth lies nine records after the
    // first.
    EXPECT_EQ(records[9] - records[0], 9);
    const std::less<const RSKOUTOBJ*> before;
    // Checks that the eleventh record lies outside the first block's range. std::less gives a
    // total order even for pointers into different allocations, where the built-in < would be
    // unspecified.
    EXPECT_FALSE(!before(records[10], records[0]) && before(records[10], records[0] + 10));
}

TEST_F(OutputObjects, RedefiningKeepsTheRecordAndForgetsItsFiles) {
    // A redefinition of an existing name returns the same record with result 0 and a 598/1414
    // note. It empties the file list and resets the count.
    RSKOUTOBJ* object = define("Run1", dir_.string(), RSKOUTD_CREATE);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(rskout_add_file(con, object, RSKOUTFILE_DATA, RSKRES_SUMMARY, "SUMMARY", -1, "a", 1), nullptr);
    RSKOUTFILE* last = rskout_add_file(con, object, RSKOUTFILE_MDDB, RSKRES_SUMMARY, "SUMMARY", -1, "b", 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(object->file_count, 2);

    // The directory exists now: it is used as it is, with a note and result 0.
    const size_t at = log().size();
    int rc = -1;
    EXPECT_EQ(define("Run1", dir_.string(), RSKOUTD_CREATE, &rc), object);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(since(at).find("598/1414"), std::string::npos) << since(at);
    EXPECT_EQ(object->file_count, 0);
    EXPECT_EQ(object->files_head, nullptr);
    EXPECT_EQ(object->files_tail, nullptr);
    // Both entries went back to their free list, the last one on top.
    EXPECT_EQ(con->free_lists->output_files, last);
}

TEST_F(OutputObjects, RemovingAFileKeepsTailAndCount) {
    RSKOUTOBJ* object = define("Files", dir_.string(), RSKOUTD_CREATE);
    ASSERT_NE(object, nullptr);
    RSKOUTFILE* a = rskout_add_file(con, object, RSKOUTFILE_DATA, 1, "A", -1, "", 0);
    RSKOUTFILE* b = rskout_add_file(con, object, RSKOUTFILE_DATA, 2, "B", -1, "", 0);
    RSKOUTFILE* c = rskout_add_file(con, object, RSKOUTFILE_DATA, 3, "C", -1, "", 0);
    // Removing the tail c moves files_tail back to b, so the next add links d after b. Removing
    // the head a then makes b the head, which leaves a count of 2 (b and d).
    rskout_remove_file(con, object, c);
    EXPECT_EQ(object->files_tail, b);
    RSKOUTFILE* d = rskout_add_file(con, object, RSKOUTFILE_DATA, 4, "D", -1, "", 0);
    EXPECT_EQ(b->next, d);
    rskout_remove_file(con, object, a);
    EXPECT_EQ(object->files_head, b);
    EXPECT_EQ(object->file_count, 2);
}

TEST_F(OutputObjects, VerifyingFindsOnlyAnExistingDirectory) {
    const std::string parent = (dir_ / "elsewhere").string();
    const size_t at = log().size();
    int rc = -1;
    // Verify never creates anything. A missing directory gives result 1 and 598/1418, and the
    // parent is left unmade.
    define("Missing", parent, RSKOUTD_VERIFY, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(since(at).find("598/1418"), std::string::npos) << since(at);
    EXPECT_FALSE(fs::exists(parent));
    // Read back from the catalog, the object loads all the same, and quietly: an open says once
    // which outputs it cannot reach (rssoutv), never an error per output.
    const size_t loading = log().size();
    // Load mode accepts the missing directory with result 0 and no error, leaving the object with
    // an empty path.
    RSKOUTOBJ* loaded = define("Missing", parent, RSKOUTD_LOAD, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(since(loading).find("ERROR"), std::string::npos) << since(loading);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->path_length, 0);

    fs::create_directories(fs::path(parent) / "Missing");
    // Once the directory exists, verify finds it and records its full path.
    RSKOUTOBJ* found = define("Missing", parent, RSKOUTD_VERIFY, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(path_of(found), (fs::path(parent) / "Missing").string());
    // A file in the directory's place is no output directory.
    std::ofstream(fs::path(parent) / "Plain") << "x";
    const size_t before = log().size();
    // A regular file named like the object is rejected with result 1 and 598/1417.
    define("Plain", parent, RSKOUTD_VERIFY, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(since(before).find("598/1417"), std::string::npos) << since(before);
}

TEST_F(OutputObjects, ListingShowsEveryLineAndNoRealPathUnderGeneric) {
    RSKOUTOBJ* object = define("Listed", dir_.string(), RSKOUTD_CREATE);
    ASSERT_NE(object, nullptr);
    rskname(con, &object->project_name, "P1", -1);
    rskname(con, &object->run_name, "Monday", -1);
    object->run_time = 1.9e9;
    rskout_add_file(con, object, RSKOUTFILE_DATA, RSKRES_SUMMARY, "SUMMARY", -1, object->path, object->path_length);
    rskout_add_file(con, object, RSKOUTFILE_MDDB, RSKRES_SUMMARY, "SUMMARYDB", -1, object->path, object->path_length);
    rskout_add_file(con, object, 7, RSKRES_SUMMARY, "CUBE1", -1, "", 0);
    const std::string real = path_of(object);
    for (uint32_t generic : {0u, 1u}) {
        SCOPED_TRACE(generic);
        // con->generic is restored to 0 after the loop, so later tests see the default.
        con->generic = generic;
        const size_t at = listing().size();
        engine_routine<EngineSlot::rskoutp>()(con, object);
        const std::string shown = listing().substr(at);
        size_t last = 0;
        bool first = true;
        // Each message id must appear after the one before it, which fixes the order of the
        // listing's lines.
        for (const char* id : {"598/2191", "598/2197", "598/2192", "598/2198", "598/2194", "598/2193", "598/2195"}) {
            const size_t here = shown.find(id);
            ASSERT_NE(here, std::string::npos) << id << shown;
            if (!first) {
                EXPECT_GT(here, last) << id;
            }
            first = false;
            last = here;
        }
        EXPECT_EQ(count_of(shown, "598/2196"), 3) << shown;
        EXPECT_NE(shown.find("DATA"), std::string::npos);
        EXPECT_NE(shown.find("MDDB"), std::string::npos);
        EXPECT_NE(shown.find("CUBE"), std::string::npos);
        // With GENERIC on, the real path never appears and the placeholder text appears. With it
        // off, the reverse holds.
        EXPECT_EQ(shown.find(real) == std::string::npos, generic == 1) << shown;
        EXPECT_EQ(shown.find("<System-specific pathname>") != std::string::npos, generic == 1) << shown;
    }
    con->generic = 0;
}

TEST_F(OutputObjects, DeleteTakesTheObjectsOwnDirectoryOnly) {
    const fs::path parent = dir_ / "parent";
    RSKOUTOBJ* object = define("Gone", parent.string(), RSKOUTD_CREATE);
    ASSERT_NE(object, nullptr);
    std::ofstream(parent / "Gone" / "summary.qor7bdat") << "x";
    fs::create_directories(parent / "Neighbour");
    std::ofstream(parent / "keep.txt") << "x";

    // The lookup key is upper case while the object was defined as "Gone". The delete still finds
    // it, so names match regardless of case here.
    RSKNAMEREC key = name_of("GONE");
    // Only the object's own directory is removed. A sibling directory and a file in the shared
    // parent survive.
    EXPECT_EQ(engine_routine<EngineSlot::rskoutx>()(con, &key), 0) << log();
    EXPECT_FALSE(fs::exists(parent / "Gone"));
    EXPECT_TRUE(fs::is_directory(parent / "Neighbour"));
    EXPECT_TRUE(fs::exists(parent / "keep.txt"));
    // Outside the environment's directory the directory went to the trash, not away for good.
    ASSERT_GT(con->scratch_length, 0);
    EXPECT_TRUE(fs::exists(fs::path(std::string(con->scratch_path, con->scratch_length)) / "Gone" / "summary.qor7bdat"));
    // After the delete, the catalogue no longer resolves the key.
    EXPECT_EQ(engine_routine<EngineSlot::rskout>()(con, &key), nullptr);
    // A second delete finds nothing.
    EXPECT_EQ(engine_routine<EngineSlot::rskoutx>()(con, &key), 1);
}

// ---- The end of a run ----

class RunClose : public OutputObjects {
protected:
    // Defines the Run object and names the project and run in the run block. It then opens the
    // object for results, and the opening copies the run's identity into the object.
    void SetUp() override {
        OutputObjects::SetUp();
        object_ = define("Run", dir_.string(), RSKOUTD_CREATE);
        ASSERT_NE(object_, nullptr);
        rskname(con, &con->run_block->project_name, "P1", -1);
        rskname(con, &con->run_block->run_name, "R1", -1);
        con->run_block->run_time = 1.9e9;
        ASSERT_EQ(rskouto(con, object_, RSKOUTROLE_RESULTS, 1, 1), 0) << log();
        // The object's libref is an 8-character blank-padded field. Trailing blanks are trimmed so
        // libref_ compares with symbol values and fits the request copies below.
        libref_ = std::string(object_->libref, 8);
        libref_.erase(libref_.find_last_not_of(' ') + 1);
    }
    void TearDown() override {
        // Closes any result data set a test left open before the base teardown removes the
        // directory beneath it.
        for (RSKRESDS& result : con->run_block->result_sets.descriptors)
            if (result.dataset != nullptr) xoclose(result.dataset, 1);
        OutputObjects::TearDown();
    }

    // Opens the kind's data set in the object's library with one numeric column X and writes
    // `rows` rows (X = 1, 2, ...), as the result writer would; the descriptor stays open.
    RSKRESDS* open_kind(int kind, const char* member, int rows) {
        // The descriptor is indexed by kind, and close treats it as open with the given row count
        // and member.
        RSKRESDS* result = &con->run_block->result_sets.descriptors[kind];
        result->kind = kind;
        result->open = 1;
        result->output_object = object_;
        rskname(con, &result->member, member, -1);
        qor_open_request open{};
        // Libref and member type are fixed-width fields padded with blanks. Only the member
        // carries an explicit length.
        std::memset(open.libref, ' ', sizeof open.libref);
        std::memcpy(open.libref, libref_.data(), libref_.size());
        open.member.length = static_cast<int16_t>(std::strlen(member));
        std::memcpy(open.member.text, member, std::strlen(member));
        std::memset(open.member_type, ' ', sizeof open.member_type);
        open.mode = QOR_OPEN_OUTPUT;
        EXPECT_EQ(xoopen(&result->dataset, &open), 0);
        // The row definition is built in three steps: xvputi, then xvputd binding X to value_ by
        // address, then xvpute. Each row therefore sets value_ before xyvput copies it and xoadd
        // appends the row.
        EXPECT_EQ(xvputi(result->dataset, 1, &result->definition), 0);
        qor_var_desc desc;
        xvnamei(&desc);
        std::strcpy(desc.name, "X");
        desc.name_length = 1;
        desc.type = QOR_VAR_NUMERIC;
        desc.length = 8;
        EXPECT_EQ(xvputd(result->definition, &desc, &value_, 8, nullptr), 0);
        EXPECT_EQ(xvpute(result->definition), 0);
        qor_obs_request request{};
        request.dataset = result->dataset;
        for (int i = 1; i <= rows; ++i) {
            value_ = i;
            EXPECT_EQ(xyvput(result->definition, 0), 0);
            EXPECT_EQ(xoadd(&request), 0);
        }
        result->rows = rows;
        // Registers the member in the object's file list, which the close then prunes or keeps.
        rskout_add_file(con, object_, RSKOUTFILE_DATA, kind, member, -1, object_->path, object_->path_length);
        return result;
    }
    // A member of a library opened for input; null when it cannot be opened.
    static qor_dataset* open_input(const std::string& libref, const char* member) {
        qor_open_request open{};
        std::memset(open.libref, ' ', sizeof open.libref);
        std::memcpy(open.libref, libref.data(), libref.size());
        open.member.length = static_cast<int16_t>(std::strlen(member));
        std::memcpy(open.member.text, member, std::strlen(member));
        std::memset(open.member_type, ' ', sizeof open.member_type);
        open.mode = QOR_OPEN_INPUT;
        qor_dataset* ds = nullptr;
        // Returns null on any open failure, so callers can tell an absent member from an empty
        // one.
        return xoopen(&ds, &open) == 0 ? ds : nullptr;
    }
    // Rows of a member of a library; -1 when it cannot be opened.
    static long long rows_of(const std::string& libref, const char* member) {
        qor_dataset* ds = open_input(libref, member);
        // A result of -1 means the member cannot be opened, which tests use to show that a member
        // was removed.
        if (ds == nullptr) return -1;
        int64_t n = -1;
        xoinfo(ds, QOR_INFO_OBSERVATIONS, &n);
        xoclose(ds, 0);
        return n;
    }
    // The values of a numeric column in row order; empty when the member cannot be read.
    static std::vector<double> column_of(const std::string& libref, const char* member, const char* column) {
        std::vector<double> values;
        qor_dataset* ds = open_input(libref, member);
        if (ds == nullptr) return values;
        int number = 0;
        // If the column cannot be found, the member is still closed and an empty vector comes
        // back.
        if (xvfind(ds, column, -1, &number, 0) == 0) {
            qor_obs_request get{};
            get.dataset = ds;
            while (xoget(&get, QOR_GET_NEXT) == 0) {
                double x = 0;
                xvget1f(ds, number, &x);
                values.push_back(x);
            }
        }
        xoclose(ds, 0);
        return values;
    }
    bool listed(const char* member) {
        // Walks the object's file list comparing member names exactly, including case.
        for (const RSKOUTFILE* f = object_->files_head; f != nullptr; f = f->next)
            if (std::string(f->member.name.text, f->member.name.length) == member) return true;
        return false;
    }

    RSKOUTOBJ* object_ = nullptr;
    std::string libref_;
    double value_ = 0;
};

TEST_F(RunClose, OpeningAssignsReslib1AndCopiesTheRun) {
    char value[16] = {};
    // The open publishes the object's libref as the RESLIB1 symbol and copies the project, run
    // name and run time, with a 598/1400 note.
    ASSERT_GT(xjsymget(xalanch(), "RESLIB1", 7, value, sizeof value), 0);
    EXPECT_EQ(std::string(value), libref_);
    EXPECT_EQ(std::string(object_->project_name.name.text, object_->project_name.name.length), "P1");
    EXPECT_EQ(std::string(object_->run_name.name.text, object_->run_name.name.length), "R1");
    EXPECT_EQ(object_->run_time, 1.9e9);
    EXPECT_NE(log().find("598/1400"), std::string::npos);
}

TEST_F(RunClose, EmptyDataSetsLeaveNoMemberExceptModcov) {
    // An earlier run of the object left SUMMARY with two rows.
    ASSERT_EQ(write_test_dataset(libref_.c_str(), "SUMMARY", {{"X", false, 8}}, {{"1"}, {"2"}}), 0);
    open_kind(RSKRES_INSTVALS, "INSTVALS", 3);
    open_kind(RSKRES_SUMMARY, "SUMMARY", 0);
    open_kind(RSKRES_MODCOV, "MODCOV", 0);
    EXPECT_EQ(rskoutc(con, object_), 0) << log();
    EXPECT_EQ(rows_of(libref_, "INSTVALS"), 3);
    EXPECT_EQ(rows_of(libref_, "SUMMARY"), -1);   // neither this run's nor the earlier one
    // MODCOV is kept with 0 rows and stays listed, so the list holds INSTVALS and MODCOV, a count
    // of 2.
    EXPECT_EQ(rows_of(libref_, "MODCOV"), 0);
    EXPECT_TRUE(listed("INSTVALS"));
    EXPECT_FALSE(listed("SUMMARY"));
    EXPECT_TRUE(listed("MODCOV"));
    EXPECT_EQ(object_->file_count, 2);
    // The run's result records are cleared.
    EXPECT_EQ(con->run_block->result_sets.descriptors[RSKRES_INSTVALS].open, 0);
    EXPECT_EQ(con->run_block->result_sets.descriptors[RSKRES_INSTVALS].dataset, nullptr);
}

TEST_F(RunClose, AFailedCloseKeepsTheEarlierMember) {
    // The earlier member holds 3 rows and the new data set holds 1, so the row count after the
    // failed close shows which one survived.
    ASSERT_EQ(write_test_dataset(libref_.c_str(), "INSTVALS", {{"X", false, 8}}, {{"7"}, {"8"}, {"9"}}), 0);
    RSKRESDS* result = open_kind(RSKRES_INSTVALS, "INSTVALS", 1);
    // The new data set's temporary file disappears before the close can put it in place.
    const fs::path directory = path_of(object_);
    // Deletes everything in the directory except the earlier member's file, taking the new data
    // set's temporary file with it.
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename() != "instvals.qor7bdat") fs::remove_all(entry.path());
    const size_t at = log().size();
    // rskputc reports 1 and logs the failure. It still clears the descriptor and leaves the
    // earlier 3-row member in place.
    EXPECT_EQ(rskputc(con, result), 1);
    EXPECT_GT(log().size(), at);
    EXPECT_EQ(result->open, 0);
    EXPECT_EQ(result->dataset, nullptr);
    EXPECT_EQ(rows_of(libref_, "INSTVALS"), 3);
}

TEST_F(RunClose, ArchiveCollectsEveryRunInCloseOrder) {
    RSKPROJECT project{};
    rskname(con, &project.name, "P1", -1);
    // The archive directory is missing at the start and is made by the close.
    const fs::path archive = dir_ / "archive" / "q1";   // made when missing
    rskpnam(con, &project.options.archive, archive.string().c_str(), -1);
    con->run_block->project = &project;
    // Debug output is on so the "Appending ... to Archive" lines are logged. SYSJOBID is set to a
    // known value so each archived row's job can be checked.
    con->debug_categories |= RSKDEBUG_ON;
    ASSERT_EQ(xjsympc(xalanch(), "SYSJOBID", 8, "4242", 4), 0);

    // Opened in another order than they close in.
    open_kind(RSKRES_SUMMARY, "SUMMARY", 2);
    open_kind(RSKRES_INSTVALS, "INSTVALS", 3);
    const size_t at = log().size();
    ASSERT_EQ(rskoutc(con, object_), 0) << since(at);
    const std::string said = since(at);
    const size_t instvals = said.find("Appending INSTVALS to Archive");
    const size_t summary = said.find("Appending SUMMARY to Archive");
    ASSERT_NE(instvals, std::string::npos) << said;
    ASSERT_NE(summary, std::string::npos) << said;
    EXPECT_LT(instvals, summary);

    // A second run appends behind the first.
    con->run_block->run_time = 2.0e9;
    ASSERT_EQ(rskouto(con, object_, RSKOUTROLE_RESULTS, 1, 0), 0);
    open_kind(RSKRES_INSTVALS, "INSTVALS", 1);
    ASSERT_EQ(rskoutc(con, object_), 0) << log();

    char libref[9] = {};
    int is_new = 0;
    // Resolves the archive directory to the libref under which its members can be opened.
    ASSERT_EQ(zlibnm2(archive.string().c_str(), -1, libref, nullptr, nullptr, &is_new, "V9"), 0);
    std::string archive_libref(libref, 8);
    archive_libref.erase(archive_libref.find_last_not_of(' ') + 1);
    // Archive INSTVALS holds 3 + 1 = 4 rows. SUMMARY holds only the first run's 2.
    EXPECT_EQ(rows_of(archive_libref, "INSTVALS"), 4);
    EXPECT_EQ(rows_of(archive_libref, "SUMMARY"), 2);

    // Every row carries the job, the project and the run time of the run that wrote it.
    qor_dataset* ds = open_input(archive_libref, "INSTVALS");
    ASSERT_NE(ds, nullptr);
    int x = 0, job = 0, time = 0, proj = 0;
    ASSERT_EQ(xvfind(ds, "X", 1, &x, 0), 0);
    ASSERT_EQ(xvfind(ds, "_JobID_", 7, &job, 0), 0);
    ASSERT_EQ(xvfind(ds, "_RunTime_", 9, &time, 0), 0);
    ASSERT_EQ(xvfind(ds, "_Project_", 9, &proj, 0), 0);
    qor_obs_request request{};
    request.dataset = ds;
    std::vector<double> xs, times;
    while (xoget(&request, QOR_GET_NEXT) == 0) {
        double v = 0, t = 0;
        char job_text[33] = {}, project_text[33] = {};
        xvget1f(ds, x, &v);
        xvget1f(ds, time, &t);
        // Character columns are read into zeroed 33-byte buffers, and only the leading characters
        // are compared, since the column width may exceed the value.
        xvget1c(ds, job, job_text, 32, nullptr);
        xvget1c(ds, proj, project_text, 32, nullptr);
        xs.push_back(v);
        times.push_back(t);
        EXPECT_EQ(std::string(job_text, 4), "4242");
        EXPECT_EQ(std::string(project_text, 2), "P1");
    }
    xoclose(ds, 0);
    EXPECT_EQ(xs, (std::vector<double>{1, 2, 3, 1}));
    EXPECT_EQ(times, (std::vector<double>{1.9e9, 1.9e9, 1.9e9, 2.0e9}));
    // project lives on this test's stack, so the run block's pointer is cleared before the test
    // returns.
    con->run_block->project = nullptr;
}


TEST_F(RunClose, OpeningStartsTheRowFromMissingValuesAndBlanks) {
    // The row, template and total label are dirtied first, so the checks show the open resets
    // them.
    RSKRUNRESULTS& r = con->run_block->result_sets;
    r.row.mtm = 5;
    std::memcpy(r.row.analysis_name, "left over", 9);
    r.row_template.value = 3;
    std::memcpy(r.total_label, "All books       ", 16);
    ASSERT_EQ(rskouto(con, object_, RSKOUTROLE_RESULTS, 1, 0), 0) << log();
    EXPECT_TRUE(qor::is_missing(r.row.mtm));
    EXPECT_TRUE(qor::is_missing(r.row_template.value));
    EXPECT_EQ(std::string(r.row.analysis_name, sizeof r.row.analysis_name), std::string(sizeof r.row.analysis_name, ' '));
    // The row's _Total_ field is 8 characters wide, so "All books" is cut to "All book".
    EXPECT_EQ(std::string(r.row.total, sizeof r.row.total), "All book");
    // After the open, the row and its template match byte for byte.
    EXPECT_EQ(std::memcmp(&r.row, &r.row_template, sizeof r.row), 0);
    // The database writer is reachable for the run's result data sets.
    EXPECT_NE(r.mddb.open, nullptr);
    EXPECT_NE(r.mddb.close, nullptr);
}

// The SQL views over closed data sets: made when both members they read were written, else
// neither made nor listed.
TEST_F(RunClose, ViewsAreMadeOnlyOverWrittenMembers) {
    // SIMVALUE and SIMSTATE share the four key columns and each adds one value column. Their rows
    // are written in different orders.
    const std::vector<TestColumn> keys = {{"AnalysisNumber", false, 8}, {"SimulationCase", false, 8},
                                          {"SimulationTime", false, 8}, {"SimulationReplication", false, 8}};
    std::vector<TestColumn> values = keys, states = keys;
    values.push_back({"PL", false, 8});
    states.push_back({"X1", false, 8});
    ASSERT_EQ(write_test_dataset(libref_.c_str(), "SIMVALUE", values, {{"1", "1", "1", "1", "2.5"}, {"1", "1", "1", "2", "-1"}}), 0);
    ASSERT_EQ(write_test_dataset(libref_.c_str(), "SIMSTATE", states, {{"1", "1", "1", "2", "0.7"}, {"1", "1", "1", "1", "0.3"}}), 0);
    ASSERT_EQ(write_test_dataset(libref_.c_str(), "OPTVALUE", {{"AnalysisNumber", false, 8}}, {{"1"}}), 0);
    // OPTRESLT is registered although OPTSUM was never written, so the close drops it.
    rskout_add_file(con, object_, RSKOUTFILE_DATA, RSKRES_SIMREPS, "SIMREPS", -1, object_->path, object_->path_length);
    rskout_add_file(con, object_, RSKOUTFILE_DATA, RSKRES_OPTRESLT, "OPTRESLT", -1, object_->path, object_->path_length);
    ASSERT_EQ(rskoutc(con, object_), 0) << log();
    EXPECT_TRUE(listed("SIMREPS"));
    EXPECT_FALSE(listed("OPTRESLT"));   // OPTSUM was not written
    // zdfxst returns 1 when the view is absent and 0 when it exists. The SIMREPS view reads back
    // the two key matches.
    EXPECT_EQ(zdfxst(libref_.c_str(), "OPTRESLT", 8, "VIEW"), 1);
    ASSERT_EQ(zdfxst(libref_.c_str(), "SIMREPS", 7, "VIEW"), 0) << log();
    EXPECT_EQ(rows_of(libref_, "SIMREPS"), 2) << log();
}

// A view the generated step cannot make (here its file name is taken by a directory) fails the
// close with a message naming it, and the output does not list it.
TEST_F(RunClose, AViewThatCannotBeMadeFailsTheClose) {
    const std::vector<TestColumn> keys = {{"AnalysisNumber", false, 8}, {"SimulationCase", false, 8},
                                          {"SimulationTime", false, 8}, {"SimulationReplication", false, 8}};
    std::vector<TestColumn> values = keys, states = keys;
    values.push_back({"PL", false, 8});
    states.push_back({"X1", false, 8});
    ASSERT_EQ(write_test_dataset(libref_.c_str(), "SIMVALUE", values, {{"1", "1", "1", "1", "2.5"}}), 0);
    ASSERT_EQ(write_test_dataset(libref_.c_str(), "SIMSTATE", states, {{"1", "1", "1", "1", "0.3"}}), 0);
    // A directory at the view's file name makes creating the view fail.
    const std::string blocker = std::string(object_->path, object_->path_length) + "/simreps.qor7bvew";
    ASSERT_TRUE(std::filesystem::create_directory(blocker));
    rskout_add_file(con, object_, RSKOUTFILE_DATA, RSKRES_SIMREPS, "SIMREPS", -1, object_->path, object_->path_length);
    // The close returns non-zero, names the view in its message and leaves SIMREPS unlisted.
    EXPECT_NE(rskoutc(con, object_), 0) << log();
    EXPECT_FALSE(listed("SIMREPS"));
    EXPECT_NE(log().find("SIMREPS over SIMVALUE and SIMSTATE could not be created"), std::string::npos) << log();
    // Removes the blocker so the fixture's teardown does not meet it.
    std::filesystem::remove(blocker);
}

}  // namespace

// A run that names no total label takes the _Total_ column's label: every row's _Total_ and the
// total level of its databases read "Total".
TEST_F(RunClose, OpeningGivesAnUnnamedRunTheTotalLabel) {
    RSKRUNRESULTS& r = con->run_block->result_sets;
    // The label field is 16 characters wide and the row's _Total_ field is 8, both padded with
    // blanks.
    EXPECT_EQ(std::string(r.total_label, sizeof r.total_label), "Total           ");
    EXPECT_EQ(std::string(r.row.total, sizeof r.row.total), "Total   ");
    EXPECT_EQ(std::string(r.row_template.total, sizeof r.row_template.total), "Total   ");
}

// OPTVALUE rows come cell by cell. Closing the output of a run in parts sorts them by analysis
// and part, each group keeping its order; a whole run, or one without OPTSUM, leaves them as
// written.
TEST_F(RunClose, OptimisationValuesOfARunInPartsAreSortedByAnalysisAndPart) {
    struct Case {
        bool divided;
        bool with_summary;
        std::vector<double> cells;
    } cases[] = {{true, true, {3, 5, 2, 1, 4}}, {false, true, {1, 2, 3, 4, 5}}, {true, false, {1, 2, 3, 4, 5}}};
    RSKRUNRESULTS& r = con->run_block->result_sets;
    for (const Case& c : cases) {
        // OPTVALUE is rewritten for each case because an earlier close may have reordered it.
        ASSERT_EQ(write_test_dataset(libref_.c_str(), "OPTVALUE",
                                     {{"AnalysisNumber", false, 8}, {"AnalysisPart", false, 8}, {"Cell", false, 8}},
                                     {{"2", "1", "1"}, {"1", "2", "2"}, {"1", "1", "3"}, {"2", "1", "4"}, {"1", "1", "5"}}),
                  0);
        for (int kind : {RSKRES_OPTSUM, RSKRES_OPTVALUE}) {
            if (kind == RSKRES_OPTSUM && !c.with_summary) continue;
            RSKRESDS& d = r.descriptors[kind];
            d.kind = kind;
            d.open = 1;
            // The descriptors are marked open with rows and a data set destination, so the close
            // treats OPTVALUE, and OPTSUM when present, as written.
            d.rows = 1;
            d.destination = RSKDEST_DATASET;
            d.output_object = object_;
        }
        RSKRUNPARTS parts{1, 2, 1, 1};
        // A non-null parts pointer is what marks a run in parts. It is cleared after the close so
        // the next case starts whole.
        r.parts = c.divided ? &parts : nullptr;
        ASSERT_EQ(rskoutc(con, object_), 0) << log();
        r.parts = nullptr;

        const std::vector<double> cells = column_of(libref_, "OPTVALUE", "Cell");
        EXPECT_EQ(cells, c.cells) << "divided " << c.divided << ", summary " << c.with_summary;
    }
}

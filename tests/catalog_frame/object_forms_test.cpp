// The data set, ids and output readers over good and damaged lists, against engine definition
// routines that accept (or refuse) what they are given, counting the calls.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/object_forms.h"
#include "engine/model/market/market_data_sets.h"
#include "engine/model/positions/position_definitions.h"
#include "engine/model/registries/code_registries.h"
#include "engine/tables/output_records.h"
#include "host/options.h"
#include "host/registry.h"
#include "tests/catalog_frame/frame_fixture.h"

namespace {

// Counters shared by the stubs below and read by every test here; SetUp zeroes them, so each test
// starts from nought.
int g_defined = 0;
int g_mapped = 0;
int g_refuse_mappings = 0;
// Accepts every definition. The comma expression counts the call and then yields 0.
int define_stub(RSKCON*) { return ++g_defined, 0; }
// Counts every mapping offered, refused ones included. In the "refused mappings" case it is called
// twice while refusing both, which shows that the reader goes on past a refusal and still ends
// with 1.
int map_stub(RSKCON*) {
    ++g_mapped;
    return g_refuse_mappings ? 1 : 0;
}

// Points engine slots at the stubs for the length of one test and puts the saved routines back
// afterwards, so no other test sees a stub.
class ObjectForms : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The catalog readers reach the engine through this table, which is why a write here sends
        // their calls to the stubs. The const_cast is needed because the table is handed out
        // through a const pointer.
        slots_ = const_cast<void**>(wivget(381)->slots);
        // The data set, ids and output definition slots share one counter, g_defined.
        for (EngineSlot s : {EngineSlot::rskdatd, EngineSlot::rskidsd, EngineSlot::rskoutd}) replace(s, &define_stub);
        for (EngineSlot s : {EngineSlot::rskdata, EngineSlot::rskidsa}) replace(s, &map_stub);
        // The counters are zeroed after the slots are replaced, because as globals they keep the
        // values of earlier tests in the same process.
        g_defined = g_mapped = g_refuse_mappings = 0;
    }
    void TearDown() override {
        // Last replaced first, so that a slot replaced twice gets its own routine back.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) slots_[it->first] = it->second;
        FrameTest::TearDown();
    }
    // Saves whatever the slot holds at the moment of the call. When a test replaces rskoutd again
    // after SetUp, the saved routine is define_stub, so the reverse restore first puts define_stub
    // back and then the engine's own routine.
    void replace(EngineSlot slot, int (*routine)(RSKCON*)) {
        saved_.emplace_back(static_cast<int>(slot), slots_[static_cast<int>(slot)]);
        slots_[static_cast<int>(slot)] = reinterpret_cast<void*>(routine);
    }
    // A data set object's list; `drop` names an item left out.
    static qor_list* data_set_list(const char* format, const char* drop = "") {
        // Items go in the order OBJTYPE, NAME, FORMAT, CLASSNAME, MEMNAME, VARIABLES. The default
        // drop of "" matches no item name, so by default every item is kept.
        qor_list* list = new_list();
        for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
                 {"OBJTYPE", "TDATA"}, {"NAME", "BONDS"}, {"FORMAT", format}, {"CLASSNAME", "BOND"},
                 {"MEMNAME", "BONDS_DS"}})
            if (std::strcmp(name, drop) != 0) slinsc(list, value, QOR_SL_APPEND, name);
        // With VARIABLES dropped there is no mapping list at all. The reader then defines the data
        // set once, maps nothing and returns 1.
        if (std::strcmp("VARIABLES", drop) != 0) {
            qor_list* mappings = new_list();
            for (const char* column : {"COUPON", "MATURITY"}) {
                // Each mapping is its own sublist, with NAME and VARNAME both set to the column.
                // Dropping VARNAME leaves the sublist with only NAME.
                qor_list* mapping = new_list();
                slinsc(mapping, column, QOR_SL_APPEND, "NAME");
                if (std::strcmp("VARNAME", drop) != 0) slinsc(mapping, column, QOR_SL_APPEND, "VARNAME");
                slinsl(mappings, slid(mapping), QOR_SL_APPEND, "");
                sldel(mapping, 0);
            }
            slinsl(list, slid(mappings), QOR_SL_APPEND, "VARIABLES");
            sldel(mappings, 0);
        }
        return list;
    }
    // slots_ is set in SetUp. saved_ holds pairs of slot index and previous routine, in the order
    // they were replaced.
    void** slots_ = nullptr;
    std::vector<std::pair<int, void*>> saved_;
};

TEST_F(ObjectForms, DataSetReaderOverGoodAndDamagedLists) {
    struct Case {
        const char* what;
        const char* format;
        const char* drop;
        int refuse;
        int result;
        int defined;
        int mapped;
        const char* message;
    };
    // Each case gives the expected result code, the number of definition and mapping calls, and a
    // message id. As an example, "member name missing" returns 1 with 0 definitions, so the reader
    // stops before defining anything. An unknown format is only logged, and the read still returns
    // 0.
    const std::vector<Case> cases = {
        {"whole", "Simple", "", 0, 0, 1, 2, nullptr},
        {"format written as unknown by an older build", "*unknown*", "", 0, 0, 1, 2, "598/3193"},
        {"member name missing", "Simple", "MEMNAME", 0, 1, 0, 0, "598/104"},
        {"no mappings at all", "Simple", "VARIABLES", 0, 1, 1, 0, "598/106"},
        {"a mapping without its column", "Simple", "VARNAME", 0, 1, 1, 0, "598/104"},
        {"refused mappings are reported and the reading goes on", "Simple", "", 1, 1, 1, 2, "598/3191"},
    };
    auto read = catalog_routine<CatalogSlot::rssdats>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // g_refuse_mappings is set per case, since only the "refused mappings" case refuses.
        g_defined = g_mapped = 0;
        g_refuse_mappings = c.refuse;
        qor_list* list = data_set_list(c.format, c.drop);
        // The search for the message starts from this length, so a message left by an earlier case
        // cannot satisfy a later one.
        const size_t logged = log().size();
        RSKCATOBJ header{};
        // The reader is given the address of `out`, which starts out pointing at the local header.
        RSKCATOBJ* out = &header;
        EXPECT_EQ(read(&con_, slid(list), nullptr, 0, 0, &out, &header), c.result);
        EXPECT_EQ(g_defined, c.defined);
        EXPECT_EQ(g_mapped, c.mapped);
        if (c.message) {
            EXPECT_NE(log().substr(logged).find(c.message), std::string::npos) << log().substr(logged);
        }
        sldel(list, 0);
    }
}

// An unknown INTERVAL is logged, yet the read still returns 0 and defines once. An empty VARIABLES
// list means no mappings. Once TYPE is removed, the same list is refused.
TEST_F(ObjectForms, IdsAndOutputReadersTakeTheirOptionalItemsAsAbsent) {
    qor_list* ids = new_list();
    slinsc(ids, "INPUTDS", QOR_SL_APPEND, "OBJTYPE");
    slinsc(ids, "RATES", QOR_SL_APPEND, "NAME");
    slinsc(ids, "TimeSeries", QOR_SL_APPEND, "TYPE");
    slinsc(ids, "RATES_DS", QOR_SL_APPEND, "MEMNAME");
    slinsc(ids, "FORTNIGHTLY", QOR_SL_APPEND, "INTERVAL");
    qor_list* none = new_list();
    slinsl(ids, slid(none), QOR_SL_APPEND, "VARIABLES");
    RSKCATOBJ header{};
    auto read_ids = catalog_routine<CatalogSlot::rssidss>();
    EXPECT_EQ(read_ids(&con_, slid(ids), nullptr, 0, 0, nullptr, &header), 0) << log();
    EXPECT_EQ(g_defined, 1);
    EXPECT_NE(log().find("bad interval name \"FORTNIGHTLY\""), std::string::npos) << log();
    // slsrchn gives the index of the TYPE item, and slditm removes the item at that index.
    slditm(ids, slsrchn(ids, "TYPE"));
    EXPECT_EQ(read_ids(&con_, slid(ids), nullptr, 0, 0, nullptr, &header), 1);

    qor_list* output = new_list();
    slinsc(output, "OUTPUT", QOR_SL_APPEND, "OBJTYPE");
    slinsc(output, "RUN1", QOR_SL_APPEND, "NAME");
    slinsc(output, "", QOR_SL_APPEND, "DESTINPATH");
    slinsl(output, slid(none), QOR_SL_APPEND, "DATASET");
    auto read_output = catalog_routine<CatalogSlot::rssouts>();
    // DATASET alone is not enough for the reader: it needs an MDDB item as well, even an empty
    // one.
    EXPECT_EQ(read_output(&con_, slid(output), nullptr, 0, 0, nullptr, &header), 1) << "no MDDB item";
    slinsl(output, slid(none), QOR_SL_APPEND, "MDDB");
    EXPECT_EQ(read_output(&con_, slid(output), nullptr, 0, 0, nullptr, &header), 0) << log();
    sldel(none, 0);
    sldel(ids, 0);
    sldel(output, 0);
}

// The destination an output is defined with when read back: a relative one is completed from
// the directory its run wrote (the stored PATH, when that is the output's own directory), so the
// output is found there from any directory; others are taken as stored.
std::string g_destination;
// Records the path argument's text using its length, and takes an empty string when either the
// record or its text is null.
int capture_destination(RSKCON*, RSKCATOBJ**, const RSKNAMEREC*, const RSKNAMEREC*, const RSKNAMEREC* path, int,
                        RSKCATOBJ*) {
    g_destination = path != nullptr && path->text != nullptr ? std::string(path->text, path->length) : "";
    return 0;
}

TEST_F(ObjectForms, OutputReadBackWhereItsRunWroteIt) {
    // Through void (*)(): the slot holds routines of every form.
    replace(EngineSlot::rskoutd, reinterpret_cast<int (*)(RSKCON*)>(reinterpret_cast<void (*)()>(&capture_destination)));
    struct Case {
        const char* name;
        const char* destination;
        const char* path;   // null: no PATH item
        const char* defined_with;
    };
    // The expected results show the pattern. When PATH ends in a directory named exactly like the
    // output, that directory's parent is used (/data/a/res/RUN1 gives /data/a/res), and a trailing
    // slash is tolerated. A blank in the name appears as an underscore in the path (q1 res and
    // q1_res). Any other last component, a different letter case, a relative or empty PATH, or no
    // PATH at all leaves the destination as stored.
    const Case cases[] = {
        {"RUN1", "res", "/data/a/res/RUN1", "/data/a/res"},
        {"RUN1", "sub/res", "/data/a/sub/res/RUN1/", "/data/a/sub/res"},
        {"q1 res", "res", "/data/a/res/q1_res", "/data/a/res"},
        {"RUN1", "res", "/data/a/res/OTHER", "res"},      // not the output's own directory
        {"RUN1", "res", "/data/a/res/run1", "res"},       // nor is another case of its name
        {"RUN1", "res", "res/RUN1", "res"},               // a PATH that is not full
        {"RUN1", "res", "", "res"},                       // a run that found no directory
        {"RUN1", "res", nullptr, "res"},                  // a record of an earlier build
        {"RUN1", "/abs", "/data/a/res/RUN1", "/abs"},     // a full destination as stored
        {"RUN1", "", "/work/_desk0/RUN1", ""},            // the environment's output path
    };
    for (const Case& c : cases) {
        qor_list* none = new_list();   // the output's list takes it: one for each output
        qor_list* output = new_list();
        slinsc(output, "OUTPUT", QOR_SL_APPEND, "OBJTYPE");
        slinsc(output, c.name, QOR_SL_APPEND, "NAME");
        slinsc(output, c.destination, QOR_SL_APPEND, "DESTINPATH");
        if (c.path != nullptr) slinsc(output, c.path, QOR_SL_APPEND, "PATH");
        slinsl(output, slid(none), QOR_SL_APPEND, "DATASET");
        slinsl(output, slid(none), QOR_SL_APPEND, "MDDB");
        RSKCATOBJ header{};
        // The marker shows whether a read never reached the definition routine.
        g_destination = "(not defined)";
        EXPECT_EQ(catalog_routine<CatalogSlot::rssouts>()(&con_, slid(output), nullptr, 0, 0, nullptr, &header), 0);
        // A null PATH is shown as "-".
        EXPECT_EQ(g_destination, c.defined_with) << c.name << " " << c.destination << " " << (c.path ? c.path : "-");
        sldel(none, 0);
        sldel(output, 0);
    }
}

}  // namespace

namespace {

// Data set format names come from the control structure's format registry; a code without a
// name is never stored, and a name without a code reads as Simple.
TEST_F(ObjectForms, FormatNamesAndTheRefusalToStoreAnUnknownFormat) {
    // The last field of each row is the length of its name: 6 for "Simple" and 9 for "Cash_Flow".
    static const RSKCODEROW rows[] = {{1, "", 0, "Simple", 6}, {3, "", 0, "Cash_Flow", 9}};
    con_.registries[RSKREG_DSFORMATS] = RSKREGISTRY{rows, 2, 2};
    const char* text = nullptr;
    int length = 0;
    RSKNAMEREC object = name_of("BONDS");
    EXPECT_EQ(rss_format_to_store(&con_, 3, &object, &text, &length), 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "Cash_Flow");
    // Code 7 has no row, so nothing is stored and 598/3192 is logged.
    EXPECT_EQ(rss_format_to_store(&con_, 7, &object, &text, &length), 1);
    EXPECT_NE(log().find("598/3192"), std::string::npos) << log();
    // The lookup ignores letter case, so "cash_flow" gives code 3. "Sparse" has no row and gives
    // 1, the code of Simple.
    EXPECT_EQ(rssdtgt(&con_, "cash_flow", 9), 3);
    EXPECT_EQ(rssdtgt(&con_, "Sparse", 6), 1);
}

}  // namespace

namespace {

// Of two outputs whose paths share the work directory's bytes, only the one inside it has its
// result database unregistered.
TEST_F(ObjectForms, OutputsUnderTheWorkDirectoryByWholeComponents) {
    // The sibling directory "work2" starts with the same bytes as "work", but its next character
    // is '2' rather than '/', so it lies outside the work directory.
    const std::string work = directory_ + "/work";
    ASSERT_EQ(xoptcst("METAREPOSITORY", directory_.c_str(), -1), 0);
    for (const std::string& place : {work + "/inside", work + "2/beside"}) {
        std::filesystem::create_directories(place);
        // Each registry entry is named after the last path component, "inside" or "beside".
        const std::string name = place.substr(place.rfind('/') + 1);
        ASSERT_EQ(qor::runtime::registry_create(name, place, "Repository"), 0);
    }
    for (auto [member, path] : std::vector<std::pair<const char*, std::string>>{
             {"INSIDE", work + "/inside"}, {"BESIDE", work + "2/beside"}}) {
        qor_list* output = new_list();
        slinsc(output, "OUTPUT", QOR_SL_APPEND, "OBJTYPE");
        slinsc(output, member, QOR_SL_APPEND, "NAME");
        slinsc(output, path, QOR_SL_APPEND, "PATH");
        store(output, "ENV1", member, "RISK9", member);
        sldel(output, 0);
    }
    // Both stored outputs have to be loaded into the outputs table before rssoutz can walk them.
    ASSERT_EQ(catalog_routine<CatalogSlot::rssoflo>()(&con_, &current_), 0) << log();
    ASSERT_EQ(tables_.tables[RSKTAB_OUTPUTS].count, 2);
    // Only the bytes are copied, with no terminator, so the name record's length is what bounds
    // the work path.
    std::memcpy(con_.work_path.buffer, work.data(), work.size());
    con_.work_path.name = RSKNAMEREC{kRskPathCapacity, static_cast<uint16_t>(work.size()), con_.work_path.buffer};
    EXPECT_EQ(catalog_routine<CatalogSlot::rssoutz>()(&con_), 0);
    int count = -1;
    // INSIDE drops to a count of 0 while BESIDE keeps its 1, which shows that only the output
    // under the work directory was unregistered.
    EXPECT_EQ(qor::runtime::registry_count("INSIDE", &count), 0);
    EXPECT_EQ(count, 0) << log();
    EXPECT_EQ(qor::runtime::registry_count("BESIDE", &count), 0);
    EXPECT_EQ(count, 1) << log();
    xoptcst("METAREPOSITORY", "", 0);
}

}  // namespace

namespace {

// Fills a mapping list with cells (column, variable) the test owns.
void map_cells(RSKMAPLIST* list, std::vector<RSKMAPCELL>& cells) {
    // Links the cells in vector order. The list points into the vector, so the vector must outlive
    // the list and must not grow while the list is in use.
    for (size_t i = 0; i < cells.size(); ++i) cells[i].next = i + 1 < cells.size() ? &cells[i + 1] : nullptr;
    list->head = cells.empty() ? nullptr : &cells.front();
    list->tail = cells.empty() ? nullptr : &cells.back();
    list->count = static_cast<uint32_t>(cells.size());
}

// The column is copied without a terminator and its length is kept in column_length. The
// variable's text goes into the caller's buffer, which the name record points at, so that buffer
// must outlive the cell.
RSKMAPCELL cell(const char* column, const char* variable, char* buffer) {
    RSKMAPCELL c{};
    c.column_length = static_cast<int16_t>(std::strlen(column));
    std::memcpy(c.column, column, static_cast<size_t>(c.column_length));
    std::strcpy(buffer, variable);
    c.variable.name = RSKNAMEREC{32, static_cast<uint16_t>(std::strlen(variable)), buffer};
    return c;
}

// List items are numbered from 1 up to slcnt.
std::vector<std::string> item_names(const qor_list* list) {
    std::vector<std::string> names;
    for (int i = 1; i <= slcnt(list); ++i) {
        std::string_view name;
        slni(list, i, &name);
        names.emplace_back(name);
    }
    return names;
}

// "<absent>" tells a missing item apart from one that is present but empty, such as the INTERVAL
// item below.
std::string text_item(const qor_list* list, const char* name) {
    std::string_view value;
    return slgnc(list, name, &value) == 0 ? std::string(value) : "<absent>";
}

// The writers put the items in their stored order, the mappings in the object's order; what they
// write the readers take back (the engine's definition routines are stubs here, counting calls).
TEST_F(ObjectForms, WritersPutTheItemsInOrderAndTheReadersTakeThemBack) {
    static const RSKCODEROW formats[] = {{1, "", 0, "Simple", 6}, {3, "", 0, "Cash_Flow", 9}};
    con_.registries[RSKREG_DSFORMATS] = RSKREGISTRY{formats, 2, 2};
    static const RSKCODEROW types[] = {{1, "", 0, "TimeSeries", 10}, {9, "", 0, "Parameters", 10}};
    con_.registries[RSKREG_MDSTYPES] = RSKREGISTRY{types, 2, 2};
    char names[3][40];
    std::vector<RSKMAPCELL> cells = {cell("CPN", "coupon", names[0]), cell("MAT", "maturity", names[1])};

    RSKTDATA data{};
    data.name.name = name_of("BONDS");
    data.format = 3;
    data.instrument_type.name = name_of("BOND");
    data.dataset.name = name_of("work.bonds");
    map_cells(&data.mappings, cells);
    qor_list* list = new_list();
    // The writer takes FORMAT from the registry (3 becomes "Cash_Flow") and MEMNAME from the data
    // set name.
    ASSERT_EQ(rssdatg(&con_, &data, slid(list), nullptr, 0, 0), 0) << log();
    EXPECT_EQ(item_names(list),
              (std::vector<std::string>{"OBJTYPE", "NAME", "FORMAT", "CLASSNAME", "MEMNAME", "VARIABLES"}));
    EXPECT_EQ(text_item(list, "OBJTYPE"), "TDATA");
    EXPECT_EQ(text_item(list, "FORMAT"), "Cash_Flow");
    EXPECT_EQ(text_item(list, "MEMNAME"), "work.bonds");
    qor_list* mappings = nullptr;
    ASSERT_EQ(slgnl(list, "VARIABLES", &mappings), 0);
    ASSERT_EQ(slcnt(mappings), 2);
    qor_list* second = nullptr;
    ASSERT_EQ(slitml(mappings, 2, &second), 0);
    // Within a mapping, NAME carries the variable and VARNAME the column, so the cell ("MAT",
    // "maturity") is written as NAME "maturity" and VARNAME "MAT".
    EXPECT_EQ(text_item(second, "NAME"), "maturity");
    EXPECT_EQ(text_item(second, "VARNAME"), "MAT");
    RSKCATOBJ header{};
    // Reading the written list back defines the object once and offers both cells as mappings.
    EXPECT_EQ(catalog_routine<CatalogSlot::rssdats>()(&con_, slid(list), nullptr, 0, 0, nullptr, &header), 0) << log();
    EXPECT_EQ(g_defined, 1);
    EXPECT_EQ(g_mapped, 2);
    sldel(list, 0);
    // A format without a name is never stored.
    data.format = 7;
    list = new_list();
    // The writer refuses a format code that has no name, with the same message as
    // rss_format_to_store.
    EXPECT_EQ(rssdatg(&con_, &data, slid(list), nullptr, 0, 0), 1);
    EXPECT_NE(log().find("598/3192"), std::string::npos) << log();
    sldel(list, 0);

    RSKINPUTDS ids{};
    ids.name.name = name_of("PMDATA");
    ids.type = 9;
    ids.dataset.name = name_of("work.pm");
    std::memcpy(ids.row_column, "ID", 2);
    ids.row_column_length = 2;
    map_cells(&ids.mappings, cells);
    list = new_list();
    ASSERT_EQ(rssidsg(&con_, &ids, slid(list), nullptr, 0, 0), 0) << log();
    EXPECT_EQ(item_names(list), (std::vector<std::string>{"OBJTYPE", "NAME", "TYPE", "MEMNAME", "INTERVAL", "ROWNAME",
                                                          "VARIABLES"}));
    EXPECT_EQ(text_item(list, "TYPE"), "Parameters");
    EXPECT_EQ(text_item(list, "INTERVAL"), "");   // none: detected from the data when read
    EXPECT_EQ(text_item(list, "ROWNAME"), "ID");
    // The counters are zeroed here because the data set read above has already counted.
    g_defined = g_mapped = 0;
    EXPECT_EQ(catalog_routine<CatalogSlot::rssidss>()(&con_, slid(list), nullptr, 0, 0, nullptr, &header), 0) << log();
    EXPECT_EQ(g_defined, 1);
    EXPECT_EQ(g_mapped, 2);
    sldel(list, 0);
}

// An output's list: run identity, directories, the libref without its blanks, and its files by
// kind; no cubes, no "CUBE" item. The reader takes the list back.
TEST_F(ObjectForms, OutputWriterListsItsFilesByKindAndTheReaderTakesItBack) {
    RSKOUTOBJ output{};
    output.name.name = name_of("MTM");
    output.project_name.name = name_of("MarkToMarket");
    output.run_name.name = name_of("NIGHTLY");
    output.run_time = 2.0e9;
    output.destination.name = name_of("/data/results");
    char path[] = "/data/results/mtm";
    output.path = path;
    // sizeof includes the terminator, so subtracting 1 leaves the 17 characters of the path.
    output.path_length = static_cast<int16_t>(sizeof path - 1);
    // The libref is 8 bytes padded with blanks. It is written as "RESLIB1", without the blank.
    std::memcpy(output.libref, "RESLIB1 ", 8);
    RSKOUTFILE files[3]{};
    const char* members[] = {"INSTVALS", "CUBEDB", "ERRORS"};
    // The files are sorted by kind while keeping their order: DATASET receives INSTVALS and then
    // ERRORS, and MDDB receives CUBEDB.
    const int32_t kinds[] = {RSKOUTFILE_DATA, RSKOUTFILE_MDDB, RSKOUTFILE_DATA};
    for (int i = 0; i < 3; ++i) {
        files[i].file_kind = kinds[i];
        files[i].member.name = name_of(members[i]);
        files[i].next = i < 2 ? &files[i + 1] : nullptr;
    }
    output.files_head = &files[0];
    output.files_tail = &files[2];
    output.file_count = 3;
    qor_list* list = new_list();
    ASSERT_EQ(catalog_routine<CatalogSlot::rssoutg>()(&con_, &output, slid(list), nullptr, 0, 0), 0) << log();
    EXPECT_EQ(item_names(list), (std::vector<std::string>{"OBJTYPE", "NAME", "PROJECT", "RUNNAME", "RUNTIME",
                                                          "DESTINPATH", "PATH", "LIBNAME", "DATASET", "MDDB"}));
    EXPECT_EQ(text_item(list, "OBJTYPE"), "OUTPUT");
    EXPECT_EQ(text_item(list, "PROJECT"), "MarkToMarket");
    EXPECT_EQ(text_item(list, "PATH"), "/data/results/mtm");
    EXPECT_EQ(text_item(list, "LIBNAME"), "RESLIB1");
    double run_time = 0;
    EXPECT_EQ(slgnd(list, "RUNTIME", &run_time), 0);
    // The run time comes back as exactly the double that was stored.
    EXPECT_EQ(run_time, 2.0e9);
    qor_list* data = nullptr;
    qor_list* mddb = nullptr;
    ASSERT_EQ(slgnl(list, "DATASET", &data), 0);
    ASSERT_EQ(slgnl(list, "MDDB", &mddb), 0);
    EXPECT_EQ(item_names(data), (std::vector<std::string>{"INSTVALS", "ERRORS"}));
    EXPECT_EQ(item_names(mddb), (std::vector<std::string>{"CUBEDB"}));
    EXPECT_EQ(text_item(data, "ERRORS"), "ERRORS");
    RSKCATOBJ header{};
    EXPECT_EQ(catalog_routine<CatalogSlot::rssouts>()(&con_, slid(list), nullptr, 0, 0, nullptr, &header), 0) << log();
    // The output is defined once through define_stub, which SetUp put in the rskoutd slot.
    EXPECT_EQ(g_defined, 1);
    sldel(list, 0);

    // A blank libref is stored empty.
    std::memcpy(output.libref, "        ", 8);
    list = new_list();
    ASSERT_EQ(catalog_routine<CatalogSlot::rssoutg>()(&con_, &output, slid(list), nullptr, 0, 0), 0) << log();
    EXPECT_EQ(text_item(list, "LIBNAME"), "");
    sldel(list, 0);
}

}  // namespace

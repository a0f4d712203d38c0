// The counterparty and mitigation containers as XML documents: a document written by hand from
// the documented form is read into the control structure and written back byte for byte; a
// malformed document is refused with the parser's words; a second document adds to the container.
#include <cstring>
#include <string>
#include <vector>

#include "common/hash/hash_table.h"
#include "common/memory/pool_memory.h"
#include "engine/tables/counterparty_records.h"
#include "engine/tables/variable_record.h"
#include "tests/engine/definitions_fixture.h"

namespace {

// Written exactly as the writer emits it, since the tests compare the writer's output with it byte
// for byte. CORP names BASE as its super-type, data set CD types its rows as CORP and maps column
// ID to CPTYID, source ALL holds CD, and input source IN1 reads ALL. _PD_ at offset 0 with length
// 8 fits state length 8; offset 8 is refused below as lying beyond it.
const std::string kCounterparties =
    "<cptycon><cptyvars><numcptyvars>2</numcptyvars>"
    "<variable><name>CPTYID</name><label><![CDATA[]]></label><type>1</type><role>1</role><offset>-1</offset>"
    "</variable>"
    "<variable><name>_PD_</name><label><![CDATA[Default \"probability\"]]></label><type>5</type><role>0</role>"
    "<offset>0</offset></variable></cptyvars>"
    "<cptytypes><cptytype name=\"BASE\" method=\"basescore\" numcptyvars=\"1\"><variables><name>_PD_</name>"
    "</variables></cptytype>"
    "<cptytype name=\"CORP\" method=\"corpscore\" model=\"M1\" function=\"F1\" super=\"BASE\" label=\"Corporates\" "
    "numcptyvars=\"2\"><variables><name>_PD_</name><name>CPTYID</name></variables></cptytype></cptytypes>"
    "<cptysysvars><name>CPTYID</name></cptysysvars>"
    "<datasets><dataset name=\"CD\" libname=\"WORK\" memname=\"cpty\" numcptyvars=\"2\" mapping_used=\"1\">"
    "<variables><name alias=\"ID\">CPTYID</name><name alias=\"_PD_\">_PD_</name></variables>"
    "<cptytype><name>CORP</name></cptytype></dataset></datasets>"
    "<sources><source><name>ALL</name><datasets><name>CD</name></datasets></source></sources>"
    "<inputsources><inputsource><name>IN1</name><sourcename>ALL</sourcename></inputsource></inputsources>"
    "<statelength>8</statelength></cptycon>";

// The mitigation form with its four outputs, one type GUAR, an empty datasets element and no
// sources or state length; the writer must give back the empty datasets element as written.
const std::string kMitigations =
    "<mitcon><mitvars><nummitvars>4</nummitvars>"
    "<variable><name>_EXPOSURE_</name><label><![CDATA[]]></label><type>5</type><role>0</role><offset>0</offset>"
    "</variable>"
    "<variable><name>_ADJEXPOSURE_</name><label><![CDATA[]]></label><type>5</type><role>0</role><offset>8</offset>"
    "</variable>"
    "<variable><name>_MITIGANT_VAL_</name><label><![CDATA[]]></label><type>5</type><role>0</role><offset>0</offset>"
    "</variable>"
    "<variable><name>_MITIGANT_ADJVAL_</name><label><![CDATA[]]></label><type>5</type><role>0</role>"
    "<offset>8</offset></variable></mitvars>"
    "<mittypes><mittype name=\"GUAR\" method=\"guarantee\" nummitvars=\"1\"><variables><name>_EXPOSURE_</name>"
    "</variables></mittype></mittypes><mitsysvars><name>_EXPOSURE_</name></mitsysvars><datasets></datasets>"
    "</mitcon>";

// Every part a mitigation document has: a super-type (whose variables its sub-type lists, as a
// written document does), labels, a data set with aliased columns
// and its type, a source and an input source.
const std::string kFullMitigations =
    "<mitcon><mitvars><nummitvars>6</nummitvars>"
    "<variable><name>_EXPOSURE_</name><label><![CDATA[]]></label><type>5</type><role>0</role><offset>0</offset>"
    "</variable>"
    "<variable><name>_ADJEXPOSURE_</name><label><![CDATA[Adjusted]]></label><type>5</type><role>0</role>"
    "<offset>8</offset></variable>"
    "<variable><name>_MITIGANT_VAL_</name><label><![CDATA[]]></label><type>5</type><role>0</role><offset>0</offset>"
    "</variable>"
    "<variable><name>_MITIGANT_ADJVAL_</name><label><![CDATA[]]></label><type>5</type><role>0</role>"
    "<offset>8</offset></variable>"
    "<variable><name>HAIRCUT</name><label><![CDATA[Haircut]]></label><type>5</type><role>1</role>"
    "<offset>-1</offset></variable>"
    "<variable><name>MITKIND</name><label><![CDATA[]]></label><type>1</type><role>1</role><offset>-1</offset>"
    "</variable></mitvars>"
    "<mittypes><mittype name=\"BASE\" method=\"basemit\" nummitvars=\"1\"><variables><name>_EXPOSURE_</name>"
    "</variables></mittype>"
    "<mittype name=\"COLLAT\" method=\"collat\" super=\"BASE\" label=\"Collateral\" nummitvars=\"3\"><variables>"
    "<name>HAIRCUT</name><name>_ADJEXPOSURE_</name><name>_EXPOSURE_</name></variables></mittype></mittypes>"
    "<mitsysvars><name>_EXPOSURE_</name><name>MITKIND</name></mitsysvars>"
    "<datasets><dataset name=\"MD\" libname=\"WORK\" memname=\"pairs\" nummitvars=\"2\" mapping_used=\"1\">"
    "<variables><name alias=\"HC\">HAIRCUT</name><name alias=\"MITKIND\">MITKIND</name></variables>"
    "<mittype><name>COLLAT</name></mittype></dataset></datasets>"
    "<sources><source><name>ALL</name><datasets><name>MD</name></datasets></source></sources>"
    "<inputsources><inputsource><name>IN1</name><sourcename>ALL</sourcename></inputsource></inputsources>"
    "</mitcon>";

// Second documents: a replaced type, a new one, a new data set and source.
const std::string kMoreCounterparties =
    "<cptycon><cptytypes><cptytype name=\"BASE\" method=\"other\" numcptyvars=\"1\"><variables><name>_PD_</name>"
    "</variables></cptytype><cptytype name=\"NEW\" super=\"BASE\" numcptyvars=\"0\"><variables></variables>"
    "</cptytype></cptytypes><datasets><dataset name=\"CD2\" libname=\"WORK\" memname=\"more\" numcptyvars=\"1\" "
    "mapping_used=\"0\"><variables><name alias=\"P\">_PD_</name></variables><cptytype><name>NEW</name></cptytype>"
    "</dataset></datasets><sources><source><name>TWO</name><datasets><name>CD2</name></datasets></source></sources>"
    "<statelength>16</statelength></cptycon>";
// Read only on top of kFullMitigations: GUAR's super-type COLLAT and its variable HAIRCUT come
// from that document, and BASE is replaced with method other and no variables.
const std::string kMoreMitigations =
    "<mitcon><mittypes><mittype name=\"BASE\" method=\"other\" nummitvars=\"0\"><variables></variables></mittype>"
    "<mittype name=\"GUAR\" super=\"COLLAT\" nummitvars=\"1\"><variables><name>HAIRCUT</name></variables>"
    "</mittype></mittypes><datasets><dataset name=\"MD2\" libname=\"WORK\" memname=\"more\" nummitvars=\"1\" "
    "mapping_used=\"0\"><variables><name alias=\"H\">HAIRCUT</name></variables><mittype><name>GUAR</name></mittype>"
    "</dataset></datasets><sources><source><name>TWO</name><datasets><name>MD2</name></datasets></source></sources>"
    "<inputsources><inputsource><name>IN2</name><sourcename>TWO</sourcename></inputsource></inputsources></mitcon>";

// Reads and writes both container families through the engine's entry points. SetUp declares the
// model variables the documents may name; a document naming any other variable is refused.
class ContainerDocuments : public DefinitionsTest {
protected:
    void SetUp() override {
        DefinitionsTest::SetUp();
        // CPTYID, CPTYTYPE and MITKIND are declared as character variables and the others as
        // numeric, all of length 8.
        for (const char* name : {"CPTYID", "CPTYTYPE"}) declare_model_variable(name, RSKVKIND_COUNTERPARTY, false, 8);
        for (const char* name : {"_PD_", "RATING"}) declare_model_variable(name, RSKVKIND_COUNTERPARTY, true, 8);
        for (const char* name : {"_EXPOSURE_", "_ADJEXPOSURE_", "_MITIGANT_VAL_", "_MITIGANT_ADJVAL_", "HAIRCUT"})
            declare_model_variable(name, RSKVKIND_MITIGATION, true, 8);
        declare_model_variable("MITKIND", RSKVKIND_MITIGATION, false, 8);
    }
    void declare_model_variable(const char* name, uint32_t kind, bool numeric, int length) {
        // The engine turns "NUM" or "CHAR", and "VAR", into type and role codes. Each string goes
        // with its length (3 or 4, and 3), and the kind is passed along for the role.
        const int type = engine_routine<EngineSlot::rskcddt>()(con, 8, numeric ? "NUM" : "CHAR", numeric ? 3 : 4);
        const int role = engine_routine<EngineSlot::rskcdva>()(con, static_cast<int>(kind), "VAR", 3);
        ASSERT_EQ(declare(name, kind, static_cast<uint32_t>(type), static_cast<uint32_t>(role), length), 0) << log();
    }
    // No container: the next document is read into a fresh one.
    void forget() {
        // Only the pointers and states are reset and nothing is freed, so the old container stays
        // in the pool while the next read builds a fresh one.
        con->cpty_container = nullptr;
        con->cpty_container_state = 0;
        con->mit_container = nullptr;
        con->mit_container_state = 0;
    }
    // Reads a document with the family's entries: the parse result; the status on failure.
    int read(bool counterparty, const std::string& document, std::string* status = nullptr) {
        // Both families share the context type, so the same steps serve either; only the entry
        // points differ.
        auto init = counterparty ? engine_routine<EngineSlot::rskcptyxmlinit>() : engine_routine<EngineSlot::rskmitxmlinit>();
        auto parse = counterparty ? engine_routine<EngineSlot::rskcptyxmlparse>()
                                  : engine_routine<EngineSlot::rskmitxmlparse>();
        auto release = counterparty ? engine_routine<EngineSlot::rskcptyxmlfree>()
                                    : engine_routine<EngineSlot::rskmitxmlfree>();
        RSKXMLCTX* context = init(con);
        EXPECT_NE(context, nullptr);
        // The document's size goes in explicitly as a 64-bit count.
        const int rc = parse(context, document.data(), static_cast<int64_t>(document.size()));
        // The status is read through the head at the start of the context and copied before
        // release ends the context.
        if (status != nullptr) *status = reinterpret_cast<const RSKXMLHEAD*>(context)->status;
        release(context);
        return rc;
    }
    // Builds the document for the family's current container, or gives "(none)" when the builder
    // returns null, as it does with no container.
    std::string write(bool counterparty) {
        auto init = counterparty ? engine_routine<EngineSlot::rskcptyxmlinit>() : engine_routine<EngineSlot::rskmitxmlinit>();
        auto build = counterparty ? engine_routine<EngineSlot::rskcptybuildxml>()
                                  : engine_routine<EngineSlot::rskmitbuildxml>();
        auto release = counterparty ? engine_routine<EngineSlot::rskcptyxmlfree>()
                                    : engine_routine<EngineSlot::rskmitxmlfree>();
        RSKXMLCTX* context = init(con);
        char* document = build(context);
        // The context is released before the document is read; the document is a separate block
        // that is freed below.
        release(context);
        if (document == nullptr) return "(none)";
        // The caller gives the document back, unsized, as the catalog does after a save.
        std::string text = document;
        EXPECT_EQ(vmfree_handler(con->current_pool, document, 0, QOR_FREE_UNSIZED), 0);
        return text;
    }
    std::vector<std::string> fail_each_allocation(bool counterparty, const std::string& document,
                                                  const std::string& base = "");
};

TEST_F(ContainerDocuments, DocumentsReadBackAsWritten) {
    EXPECT_EQ(write(true), "(none)") << "no container, no document";
    ASSERT_EQ(read(true, kCounterparties), 0);
    EXPECT_EQ(write(true), kCounterparties);
    const RSKCPTYCON* c = con->cpty_container;
    ASSERT_NE(c, nullptr);
    // A read marks the container as RSKCON_CONTAINER_LOADED on the control structure.
    EXPECT_EQ(con->cpty_container_state, RSKCON_CONTAINER_LOADED);
    EXPECT_EQ(c->statelength, 8) << "the element holds, whatever the variables add up to";
    const auto* corp = static_cast<const RSKCPTYTYPE*>(hash_query(c->types, "CORP")->value);
    EXPECT_EQ(std::string(corp->super->name), "BASE");
    // CORP's function attribute is kept on the model record the type points to.
    EXPECT_EQ(std::string(corp->model->function), "F1");
    const auto* set = static_cast<const RSKCPTYDS*>(hash_query(c->datasets, "CD")->value);
    // The data set's type is the very CORP record of the types table, and its column CPTYID
    // carries the alias ID.
    EXPECT_EQ(set->type, corp);
    EXPECT_EQ(std::string(static_cast<const RSKCPTYVAR*>(hash_query(set->columns, "CPTYID")->value)->alias), "ID");
    const auto* input = static_cast<const RSKCPTYINSRC*>(hash_query(c->input_sources, "IN1")->value);
    // The input source holds the same datasets list as the source ALL it names.
    EXPECT_EQ(input->datasets, static_cast<const RSKCPTYSOURCE*>(hash_query(c->sources, "ALL")->value)->datasets);

    ASSERT_EQ(read(false, kMitigations), 0);
    EXPECT_EQ(write(false), kMitigations);
    // A mitigation document carries no state length: its four 8-byte outputs make it.
    EXPECT_EQ(con->mit_container->statelength, 32);
}

TEST_F(ContainerDocuments, MalformedDocumentsAreRefusedWithTheParsersWords) {
    std::string status;
    // An unclosed cptyvars element fails with the parser's mismatched-tag wording, and even an
    // empty document leaves some status.
    EXPECT_EQ(read(true, "<cptycon><cptyvars></cptycon>", &status), 1);
    EXPECT_NE(status.find("mismatched tag"), std::string::npos) << status;
    EXPECT_EQ(read(true, "", &status), 1);
    EXPECT_FALSE(status.empty());
}

// A second document adds to the container: a type of the same name is replaced, others stay.
TEST_F(ContainerDocuments, ASecondDocumentAddsToTheContainer) {
    ASSERT_EQ(read(true, kCounterparties), 0);
    // BASE comes back with method other and no variables, NEW is added, and state length 16
    // replaces 8. CORP, read from the first document, stays.
    ASSERT_EQ(read(true,
                   "<cptycon><cptytypes><cptytype name=\"BASE\" method=\"other\" numcptyvars=\"0\"><variables>"
                   "</variables></cptytype><cptytype name=\"NEW\" numcptyvars=\"0\"><variables></variables>"
                   "</cptytype></cptytypes><statelength>16</statelength></cptycon>"),
              0);
    const RSKCPTYCON* c = con->cpty_container;
    EXPECT_EQ(std::string(static_cast<const RSKCPTYTYPE*>(hash_query(c->types, "BASE")->value)->method), "other");
    EXPECT_NE(hash_query(c->types, "CORP"), nullptr);
    EXPECT_NE(hash_query(c->types, "NEW"), nullptr);
    EXPECT_EQ(c->statelength, 16);
}

// Documents read into a fresh container are written back byte for byte, and so is what a
// second cycle reads: texts that need escaping or CDATA splitting, paths with "&" and blanks,
// empty tables, a super-type written after its sub-type, and 10,000 variables.
TEST_F(ContainerDocuments, DocumentsRoundTripByteForByte) {
    // Builds one variable element with the given label text, role and offset, always with type 5.
    auto variable = [](const std::string& name, const std::string& label, int role, int offset) {
        return "<variable><name>" + name + "</name><label>" + label + "</label><type>5</type><role>" +
               std::to_string(role) + "</role><offset>" + std::to_string(offset) + "</offset></variable>";
    };
    // 10,001 variables: _PD_ as the output at offset 0, and V1 to V10000 as inputs at offset -1.
    // Each is declared in the environment first, because an undeclared name is refused.
    std::string many = "<cptycon><cptyvars><numcptyvars>10001</numcptyvars>" +
                       variable("_PD_", "<![CDATA[]]>", 0, 0);
    for (int i = 1; i <= 10000; ++i) {
        const std::string name = "V" + std::to_string(i);
        declare_model_variable(name.c_str(), RSKVKIND_COUNTERPARTY, true, 8);
        many += variable(name, "<![CDATA[]]>", 1, -1);
    }
    many += "</cptyvars><statelength>8</statelength></cptycon>";
    const std::vector<std::pair<bool, std::string>> cases = {
        {true, "<cptycon><cptyvars><numcptyvars>0</numcptyvars></cptyvars><cptytypes></cptytypes>"
               "<cptysysvars></cptysysvars><datasets></datasets><statelength>0</statelength></cptycon>"},
        // "]]>" splits the CDATA section; <, &, quotes and UTF-8 stay as they are inside it.
        {true, "<cptycon><cptyvars><numcptyvars>2</numcptyvars>" +
                   variable("_PD_", "<![CDATA[a]]]]><![CDATA[>b <&> \"q\" \xC3\xA9t\xC3\xA9]]>", 0, 0) +
                   variable("RATING", "<![CDATA[]]>", 1, -1) +
                   "</cptyvars><cptytypes>"
                   "<cptytype name=\"SUB\" method=\"m&amp;s\" super=\"BASE\" label=\"&lt;&quot;x&quot; &amp; y&gt;\" "
                   "numcptyvars=\"2\"><variables><name>RATING</name><name>_PD_</name></variables></cptytype>"
                   "<cptytype name=\"BASE\" numcptyvars=\"1\"><variables><name>_PD_</name></variables></cptytype>"
                   "</cptytypes><datasets><dataset name=\"CD\" libname=\"MY&amp;LIB\" memname=\"a b&amp;c\" "
                   "numcptyvars=\"1\" mapping_used=\"0\"><variables><name alias=\"R&amp;1\">RATING</name></variables>"
                   "<cptytype><name>SUB</name></cptytype></dataset></datasets>"
                   "<sources><source><name>S&amp;1</name><datasets><name>CD</name></datasets></source></sources>"
                   "<inputsources><inputsource><name>IN</name><sourcename>S&amp;1</sourcename></inputsource>"
                   "</inputsources><statelength>8</statelength></cptycon>"},
        {true, kCounterparties},
        {true, many},
        {false, kMitigations},
        {false, kFullMitigations},
    };
    // Each document is read into a fresh container and written. The written text is then read into
    // another fresh container and must give the same document again.
    for (const auto& [counterparty, document] : cases) {
        forget();
        std::string status;
        ASSERT_EQ(read(counterparty, document, &status), 0) << status << "\n" << document.substr(0, 300);
        const std::string once = write(counterparty);
        EXPECT_EQ(once, document);
        forget();
        ASSERT_EQ(read(counterparty, once, &status), 0) << status;
        EXPECT_EQ(write(counterparty), document) << "a second cycle";
    }
    // The sub-type's super-type is the record read after it.
    forget();
    // cases[1] lists SUB before BASE, yet SUB's super must end up as the BASE record read after
    // it.
    ASSERT_EQ(read(true, cases[1].second), 0);
    const auto* sub = static_cast<const RSKCPTYTYPE*>(hash_query(con->cpty_container->types, "SUB")->value);
    EXPECT_EQ(sub->super, hash_query(con->cpty_container->types, "BASE")->value);
    EXPECT_EQ(con->cpty_container->type_count, 2) << "a model read from its document runs its types";
}

// A damaged document is refused with its reason and leaves the container as it was: what the
// writer gives before and after is the same.
TEST_F(ContainerDocuments, DamagedDocumentsLeaveTheContainerAsItWas) {
    ASSERT_EQ(read(true, kCounterparties), 0);
    ASSERT_EQ(read(false, kMitigations), 0);
    // The texts both writers give for the loaded containers, against which every refusal below is
    // checked.
    const std::string counterparties = write(true), mitigations = write(false);
    // Replaces the first occurrence of from in kCounterparties; if from is absent the EXPECT fails
    // and the unchanged document comes back. For example, "<offset>0</offset>" first occurs in
    // _PD_, since CPTYID's offset is -1.
    auto with = [](const std::string& from, const std::string& to) {
        std::string d = kCounterparties;
        const size_t at = d.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? d : d.replace(at, from.size(), to);
    };
    struct Case {
        bool counterparty;
        std::string document, reason;
    };
    // One case per reason: a truncated document, parser errors, numbers that do not parse or do
    // not fit their field, and then names the reader checks against the environment and against
    // the document itself.
    const std::vector<Case> cases = {
        {true, kCounterparties.substr(0, kCounterparties.size() / 2), "line 1, column"},
        {true, with("</cptyvars>", "</cptytypes>"), "mismatched tag at line 1, column"},
        {true, with("Corporates", "Corp&nope;"), "undefined entity at line 1, column"},
        {true, "<!DOCTYPE cptycon [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><cptycon>&b;</cptycon>",
         "document type declaration not accepted at line 1, column"},
        {true, with("<type>5</type>", "<type>5x</type>"), "bad number \"5x\" in type"},
        {true, with("<offset>0</offset>", "<offset>99999999999</offset>"), "bad number \"99999999999\" in offset"},
        {true, with("numcptyvars=\"1\"", "numcptyvars=\"1.5\""), "bad number \"1.5\" in cptytype"},
        {true, with("<name>CPTYID</name><label>", "<name>NOSUCH</name><label>"),
         "the variable NOSUCH is not defined in the environment"},
        {true, with("<offset>0</offset>", "<offset>8</offset>"), "the output _PD_ at offset 8 lies beyond the state length 8"},
        {true, with("<sourcename>ALL</sourcename>", "<sourcename>NONE</sourcename>"),
         "the input source's source NONE is not defined"},
        {true, with("super=\"BASE\"", "super=\"GONE\""), "the super-type GONE is not defined"},
        {true, with("<cptytype><name>CORP</name>", "<cptytype><name>NOPE</name>"), "the dataset's cptytype NOPE is not defined"},
        {true, "<other/>", "the document holds no cptycon element"},
        // A variable written inside the types list would land in the types' table.
        {true, with("<cptytypes>", "<cptytypes><variable><name>CPTYID</name></variable>"),
         "the variable CPTYID stands outside the cptyvars list"},
    };
    // After every refusal both writers give what they gave before, mitigations included, though
    // only counterparty documents are read.
    for (const Case& c : cases) {
        std::string status;
        EXPECT_EQ(read(c.counterparty, c.document, &status), 1) << c.reason;
        EXPECT_NE(status.find(c.reason), std::string::npos) << status << " / " << c.reason;
        EXPECT_EQ(write(true), counterparties) << c.reason;
        EXPECT_EQ(write(false), mitigations) << c.reason;
    }
    // Without a container before, a damaged document leaves none.
    forget();
    // With no container to keep, a refused document leaves con->cpty_container null. A mitigation
    // model lacking _EXPOSURE_ likewise leaves none.
    EXPECT_EQ(read(true, with("super=\"BASE\"", "super=\"GONE\"")), 1);
    EXPECT_EQ(con->cpty_container, nullptr);
    std::string status;
    EXPECT_EQ(read(false, "<mitcon><mitvars><nummitvars>0</nummitvars></mitvars></mitcon>", &status), 1);
    EXPECT_NE(status.find("the mitigation model has no variable _EXPOSURE_"), std::string::npos) << status;
    EXPECT_EQ(con->mit_container, nullptr);
}

// Each allocation of reading `document` fails in turn: the document is refused, the container
// as it was before (none, or `base` read first) and every block the reading took given back, or
// it is read whole. The refusals' words, for the caller to look into.
std::vector<std::string> ContainerDocuments::fail_each_allocation(bool counterparty, const std::string& document,
                                                                  const std::string& base) {
    // Brings the container back to its starting point: none, or base read into a fresh one.
    auto prepare = [&] {
        forget();
        if (!base.empty()) {
            EXPECT_EQ(read(counterparty, base), 0);
        }
    };
    prepare();
    // A failure armed this far out never fires. What is left of the countdown when disarmed gives
    // the number of allocations the whole read took, init and release included.
    constexpr long kFar = 1L << 40;
    qor_pool_fail_nth(kFar);
    EXPECT_EQ(read(counterparty, document), 0);
    const long used = kFar - qor_pool_fail_nth(0);
    // The document a full read writes; every read below that still succeeds must match it.
    const std::string whole = write(counterparty);
    EXPECT_GT(used, 10);
    std::vector<std::string> refusals;
    for (long n = 1; n <= used; ++n) {
        SCOPED_TRACE(n);
        prepare();
        // before and live are taken after prepare and before arming, so they describe the
        // container and pool the failed read must return to.
        const std::string before = base.empty() ? "(none)" : write(counterparty);
        const size_t live = qor_pool_live_blocks(con->current_pool);
        qor_pool_fail_nth(n);
        std::string status;
        const int rc = read(counterparty, document, &status);
        qor_pool_fail_nth(0);
        // A read that gets through despite the armed failure must give the same document as the
        // full read.
        if (rc == 0) {
            EXPECT_EQ(write(counterparty), whole);
            continue;
        }
        // A refused read gives back every block it took and leaves the container as prepare left
        // it; its status is kept for the caller.
        EXPECT_EQ(qor_pool_live_blocks(con->current_pool), live) << status;
        EXPECT_EQ(write(counterparty), before) << status;
        refusals.push_back(status);
    }
    return refusals;
}

// True when any refusal status contains words.
bool any_names(const std::vector<std::string>& refusals, const char* words) {
    for (const std::string& status : refusals)
        if (status.find(words) != std::string::npos) return true;
    return false;
}

// Both documents, read into no container and into one holding a document already. A variable's
// record that cannot be had is named in the refusal.
TEST_F(ContainerDocuments, EveryFailedAllocationRefusesTheDocumentOrReadsItWhole) {
    // Each family is read into no container. The mitigation document is kFullMitigations, so the
    // allocations for its data set and sources are among those that fail.
    const std::vector<std::string> counterparties = fail_each_allocation(true, kCounterparties);
    EXPECT_TRUE(any_names(counterparties, "no memory for the variable"));
    const std::vector<std::string> mitigations = fail_each_allocation(false, kFullMitigations);
    EXPECT_TRUE(any_names(mitigations, "no memory for the variable"));
    EXPECT_TRUE(any_names(mitigations, "no memory for the dataset"));
    // Second documents are read over a container already holding their base document. Only the
    // restore and block checks inside fail_each_allocation apply here; the refusal texts are
    // dropped.
    fail_each_allocation(true, kMoreCounterparties, kCounterparties);
    fail_each_allocation(false, kMoreMitigations, kFullMitigations);
}

}  // namespace

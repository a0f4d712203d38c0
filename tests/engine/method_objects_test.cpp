// Method objects on a started engine: definition, install and compile with the rules of each
// kind, the rebuild of all methods, redefinition and release in the environment's list, the
// listing, the two-level name and cast-suffix checks, and install without memory.
#include <string>
#include <vector>

#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/compiler/method_checks.h"
#include "engine/compiler/method_objects.h"
#include "engine/tables/use_entries.h"
#include "engine/tables/variable_record.h"
#include "host/compiler.h"
#include "host/lists.h"
#include "runtime/core/step.h"
#include "tests/engine/definitions_fixture.h"

namespace {

class MethodObjects : public DefinitionsTest {
protected:
    void SetUp() override {
        DefinitionsTest::SetUp();
        // The real method look-up, not the stand-in the definitions tests use.
        slots_[262] = saved_method_slot_;
        ASSERT_EQ(declare("notional", 3, 1, 201), 0) << log();
        ASSERT_EQ(declare("rate", 2, 1, 301), 0) << log();
        ASSERT_EQ(engine_routine<EngineSlot::rsk0>()(con), 0) << log();
    }

    // Defines a method and installs its body between its METHOD and ENDMETHOD statements;
    // the result of the install (the compile's).
    int define(const std::string& name, char kind, const std::vector<std::string>& body, RSKGENTRANS** out = nullptr,
               const std::string& description = "") {
        RSKNAMEREC n{0, static_cast<uint16_t>(name.size()), const_cast<char*>(name.data())};
        RSKNAMEREC d{0, static_cast<uint16_t>(description.size()), const_cast<char*>(description.data())};
        RSKCATOBJ* object = nullptr;
        if (rsktrnd(con, &object, &n, &d, kind, nullptr) != 0) return -1;
        auto* method = static_cast<RSKGENTRANS*>(object->object);
        if (out != nullptr) *out = method;
        static const char* const kWords = "ITPJVRSM";
        std::string source = "METHOD " + name;
        const char* at = std::strchr(kWords, kind);
        static const char* const kKinds[] = {"INPUT", "TRANS", "PRICE", "PROJECT", "POSTVAR", "POSTPRICE", "SCORE",
                                             "MITIGATION"};
        if (at != nullptr && kind != 'N') source += std::string(" KIND=") + kKinds[at - kWords];
        if (!description.empty()) source += " '" + description.substr(0, 40) + "'";
        source.push_back('\0');
        for (const std::string& s : body) source += s + '\0';
        source += std::string("ENDMETHOD") + '\0';
        return rsktrni(con, method, source.data(), source.size(), static_cast<int>(body.size()) + 2, 0, nullptr, 0,
                       2);
    }
    std::vector<std::string> list_names() {
        std::vector<std::string> names;
        for (RSKGENTRANS* m = con->methods_first; m != nullptr; m = m->next)
            names.emplace_back(m->name.name.text, m->name.name.length);
        return names;
    }
};

// The rules of a method's kind, one row per case, through real compiles.
TEST_F(MethodObjects, EachKindKeepsItsRules) {
    ASSERT_EQ(declare("code", 3, 2, 201, 3), 0) << log();
    struct Case {
        const char* what;
        char kind;
        std::vector<std::string> body;
        int result;
        const char* message;   // expected in the log, or null for none of the rule messages
    };
    const Case cases[] = {
        {"a pricing method assigns the price", 'P', {"_value_ = notional * exp(-rate)"}, 0, nullptr},
        {"a pricing method that never assigns it", 'P', {"x = notional"}, 1, "598/1209"},
        {"an input method reads an instrument variable", 'I', {"notional = notional * 2"}, 0, nullptr},
        {"an input method may not read a risk factor", 'I', {"notional = rate"}, 1, "598/3107"},
        {"a transformation reads a risk factor", 'T', {"rate = rate + 0.01"}, 0, nullptr},
        {"a transformation may not read an instrument variable", 'T', {"rate = notional"}, 1, "598/3107"},
        {"a method of no kind uses anything", 'N', {"y = notional + rate", "z = y"}, 0, nullptr},
        {"a statement the compiler refuses", 'N', {"y = (1"}, 1, "598/3132"},
        {"a TRANS method with INIT and no MAIN", 'T', {"block init", "rate = 1", "endblock"}, 1, "672/2008"},
        {"a PROJECT method with INIT and no MAIN", 'J', {"block init", "k = 1", "endblock"}, 0, nullptr},
        {"a transformation method may not call CASHFLOW", 'T', {"call cashflow(1, d, c, a)", "rate = a"}, 1,
         "598/1208"},
        {"a pricing method calls CASHFLOW", 'P', {"call cashflow(1, d, c, a)", "_value_ = a"}, 0, nullptr},
        {"a numeric variable the method makes character", 'N', {"length notional $ 8", "notional = 'a'"}, 1,
         "598/3160"},
        {"a character variable the method makes numeric", 'N', {"length code 8", "code = 1"}, 1, "598/3161"},
        // a helper: the method that runs it answers for CASHFLOW by its own kind
        {"a method of no kind calls CASHFLOW", 'N', {"call cashflow(1, d, c, a)"}, 0, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = log().size();
        RSKGENTRANS* method = nullptr;
        EXPECT_EQ(define("m" + std::to_string(++n), c.kind, c.body, &method), c.result);
        const std::string said = log().substr(before);
        if (c.message != nullptr) {
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        }
        EXPECT_EQ(count_of(said, "598/3133"), c.result != 0 ? 1 : 0) << said;
        EXPECT_EQ(method->compiled, c.result == 0 ? 1 : 0);
    }
}

// A name read but never assigned, and not a variable, is a warning; the method still compiles.
// A method without a kind runs only from others, which may read what it assigns and assign what
// it reads: it is told nothing, and neither is a method that runs a method not defined yet.
TEST_F(MethodObjects, LocalNamesUsedOneWayAreWarnedOnly) {
    size_t before = log().size();
    ASSERT_EQ(define("w", 'T', {"a = b", "c = 1"}), 0) << log();
    std::string said = log().substr(before);
    EXPECT_NE(said.find("598/3163"), std::string::npos) << said;   // b: read only
    EXPECT_EQ(count_of(said, "598/3162"), 2) << said;               // a and c: assigned only
    before = log().size();
    ASSERT_EQ(define("helper", 'N', {"a = b", "c = 1"}), 0) << log();
    ASSERT_EQ(define("caller", 'P', {"runmethod later", "_value_ = lv"}), 0) << log();
    said = log().substr(before);
    EXPECT_EQ(said.find("598/316"), std::string::npos) << said;
}

// What a method reads is what the methods it runs read, directly, through others and around a
// cycle; a later resolution drops what an earlier one joined (here after a helper changes), and a
// CALLSUBR whose method is named at run time marks the method as running any method.
TEST_F(MethodObjects, AMethodTakesInTheUsesOfTheMethodsItRuns) {
    auto uses_of = [](const RSKGENTRANS* m) {
        std::vector<std::string> out;
        for (auto* u = static_cast<const RSKUSEENTRY*>(m->uses); u != nullptr; u = u->next)
            out.emplace_back(std::string(u->variable->name.name.text, u->variable->name.name.length) +
                             (u->input ? " in" : "") + (u->output ? " out" : "") + (u->own ? " own" : ""));
        return out;
    };
    auto argument_count = [](const RSKGENTRANS* m) {
        int n = 0;
        for (const RSKSYMENTRY* a = m->arguments; a != nullptr; a = a->next) ++n;
        return n;
    };
    ASSERT_EQ(define("hb", 'N', {"lv = 2 * rate"}), 0) << log();
    ASSERT_EQ(define("ha", 'N', {"k = k - 1", "if k > 0 then runmethod ha", "runmethod hb"}), 0) << log();
    RSKGENTRANS* p = nullptr;
    ASSERT_EQ(define("p", 'P', {"k = 3", "call callsubr('HA')", "_value_ = notional * lv"}, &p), 0) << log();
        // the price a pricing method assigns is its own action's result: no output
    const std::vector<std::string> own{"notional in own", "_Value_ own"};
    EXPECT_EQ(uses_of(p), own);
    ASSERT_EQ(rskrsvt(con, p, 0), 0) << log();
    EXPECT_EQ(uses_of(p), (std::vector<std::string>{"notional in own", "_Value_ own", "rate in"}));
    EXPECT_EQ(argument_count(p), 3);
    ASSERT_EQ(rskrsvt(con, p, 0), 0) << log();   // again: nothing joined twice
    EXPECT_EQ(uses_of(p), (std::vector<std::string>{"notional in own", "_Value_ own", "rate in"}));
    EXPECT_EQ(argument_count(p), 3);
    EXPECT_EQ(p->runs_any, 0);
    ASSERT_EQ(define("hb", 'N', {"lv = notional"}), 0) << log();
    ASSERT_EQ(rskrsvt(con, p, 0), 0) << log();
    EXPECT_EQ(uses_of(p), own);
    EXPECT_EQ(argument_count(p), 2);
    RSKGENTRANS* q = nullptr;
    ASSERT_EQ(define("q", 'P', {"length nm $ 8", "nm = 'hb'", "call callsubr(nm)", "_value_ = lv"}, &q), 0) << log();
    ASSERT_EQ(rskrsvt(con, q, 0), 0) << log();
    EXPECT_EQ(q->runs_any, 1);
}

// An array's initial values assign it: reading it is no warning, while an array read without
// them, or a name read only, still is.
TEST_F(MethodObjects, ArraysWithInitialValuesAreAssigned) {
    const size_t before = log().size();
    ASSERT_EQ(define("arr", 'T', {"array g[2] (1 2)", "array h[2]", "x = g[1] + h[2] + q", "y = x"}), 0) << log();
    const std::string said = log().substr(before);
    EXPECT_EQ(said.find("Variable G "), std::string::npos) << said;
    EXPECT_NE(said.find("598/3163 WARNING: Variable H "), std::string::npos) << said;
    EXPECT_NE(said.find("598/3163 WARNING: Variable Q "), std::string::npos) << said;
}

// The checks of names, each message of a pair: the first when no method is current (no kind
// rules then), the second naming the method; cast words name the use code's text. (The compiler
// itself refuses a point-joined name that nothing declared, so these names are checked directly.)
TEST_F(MethodObjects, NameChecksGiveTheMessageOfTheirPair) {
    ASSERT_EQ(declare("grid", 3, 60, 201, 4), 0) << log();
    RSKGENTRANS* method = nullptr;
    ASSERT_EQ(define("pm", 'P', {"_value_ = notional"}, &method), 0) << log();
    const struct {
        const char* name;
        int flags;
        bool with_method;
        int refused;
        const char* message;
        const char* text;
    } rows[] = {
        {"B", CMP_SYM_READ, false, 0, "598/3139", "Variable B is read but never assigned, and"},
        {"A", CMP_SYM_ASSIGNED, false, 0, "598/3125", "Variable A is assigned but never read, and"},
        {"GRID.NLAG", CMP_SYM_READ, false, 1, "598/3164", "The array grid cannot be used as Number of lags."},
        {"GRID.LAGS", CMP_SYM_READ, true, 1, "598/3165", "The array grid cannot be used as Lagged values in method pm."},
        {"GRID.DIM", CMP_SYM_READ, true, 0, nullptr, nullptr},
        {"NOTIONAL.MAT", CMP_SYM_READ, false, 1, "598/3166",
         "notional is not an array and cannot be used as Array maturities."},
        {"NOTIONAL.DIM", CMP_SYM_READ, true, 1, "598/3167",
         "notional is not an array and cannot be used as Array dimension in method pm."},
        {"RATE.VOL", CMP_SYM_READ, true, 0, nullptr, nullptr},
        {"RATE", CMP_SYM_READ | CMP_SYM_ASSIGNED, false, 0, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = log().size();
        EXPECT_EQ(check_method_name(con, row.with_method ? method : nullptr, con->compile_handle, nullptr, row.name,
                                    row.flags, 2),
                  row.refused);
        const std::string said = log().substr(before);
        if (row.message == nullptr) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_NE(said.find(row.message), std::string::npos) << said;
        EXPECT_NE(said.find(row.text), std::string::npos) << said;
        EXPECT_EQ(said.find("method") != std::string::npos, row.with_method) << said;
    }
}

// The rebuild compiles every method, goes on after a failure, logs it once and answers 1; a
// method refused under unchanged declarations is not compiled again, nor its messages repeated;
// a redefined method keeps its place; freeing the last moves the list's tail.
TEST_F(MethodObjects, RebuildListAndRelease) {
    ASSERT_EQ(define("first", 'N', {"a = 1", "b = a"}), 0);
    ASSERT_EQ(define("middle", 'N', {"a = (1"}), 1);
    ASSERT_EQ(define("last", 'P', {"_value_ = 1"}), 0);
    size_t before = log().size();
    EXPECT_EQ(rsktrn0(con), 1);
    // Refused at its definition, and said there: the others are compiled again.
    EXPECT_EQ(log().substr(before).find("middle"), std::string::npos) << log().substr(before);
    ++con->declarations_epoch;             // a statement changed the declarations
    before = log().size();
    EXPECT_EQ(rsktrn0(con), 1);
    const std::string said = log().substr(before);
    EXPECT_EQ(count_of(said, "598/3133"), 1) << said;
    EXPECT_NE(said.find("middle"), std::string::npos) << said;
    RSKNAMEREC middle = name_of("middle");
    before = log().size();
    EXPECT_EQ(rskrsvt(con, rsktrn(con, &middle), 0), 1);
    EXPECT_EQ(log().substr(before), "");

    ASSERT_EQ(define("first", 'N', {"a = 2", "b = a"}), 0);   // redefined in place
    EXPECT_EQ(list_names(), (std::vector<std::string>{"first", "middle", "last"}));
    EXPECT_EQ(con->methods_count, 3);

    RSKNAMEREC last = name_of("last");
    RSKGENTRANS* method = rsktrn(con, &last);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->kind, 'P');
    ASSERT_EQ(rsktrnf(con, method), 0);
    EXPECT_EQ(list_names(), (std::vector<std::string>{"first", "middle"}));
    ASSERT_NE(con->methods_last, nullptr);
    EXPECT_EQ(std::string(con->methods_last->name.name.text, con->methods_last->name.name.length), "middle");
}

// Names over 32 characters are refused; descriptions are cut to 40 before they are copied.
TEST_F(MethodObjects, LongNamesAreRefusedAndDescriptionsCut) {
    const std::string long_name(33, 'n');
    EXPECT_EQ(define(long_name, 'N', {"a = 1", "b = a"}), -1);
    EXPECT_NE(log().find("672/1002"), std::string::npos);
    RSKGENTRANS* method = nullptr;
    const std::string description(50, 'd');
    ASSERT_EQ(define("described", 'N', {"a = 1", "b = a"}, &method, description), 0);
    EXPECT_EQ(method->description_length, 40);
    EXPECT_NE(log().find("672/1007"), std::string::npos);
}

// The listing names every method with its kind word and shows the source.
TEST_F(MethodObjects, ListingShowsKindWordsAndSource) {
    ASSERT_EQ(define("pm", 'P', {"_value_ = notional"}), 0);
    ASSERT_EQ(define("sm", 'S', {"s = 1", "t = s"}), 0);
    const size_t before = listing().size();
    ASSERT_EQ(rsktrnl(con, nullptr), 0);
    const std::string listed = listing().substr(before);
    EXPECT_NE(listed.find("598/90"), std::string::npos) << listed;
    EXPECT_NE(listed.find("pm (price)"), std::string::npos) << listed;
    EXPECT_NE(listed.find("sm (*unknown*)"), std::string::npos) << listed;
    EXPECT_NE(listed.find("_value_ = notional;"), std::string::npos) << listed;
    RSKNAMEREC absent = name_of("absent");
    EXPECT_EQ(rsktrnl(con, &absent), 1);
    EXPECT_NE(log().find("598/3127"), std::string::npos);
}

// A two-level name is a reference variable and an instrument variable, in either order.
TEST_F(MethodObjects, TwoLevelNamesTakeEitherOrder) {
    ASSERT_EQ(declare("curve", 6, 1, 301), 0) << log();
    struct Case {
        const char* first;
        const char* second;
        int valid;
    };
    const Case cases[] = {{"curve", "notional", 1}, {"notional", "curve", 1}, {"curve.x", "notional", 1},
                          {"rate", "notional", 0},  {"curve", "rate", 0},     {"nosuch", "notional", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(verify_instrref(con, c.first, static_cast<int>(std::strlen(c.first)), c.second,
                                  static_cast<int>(std::strlen(c.second))),
                  c.valid)
            << c.first << "." << c.second;
    EXPECT_EQ(verify_castsuffix("rate.VOL", 8), 9);
    EXPECT_EQ(verify_castsuffix("rate.median", 11), 29);
    EXPECT_EQ(verify_castsuffix("rate.volx", 9), -1);
    EXPECT_EQ(verify_castsuffix("rate", 4), -1);
}

// Installing without memory ends the step with 598/500 and code 1016, never half installed; the
// compile that follows fails with its own message when its memory runs out, and never crashes.
TEST_F(MethodObjects, InstallWithoutMemoryEndsTheStepOrFailsTheCompile) {
    RSKGENTRANS* method = nullptr;
    ASSERT_EQ(define("small", 'N', {"a = 1", "b = a"}, &method), 0);
    std::string source = std::string("METHOD small") + '\0' + "a = 2" + '\0' + "b = a" + '\0' + "ENDMETHOD" + '\0';
    for (long n = 1; n < 2000; ++n) {
        SCOPED_TRACE(n);
        const size_t before = log().size();
        qor_pool_fail_nth(n);
        int code = 0, rc = -1;
        try {
            rc = rsktrni(con, method, source.data(), source.size(), 4, 0, nullptr, 0, 2);
        } catch (const qor::runtime::StepExit& e) {
            code = e.code;
        }
        const long left = qor_pool_fail_nth(0);
        const std::string said = log().substr(before);
        if (left != 0) {   // the install and its compile reached no failing allocation
            EXPECT_EQ(rc, 0) << said;
            EXPECT_EQ(method->compiled, 1);
            break;
        }
        if (n <= 2) {      // the statement descriptors, then the copy of the source
            EXPECT_EQ(code, 1016);
            EXPECT_NE(said.find("598/500"), std::string::npos) << said;
            EXPECT_EQ(method->statements, nullptr);
            EXPECT_EQ(method->source, nullptr);
        } else {           // the compile: its message, then 598/3133
            EXPECT_EQ(code, 0);
            EXPECT_EQ(rc, 1) << said;
            EXPECT_NE(said.find("598/3133"), std::string::npos) << said;
            EXPECT_EQ(method->compiled, 0);
        }
        con->no_memory_reported = 0;
    }
}

}  // namespace

namespace {

std::vector<std::string> statements_of(const RSKGENTRANS* method) {
    std::vector<std::string> texts;
    for (int i = 0; i < method->statement_count; ++i)
        texts.emplace_back(method->statements[i].text, method->statements[i].length);
    return texts;
}

// The stored form round-trips the statements, kind and description; a damaged form is refused
// whole with 598/3135 and the compiler's reason, and the method stays as it was.
TEST_F(MethodObjects, StoredFormRoundTripsAndDamageIsRefused) {
    RSKGENTRANS* method = nullptr;
    ASSERT_EQ(define("stored", 'P',
                     {"block init", "years = 2", "endblock", "block main", "_value_ = notional * exp(-rate * years)",
                      "endblock"},
                     &method, "Two blocks"),
              0)
        << log();
    const std::vector<std::string> source = statements_of(method);
    qor_list* form = nullptr;
    qor_list_id id = slnewl(&form, nullptr, 84);
    ASSERT_EQ(catalog_routine<CatalogSlot::rsstrng>()(con, method, id, nullptr, 0, 0), 0) << log();

    RSKCATOBJ* header = method->object;
    RSKCATOBJ* out = nullptr;
    ASSERT_EQ(catalog_routine<CatalogSlot::rsstrns>()(con, id, nullptr, 0, 0, &out, header), 0) << log();
    EXPECT_EQ(out, header);
    EXPECT_EQ(statements_of(method), source);
    EXPECT_EQ(method->kind, 'P');
    EXPECT_EQ(std::string(method->description, method->description_length), "Two blocks");
    EXPECT_EQ(method->compiled, 1);

    slsnd(form, "NSTMT", 99);
    const size_t before = log().size();
    EXPECT_EQ(catalog_routine<CatalogSlot::rsstrns>()(con, id, nullptr, 0, 0, &out, header), 1);
    const std::string said = log().substr(before);
    EXPECT_NE(said.find("598/3135"), std::string::npos) << said;
    EXPECT_NE(said.find("NSTMT"), std::string::npos) << said;
    EXPECT_EQ(statements_of(method), source);
    sldel(form, 0);

    // A method that does not compile has no stored form.
    RSKGENTRANS* broken = nullptr;
    ASSERT_EQ(define("broken", 'N', {"a = (1"}, &broken), 1);
    qor_list* none = nullptr;
    qor_list_id none_id = slnewl(&none, nullptr, 84);
    EXPECT_EQ(catalog_routine<CatalogSlot::rsstrng>()(con, broken, none_id, nullptr, 0, 0), 1);
    sldel(none, 0);
}

// A method that calls the engine's special functions has a stored form, which loads back: the
// compile that makes the form knows them as the environment's compiles do. A call the checks
// refuse still has none.
TEST_F(MethodObjects, MethodsCallingSpecialFunctionsAreStored) {
    RSKGENTRANS* method = nullptr;
    ASSERT_EQ(define("special", 'P',
                     {"array g[4] (-0.2 0.2 0.1 -0.1)", "array e[*, *]", "call mat_exp(g, e, 2.5)",
                      "n = n_cash_flows()", "fx = get_fx_spot('usd')", "_value_ = notional * e[1, 1] + n + fx"},
                     &method),
              0)
        << log();
    const std::vector<std::string> source = statements_of(method);
    qor_list* form = nullptr;
    qor_list_id id = slnewl(&form, nullptr, 84);
    ASSERT_EQ(catalog_routine<CatalogSlot::rsstrng>()(con, method, id, nullptr, 0, 0), 0) << log();
    RSKCATOBJ* out = nullptr;
    ASSERT_EQ(catalog_routine<CatalogSlot::rsstrns>()(con, id, nullptr, 0, 0, &out, method->object), 0) << log();
    EXPECT_EQ(statements_of(method), source);
    EXPECT_EQ(method->compiled, 1);
    sldel(form, 0);

    // The checks still judge the calls: MAT_EXP with two arguments is refused (598/3924).
    RSKGENTRANS* wrong = nullptr;
    ASSERT_EQ(define("wrong", 'N', {"array g[4]", "array e[*, *]", "call mat_exp(g, e)"}, &wrong), 1);
    EXPECT_NE(log().find("598/3924"), std::string::npos) << log();
}

// The text of a type code comes from its message; an unknown code gives the first.
TEST_F(MethodObjects, TypeCodeTexts) {
    char text[65];
    auto texts = catalog_routine<CatalogSlot::rsstrnt>();
    EXPECT_GT(texts(1, text, sizeof text), 0);
    EXPECT_NE(std::string(text).find("Numeric"), std::string::npos) << text;
    texts(12345, text, sizeof text);
    EXPECT_NE(std::string(text).find("Unknown data type"), std::string::npos) << text;
    // Every code of the table has a text of its own, never a stand-in message.
    const struct {
        int code;
        const char* text;
    } rows[] = {{5, "Numeric (data type 5)"}, {70, "Parameter matrix"}, {221, "Array handle"},
                {225, "First derivatives"},   {226, "Second derivatives"}, {234, "Number of lags"},
                {241, "Parameter matrix"},    {245, "Number of columns"}};
    for (const auto& row : rows) {
        const int length = texts(row.code, text, sizeof text);
        const std::string got(text, static_cast<size_t>(length > 0 ? length : 0)), want(row.text);
        // (the test's log shows message numbers before the text)
        EXPECT_TRUE(got.size() >= want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0)
            << row.code << ": " << got;
    }
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 60, 70, 102, 104, 221, 222, 223, 225, 226, 231, 232, 233, 234,
                     241, 242, 243, 244, 245}) {
        texts(code, text, sizeof text);
        EXPECT_EQ(std::string(text).find("message"), std::string::npos) << code << ": " << text;
    }
}

}  // namespace

namespace {

// A compile of the environment finds, through the environment's catalogs, a method that a
// RUNMETHOD names and no statement of the compile defines.
TEST_F(MethodObjects, ACompileFindsAStoredMethodThatOnlyARunmethodNames) {
    RSKGENTRANS* helper = nullptr;
    ASSERT_EQ(define("helper", 'N', {"level = 7", "put level="}, &helper), 0) << log();
    ASSERT_EQ(catalog_routine<CatalogSlot::rssofis>()(con, helper->object, 0), 0) << log();

    cmp_session* session = nullptr;
    cmp_hooks hooks{};
    ASSERT_EQ(cmpints(&session, &hooks), 0);
    EXPECT_EQ(rsktrn_catalogs(con, session), 0);
    const char* statement = "runmethod helper;";
    EXPECT_EQ(cmpprss(session, statement, static_cast<int>(std::strlen(statement)), nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(cmpprss(session, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0), CMP_COMPLETE) << log();
    ASSERT_EQ(cmpgen(session, 1), 0) << log();
    EXPECT_EQ(cmpfrun(cmpinsb(session, 0), 0), CMP_RUN_OK);
    cmp_symbol* level = cmpsyms(session, "LEVEL", 5);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(*cmppdva(cmpinsb(session, 0), level), 7);
    cmpends(session);
}

}  // namespace

namespace {

// A project compile opened through the driver finds the stored method as well.
TEST_F(MethodObjects, AProjectCompileFindsAStoredMethodThatOnlyARunmethodNames) {
    RSKGENTRANS* helper = nullptr;
    ASSERT_EQ(define("helper", 'N', {"level = 7", "put level="}, &helper), 0) << log();
    ASSERT_EQ(catalog_routine<CatalogSlot::rssofis>()(con, helper->object, 0), 0) << log();

    ASSERT_EQ(rskicmp(0, 0, con, 1), 0) << log();
    RSKCMPCON* h = con->compile_handle;
    RSKACTION action{};
    ASSERT_EQ(rsksact(con, &action, RSKBLK_MAIN), 0);
    for (const char* s : {"runmethod helper;", "return;"}) ASSERT_LE(rskpush(h, s, 0, 2), 0) << s << log();
    ASSERT_EQ(rskgcmp(con), 0) << log();
    rskmact(con, &action, RSKBLK_MAIN, 1, 0);
    ASSERT_EQ(rskrcmp(con, nullptr, 1), 0) << log();
    double* level = nullptr;
    ASSERT_EQ(lookup_sym(con, "LEVEL", 5, nullptr, &level), 0) << log();
    EXPECT_EQ(*level, 7);
}

}  // namespace

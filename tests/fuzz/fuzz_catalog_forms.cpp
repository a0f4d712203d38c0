// Fuzz target: lists built from the input's bytes, with the items that the stored forms of
// objects use, go to the reader of one object kind (the first byte picks it) against the running
// engine; a list that loads is written back through the kind's writer. Nothing may crash, hang
// or leak, whatever the list holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "host/kernel.h"
#include "host/lists.h"
#include "runtime/core/print_internal.h"
#include "tests/fuzz/engine_modules.h"
#include "runtime/core/step.h"

namespace {

using Load = int (*)(RSKCON*, uint32_t, RSKLISTWS*, int, int, RSKCATOBJ**, RSKCATOBJ*);
using Save = int (*)(RSKCON*, void*, uint32_t, RSKLISTWS*, int, int);

// A kind's reader and writer are fetched from the catalog table when load or save is called, not
// when kKinds is built.
struct Kind {
    const char* object_type;
    Load (*load)();
    Save (*save)();
};

// Capture-free lambdas convert to plain function pointers, and the table routines are cast to the
// reader and writer signatures.
template <CatalogSlot L, CatalogSlot S>
constexpr Kind kind(const char* type) {
    return {type, [] { return reinterpret_cast<Load>(catalog_routine<L>()); },
            [] { return reinterpret_cast<Save>(catalog_routine<S>()); }};
}

const Kind kKinds[] = {
    kind<CatalogSlot::rssanls, CatalogSlot::rssanlg>("ANALYSIS"),
    kind<CatalogSlot::rsscals, CatalogSlot::rsscalg>("CALENDAR"),
    kind<CatalogSlot::rssccss, CatalogSlot::rssccsg>("CROSSCLASS"),
    kind<CatalogSlot::rssdats, CatalogSlot::rssdatg>("TDATA"),
    kind<CatalogSlot::rssidss, CatalogSlot::rssidsg>("INPUTDS"),
    kind<CatalogSlot::rsspmxs, CatalogSlot::rsspmxg>("PARAMETER"),
    kind<CatalogSlot::rssposs, CatalogSlot::rssposg>("TSOURCE"),
    kind<CatalogSlot::rssprjs, CatalogSlot::rssprjg>("PROJECT"),
    kind<CatalogSlot::rssprss, CatalogSlot::rssprsg>("PRATESET"),
    kind<CatalogSlot::rssreps, CatalogSlot::rssrepg>("RISKREPORT"),
    kind<CatalogSlot::rsstdfs, CatalogSlot::rsstdfg>("TFILE"),
    kind<CatalogSlot::rsstgds, CatalogSlot::rsstgdg>("TIMEGRID"),
    kind<CatalogSlot::rsstsgs, CatalogSlot::rsstsgg>("TRANSTATS"),
    kind<CatalogSlot::rsswebs, CatalogSlot::rsswebg>("RISKWEBREP"),
    kind<CatalogSlot::rsswhrs, CatalogSlot::rsswhrg>("FILTER"),
};
// 15 kinds, picked by the first byte modulo this count.
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// Item names the forms read, and words they recognise.
const char* const kNames[] = {
    "TYPE", "INHERIT", "FACTORS", "WORK", "OPTIONS", "DESC", "VARIABLES", "INDEX", "OUTPATH", "INTERVAL",
    "INPUTDS", "DATA", "ANALYSIS", "PATH", "FILENAME", "KIND", "FORMAT", "FILTERS", "CURRENCY", "VARNAME",
    "SURFACE", "STATISTICS", "SAMPLE", "PRS", "MOREDATE", "MEMNAME", "LABEL", "HLIST", "EVALDATE", "DEFAULTS",
    "VALUE", "TIMEGRID", "ROWS", "REFMAPS", "PROJECT", "PIVOT", "OVERLAP", "OUTPUT", "OUTNAME", "OUTLIB",
    "OBJECTIVE", "NELEMLIST", "INPUT", "GENERATOR", "FUNCTION", "ERRMODEL", "DURATION", "DETAILS",
    "DEFAULT_TYPE", "CROSSCLASS", "COVDATA", "CONSLIST", "COLUMNS", "CFBUCKET", "CATEGORIES", "BUCKETTYPE",
    "ADJUSTMIS", "WISHART", "VEGA", "VARKIND", "T_DF", "THETA", "SUBJECTTO", "STRESS", "STATNAME",
    "STARTDATE", "SIMULATION", "SHOCK_PARMS", "SHOCK_COV", "SEED", "SCALE", "ROWNAME", "ROLLUP", "RET_FLAG",
    "REPORTS", "PVMLIST", "PRSLIST", "PRMLIST", "PPMLIST", "POSNAME", "PL_FLAG", "PARMS_STRESS", "OUTVARS",
    "NVALLIST", "NUMERICDER", "NUMERAIRE", "NDRAW", "MODELS", "MIN", "METHOD", "MAX", "MATCH", "MARGINAL",
    "MAP", "LINCON", "LAMBDA", "LAGGRID", "KEY", "INSTTYPE", "INSTID", "HIERARCHIES", "GRID", "FROMCUR",
    "FILTER", "EXP_FLAG", "ENDDATE", "ELEMENTS", "DSNAMES", "DATASETS", "DATASET", "CRSGAM", "CONDITIONAL",
    "CLASSNAME", "CFBUCKETTYPE", "CFBUCKETSTART", "CFBUCKETBY", "CASHFLOWS", "BYVARS", "BOUNDS", "BENCHTIME",
    "BENCHMARK", "N", "RUNDATE", "PROPERTIES", "SECURITIES", "MODIFIED", "",
};
// The empty string is among the texts.
const char* const kTexts[] = {
    "abs", "rel", "val", "std", "RETURN", "STD", "ES", "ATRISK", "DATE", "HORIZON", "NONE", "BASE", "WEEKDAY",
    "MONTH", "modified", "macaulay", "cumulativ", "simple", "all", "traditional", "EffectDur", "PartialDur",
    "Sim", "S1", "A", "B", "X", "", "USD", "data.x", "work.mkt", "Covariance", "Sobol", "*unknown*",
    "Scenario", "Sensitivity", "P/L Curve", "Historical Simulation", "T_DISTRIBUTION",
};

// Gives an array's length at compile time, used as the modulus when picking names and texts.
template <typename T, size_t N>
constexpr size_t count_of(T (&)[N]) { return N; }

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // After the end of the input every byte reads as 0, so the builders never read out of bounds.
    uint8_t next() { return at < size ? data[at++] : 0; }
    bool more() const { return at < size; }
};

void add_items(Bytes& in, qor_list* list, int depth) {
    // Up to 11 items; the loop also ends when input runs out, and each item uses at least two
    // bytes, one for its kind and one for its name.
    const int items = in.next() % 12;
    for (int i = 0; i < items && in.more(); ++i) {
        const uint8_t what = in.next();
        const char* name = kNames[in.next() % count_of(kNames)];
        // Kind 0 is a text, 1 a raw eight-byte double, 2 a small integer, 3 a value from 20000 to
        // 22550 in steps of 10 and 4 a sublist.
        switch (what % 5) {
        case 0: slinsc(list, kTexts[in.next() % count_of(kTexts)], QOR_SL_APPEND, name); break;
        case 1: {
            uint8_t raw[8];
            for (uint8_t& b : raw) b = in.next();
            double value;
            std::memcpy(&value, raw, sizeof value);   // any bit pattern: missing values, NaNs, infinities
            slinsd(list, value, QOR_SL_APPEND, name);
            break;
        }
        // The byte read as signed gives -128 to 127; for example 0xFF gives -1.
        case 2: slinsd(list, static_cast<int8_t>(in.next()), QOR_SL_APPEND, name); break;
        // For example byte 7 gives 20070.
        case 3: slinsd(list, 20000 + in.next() * 10.0, QOR_SL_APPEND, name); break;
        default:
            // Depth bounds nesting: called with 3, lists nest at most three levels below the top;
            // at depth 0 a sublist item still uses its two bytes but adds nothing.
            if (depth > 0) {
                qor_list* sub = nullptr;
                slnewl(&sub, nullptr, 84);
                add_items(in, sub, depth - 1);
                slinsl(list, slid(sub), QOR_SL_APPEND, name);
                sldel(sub, 0);
            }
        }
    }
}

bool setup() {
    static bool ready = [] {
        return fuzz_support::install_engine_modules();
    }();
    return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Needs at least the kind byte and one more.
    if (size < 2 || !setup()) return 0;
    Bytes in{data, size};
    // For example a first byte of 17 gives 17 % 15 = 2, CROSSCLASS.
    const Kind& k = kKinds[in.next() % kKindCount];
    qor_step* step = qor::runtime::begin_step("ZOZU", "", 0, 1);
    RSKCON* con = nullptr;
    const int started = engine_routine<EngineSlot::rskinit>()(&con, 0, 0, 0);
    qor::runtime::end_step(step);
    if (started != 0 || con == nullptr) return 0;

    qor_list* list = nullptr;
    slnewl(&list, nullptr, 84);
    // Mostly the kind's own object type, so that the reader gets past its first check.
    slinsc(list, in.next() % 8 != 0 ? k.object_type : "ANALYSIS", QOR_SL_APPEND, "OBJTYPE");
    // The object name is A, B or C.
    const char name[2] = {static_cast<char>('A' + in.next() % 3), 0};
    slinsc(list, name, QOR_SL_APPEND, "NAME");
    add_items(in, list, 3);
    RSKCATOBJ* header = nullptr;
    // Only a load that returns 0 with a header holding an object is written back, into a fresh
    // list; the writer's return code is not checked.
    if (k.load()(con, slid(list), nullptr, 0, 0, &header, nullptr) == 0 && header != nullptr &&
        header->object != nullptr) {
        qor_list* again = nullptr;
        slnewl(&again, nullptr, 84);
        k.save()(con, header->object, slid(again), nullptr, 0, 0);
        sldel(again, 0);
    }
    // Both lists are deleted before the engine is ended.
    sldel(list, 0);
    engine_routine<EngineSlot::rskterm>()(con);
    return 0;
}

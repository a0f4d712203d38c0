// The variable descriptions of each graph kind: the BY variables and the display variables (for
// the simulation kinds grouped by member) that a graph of a result member reads. One builder for
// every caller that opens graphs.
#include <cstring>

#include "component/graphics/graph_engine.h"
#include "component/graphics/graph_methods.h"

namespace {

constexpr int kListType = 84;

// One variable description: its name, label, type and format. The name is also the key that
// add_var_list appends the description under.
struct described {
    const char* name;
    const char* label;
    const char* type;
    const char* format;
};

// BY variables. NAME and RESULTNAME serve the RSKG_PLCURVE and RSKG_PLSURF kinds, and NAME2 serves
// only RSKG_PLSURF. RESULTNAME is also the only BY variable of every other kind in range except
// RSKG_SIMTIME.
constexpr described kName{"NAME", "Analysis with-respect-to Variable", "character", ""};
constexpr described kResultName{"RESULTNAME", "Analysis Result Name", "character", ""};
constexpr described kName2{"NAME2", "Analysis w.r.t. Variable 2", "character", ""};
// These are the BY variables of RSKG_SIMTIME alone.
constexpr described kAnalysisNumber{"ANALYSISNUMBER", "Analysis Number", "numeric", "F5."};
constexpr described kSimulationCase{"SIMULATIONCASE", "Simulation Case", "numeric", "F5."};

// The statistics of the SIMSTAT member, with empty labels. There are 22 of them, appended in this
// order between the leading variables and SIMULATIONPARTLABEL.
constexpr described kStatistics[] = {
    {"VAR", "", "numeric", "D8."},      {"VAR_L", "", "numeric", "D8."},    {"VAR_U", "", "numeric", "D8."},
    {"VARPCT", "", "numeric", "D8."},   {"VARPCT_L", "", "numeric", "D8."}, {"VARPCT_U", "", "numeric", "D8."},
    {"NINST", "", "numeric", "F8."},    {"NREP", "", "numeric", "F7."},     {"N", "", "numeric", "F7."},
    {"NMISS", "", "numeric", "F7."},    {"NADJUST", "", "numeric", "F7."},  {"MEAN", "", "numeric", "D8."},
    {"STD", "", "numeric", "D10."},     {"SKEWNESS", "", "numeric", "D10."}, {"KURTOSIS", "", "numeric", "D10."},
    {"MIN", "", "numeric", "D10."},     {"MEDIAN", "", "numeric", "D10."},  {"MAX", "", "numeric", "D10."},
    {"P_20", "", "numeric", "D10."},    {"P_40", "", "numeric", "D10."},    {"P_60", "", "numeric", "D10."},
    {"P_80", "", "numeric", "D10."},
};
constexpr described kPartLabel{"SIMULATIONPARTLABEL", "", "character", ""};
constexpr described kPart{"SIMULATIONPART", "", "character", ""};
// Same name as kResultName but with an empty label. It is used as a display variable of the
// SIMSTAT and SIMRFIM members when the kind is RSKG_SIMTIME.
constexpr described kResultShown{"RESULTNAME", "", "character", ""};
constexpr described kTime{"SIMULATIONTIME", "", "numeric", "F4."};
constexpr described kDate{"_DATE_", "", "numeric", "DATE9."};
constexpr described kImportance{"RI", "", "numeric", "D8."};
// A character variable takes a character format.
constexpr described kFactorName{"NAME", "", "character", "$8."};

// One description appended to list under the variable's name: 0, or 1 when a step failed.
int add_var_list(qor_pool* pool, qor_list* list, const described& d) {
    // The four inserts are joined with | rather than ||, so every field is attempted even after
    // one fails. The description list is kept in list even then, and only the returned 1 reports
    // the failure.
    qor_list* one = nullptr;
    qor_list_id id = slnewl(&one, pool, kListType);
    if (id == 0 || one == nullptr) return 1;
    int failed = slinsc(one, d.name, QOR_SL_APPEND, "NAME") | slinsc(one, d.label, QOR_SL_APPEND, "LABEL") |
                 slinsc(one, d.type, QOR_SL_APPEND, "TYPE") | slinsc(one, d.format, QOR_SL_APPEND, "FORMAT");
    // When the insert into list fails, the new list is freed, since nothing holds it then. A
    // failed slnewl leaves nothing to free.
    if (slinsl(list, id, QOR_SL_APPEND, d.name) != 0) {
        slfree(id, 0, pool);
        return 1;
    }
    return failed != 0 ? 1 : 0;
}

// A member's sublist of DISPVARS; null when it could not be made.
qor_list* member_list(qor_pool* pool, qor_list* dispvars, const char* member) {
    // Makes the member's sublist and inserts it into dispvars under the member name. If the insert
    // fails, the sublist is freed and null is returned.
    qor_list* list = nullptr;
    qor_list_id id = slnewl(&list, pool, kListType);
    if (id == 0 || list == nullptr) return nullptr;
    if (rsoinsl(dispvars, id, member, -1, "the display variables", -1) != 0) {
        slfree(id, 0, pool);
        return nullptr;
    }
    return list;
}

}  // namespace

// Kinds outside RSKG_PLCURVE..RSKG_SIMTIME, or a null list, give RSKG_NOTHING before anything is
// added.
int graph_descriptions(qor_pool* pool, int kind, qor_list* dispvars, qor_list* byvars) {
    if (kind < RSKG_PLCURVE || kind > RSKG_SIMTIME || dispvars == nullptr || byvars == nullptr)
        return RSKG_NOTHING;
    // Failures are gathered with | so that one failed description does not stop the rest. They are
    // reported once, as RSKG_LIST_FAILED, at the end.
    int failed = 0;
    switch (kind) {
    case RSKG_PLCURVE:
    case RSKG_PLSURF:
        failed |= add_var_list(pool, byvars, kName) | add_var_list(pool, byvars, kResultName);
        if (kind == RSKG_PLSURF) failed |= add_var_list(pool, byvars, kName2);
        break;
    case RSKG_SIMTIME:
        failed |= add_var_list(pool, byvars, kAnalysisNumber) | add_var_list(pool, byvars, kSimulationCase);
        break;
    default:
        failed |= add_var_list(pool, byvars, kResultName);
        break;
    }
    // The curve and surface kinds put their display variables straight into dispvars, with no
    // member sublists. The order is FACTOR1, FACTOR2 (surface only), PL, PLPCT, VALUE.
    if (kind == RSKG_PLCURVE || kind == RSKG_PLSURF) {
        failed |= add_var_list(pool, dispvars, {"FACTOR1", "", "numeric", "D8."});
        if (kind == RSKG_PLSURF) failed |= add_var_list(pool, dispvars, {"FACTOR2", "", "numeric", "D8."});
        for (const char* name : {"PL", "PLPCT", "VALUE"})
            failed |= add_var_list(pool, dispvars, {name, "", "numeric", "D8."});
        return failed != 0 ? static_cast<int>(RSKG_LIST_FAILED) : static_cast<int>(RSKG_OK);
    }
    // The remaining kinds group display variables by member: SIMDENS only when not over time,
    // while SIMSTAT and SIMRFIM are always made.
    bool over_time = kind == RSKG_SIMTIME;
    if (!over_time) {
        qor_list* density = member_list(pool, dispvars, "SIMDENS");
        // A sublist that cannot be made ends the call at once, leaving in place whatever was
        // already added to byvars and dispvars.
        if (density == nullptr) return RSKG_LIST_FAILED;
        failed |= add_var_list(pool, density, {"PROFIT", "", "numeric", "D8."}) |
                  add_var_list(pool, density, {"PLPCT", "", "numeric", "D8."}) |
                  add_var_list(pool, density, {"PDF", "", "numeric", "D12."}) |
                  add_var_list(pool, density, {"CDF", "", "numeric", "D8."});
    }
    // For RSKG_SIMTIME, SIMSTAT gets SIMULATIONPART, RESULTNAME, SIMULATIONTIME, _DATE_, the 22
    // statistics and SIMULATIONPARTLABEL, which makes 26. The other kinds skip the middle three,
    // giving 24.
    qor_list* statistics = member_list(pool, dispvars, "SIMSTAT");
    if (statistics == nullptr) return RSKG_LIST_FAILED;
    failed |= add_var_list(pool, statistics, kPart);
    if (over_time)
        failed |= add_var_list(pool, statistics, kResultShown) | add_var_list(pool, statistics, kTime) |
                  add_var_list(pool, statistics, kDate);
    for (const described& d : kStatistics) failed |= add_var_list(pool, statistics, d);
    failed |= add_var_list(pool, statistics, kPartLabel);
    // For RSKG_SIMTIME, SIMRFIM gets SIMULATIONPART, RESULTNAME, SIMULATIONTIME and _DATE_, then
    // RI and NAME. Otherwise it gets only RI and NAME.
    qor_list* importance = member_list(pool, dispvars, "SIMRFIM");
    if (importance == nullptr) return RSKG_LIST_FAILED;
    if (over_time)
        failed |= add_var_list(pool, importance, kPart) | add_var_list(pool, importance, kResultShown) |
                  add_var_list(pool, importance, kTime) | add_var_list(pool, importance, kDate);
    failed |= add_var_list(pool, importance, kImportance) | add_var_list(pool, importance, kFactorName);
    return failed != 0 ? static_cast<int>(RSKG_LIST_FAILED) : static_cast<int>(RSKG_OK);
}

// The ALLPRICE view over the instrument, value, analysis and state members of the prices, and
// the ALLCASHFLOW view that puts each price beside its instrument's cash flows.
#include <cstdio>
#include <cstring>

#include "engine/model/options/engine_options.h"
#include "engine/model/variables/variables.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/output_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"

namespace {

constexpr uint32_t kRoleComputed = 204;

// The project's value format as "name", width and decimals (a width or decimals not given is
// left out).
struct ValueFormat {
    char text[48];
    int length;
};

// Reads the run's own options when the run has them, else the connection's current options. With
// neither, or with a value format that has no name, the result is "BEST12.". Example: name COMMA,
// width 12 and decimals 2 give "COMMA12.2", while width and decimals both 65535 give "COMMA.".
ValueFormat value_format(RSKCON* con) {
    ValueFormat f{};
    const RSKRUNBLOCK* run = con->run_block;
    const RSKOPTREC* o = run != nullptr && run->run_options != nullptr ? run->run_options
                         : con->options != nullptr                   ? &con->options->current
                                                                     : nullptr;
    if (o == nullptr || o->fmtvalue.name_length <= 0) {
        f.length = std::snprintf(f.text, sizeof f.text, "BEST12.");
        return f;
    }
    const RSKFMTFIELD& v = o->fmtvalue;
    f.length = std::snprintf(f.text, sizeof f.text, "%.*s", static_cast<int>(v.name_length), v.name);
    // 65535 stands for a width that was not given, so no width digits are written.
    if (v.width != 65535) f.length += std::snprintf(f.text + f.length, sizeof f.text - f.length, "%u", v.width);
    f.length += std::snprintf(f.text + f.length, sizeof f.text - f.length, ".");
    // Zero decimals are left out as well, so width 8 with decimals 0 gives "NAME8.".
    if (v.decimals != 65535 && v.decimals != 0)
        f.length += std::snprintf(f.text + f.length, sizeof f.text - f.length, "%u", v.decimals);
    return f;
}

// A computed variable of the run that ALLPRICE_V carries.
bool extra_column(const RSKVARIABLE* v) {
    // A variable becomes a column only if all of these hold: it is one of these three kinds, it
    // has the computed role, its output switch is on, its use mask is nonzero, no exclusion is
    // set, and it has value storage.
    if (v->kind != 1 && v->kind != 3 && v->kind != 7) return false;
    if (v->role != kRoleComputed || !v->output_switch || v->use_mask == 0) return false;
    if (v->exclusion1 != 0 || v->exclusion2 != 0 || v->exclusion3 != 0) return false;
    return v->value != nullptr;
}

}  // namespace

// Writes the CREATE VIEW text for ALLPRICE by joining the _P, _V, _A and _S members that are named
// after view. The optional columns follow the shape from rskgds_shape. The analysis rows are split
// by the same shape, so the join on name and name2 is added only when those rows were split by
// names.
int gds_values_view_text(RSKCON* con, const RSKOUTOBJ* object, const char* view, int view_length,
                         RSKGDSTEXT* text) {
    RSKGDSSHAPE shape;
    rskgds_shape(con, &shape);
    const ValueFormat f = value_format(con);
    RSKRUNRESULTS* r = con->run_block != nullptr ? &con->run_block->result_sets : nullptr;
    const RSKSYSVARS* sys = con->system_variables;

    rskgds_line(text, "proc sql;\n\tcreate view %8v.%*s as", object->libref, view_length, view);
    rskgds_line(text, "select p.instnumber,");
    rskgds_line(text, "\tinstid, insttype, instsource,");
    rskgds_line(text, "\ts.statenumber,");
    rskgds_line(text, "\ta.analysisnumber, a.analysisname, a.analysispart,");
    if (shape.simulation_columns) rskgds_line(text, "\tsimulationcase,");
    if (shape.time_columns) rskgds_line(text, "\tsimulationtime, simulationreplication,");
    // The a. qualifier is needed because both the analysis and the state members carry name and
    // name2.
    if (shape.names)
        rskgds_line(text, "\ta.name, a.name2,");
    else if (shape.name_only)
        rskgds_line(text, "\tname,");
    rskgds_line(text, "\t_date_,");
    if (shape.datetime) rskgds_line(text, "datetime,");
    if (shape.simulation_columns) rskgds_line(text, "\tsimulationmode, simulationcategory,");
    // A class variable enters the select list when it is of kind 3, or when it is the AL type or
    // netting set system variable.
    for (int i = 0; r != nullptr && i < r->class_var_count; ++i) {
        RSKVARIABLE* v = r->class_vars[i].variable;
        if (v == nullptr) continue;
        const bool designated = sys != nullptr && (v == sys->al_type || v == sys->netting_set_id);
        if (v->kind == 3 || designated) rskgds_line(text, "\t%v,", &v->name.name);
    }
    rskgds_line(text, "\tvalue,");
    // ReturnedValue undoes the position scaling, and each (1-2*flag) factor is -1 when its flag is
    // 1. Example: holding 2, fx_rate 1.5, no collateral, not short and alposition 1 turn value 30
    // into 30/(1.5*2*1*1*1) = 10.
    rskgds_line(text,
                "\tvalue/(fx_rate*holding*(1-2*collateral)*(1-2*shortposition)*alposition) as ReturnedValue "
                "format=%*s,",
                f.length, f.text);
    if (shape.exposure) rskgds_line(text, "\tmax(value, 0.) as Exposure format=%*s,", f.length, f.text);
    rskgds_line(text, "\tholding, shortposition, alposition, currency,");
    rskgds_line(text, "\tvalue/fx_rate as NativeValue format=%*s,", f.length, f.text);
    rskgds_line(text, "\tfx_rate, collateral");
    // Each computed output variable adds a column. An array adds one column per element, NAME_1 up
    // to NAME_n, with n taken from element_count.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if (!extra_column(v)) continue;
        if (v->data_type == RSKDTYPE_ARRAY) {
            for (int i = 1; i <= static_cast<int>(v->element_count); ++i) {
                char element[48];
                const int n = std::snprintf(element, sizeof element, "%.*s_%i",
                                            static_cast<int>(v->name.name.length), v->name.name.text, i);
                rskgds_line(text, "\t,%*v", n, element);
            }
        } else {
            rskgds_line(text, "\t,%v", &v->name.name);
        }
    }
    // The member data sets are the view name with the suffixes _P, _V, _A and _S, the same list
    // that create_values passes for deferral.
    rskgds_line(text, "from %*s_p p , %*s_v v,", view_length, view, view_length, view);
    rskgds_line(text, "\t%*s_a a , %*s_s s", view_length, view, view_length, view);
    rskgds_line(text, "where p.instnumber = v.instnumber AND");
    // Clears RSKVAROUT_CLASS on every class variable held in the run's results.
    for (int i = 0; r != nullptr && i < r->class_var_count; ++i)
        if (r->class_vars[i].variable != nullptr)
            r->class_vars[i].variable->class_flags &= static_cast<uint8_t>(~RSKVAROUT_CLASS);
    rskgds_line(text, "\ts.statenumber = v.statenumber AND");
    rskgds_line(text, "\ta.analysisnumber = s.analysisnumber AND");
    if (shape.join_names) {
        rskgds_line(text, "\ta.name = s.name AND");
        rskgds_line(text, "\ta.name2 = s.name2 AND");
    }
    // Each part writes analysispart the same way as the whole run, so this join also holds for
    // merged members.
    rskgds_line(text, "\ta.analysispart = s.analysispart");
    rskgds_line(text, "order by instnumber, statenumber;");
    rskgds_line(text, "quit;");
    // Returns 1 when adding any line failed, else 0.
    return text->failed ? 1 : 0;
}

// Joins ALLPRICE and CASHFLOW, both with the same suffix, on instrument and state number, so each
// price row repeats once for each cash flow of its instrument in that state.
int gds_cashflow_view_text(RSKCON*, const RSKOUTOBJ* object, const char* suffix, int suffix_length,
                           RSKGDSTEXT* text) {
    rskgds_line(text, "proc sql;\n\tcreate view %8v.ALLCASHFLOW%*s as", object->libref, suffix_length, suffix);
    rskgds_line(text, "select *");
    rskgds_line(text, "from ALLPRICE%*s p, CASHFLOW%*s c", suffix_length, suffix, suffix_length, suffix);
    rskgds_line(text, "where c.instnumber = p.instnumber AND");
    rskgds_line(text, "\tp.statenumber = c.statenumber");
    rskgds_line(text, "order by p.InstNumber, p.StateNumber, CFNumber;");
    rskgds_line(text, "quit;");
    return text->failed ? 1 : 0;
}

// Builds the ALLPRICE text and hands it to rskgds_defer_view together with the member suffixes,
// and returns the deferral's return code.
int create_values(RSKCON* con, RSKOUTOBJ* object, const char* view, int view_length) {
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    gds_values_view_text(con, object, view, view_length, &text);
    static const char* const kMembers[] = {"_P", "_V", "_A", "_S", nullptr};
    return rskgds_defer_view(con, object, RSKRES_ALLPRICE, &text, view, view_length, kMembers);
}

// The stem is "CASHFLOW" followed by the suffix. The single empty member suffix names that data
// set itself.
int create_all_cfs(RSKCON* con, RSKOUTOBJ* object, const char* suffix, int suffix_length) {
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    gds_cashflow_view_text(con, object, suffix, suffix_length, &text);
    char stem[48];
    const int stem_length = std::snprintf(stem, sizeof stem, "CASHFLOW%.*s", suffix_length, suffix);
    static const char* const kMembers[] = {"", nullptr};
    return rskgds_defer_view(con, object, RSKRES_ALLCASHFLOW, &text, stem, stem_length, kMembers);
}

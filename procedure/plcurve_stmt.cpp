// PLCURVE / PLCURVES: a P/L curve analysis, each risk factor moved over a grid of points from a
// lower to an upper end while the others stay.
#include "engine/tables/analysis_record.h"
#include "host/missing.h"
#include "procedure/analysis_statements.h"
#include "procedure/run_definitions.h"
#include "procedure/zozu_dispatch.h"

namespace zozu {

namespace {
// The options follow the seven fields of the factor lists (10 to 16).
constexpr int kBaseDateField = 17, kCurvesField = 18, kDependentField = 19, kEvaluationDateField = 20,
              kKindField = 21;
constexpr int kVolsBit = 2;
}  // namespace

int plcurve_stmt(RSKCON* con, statement_node* node) {
    RSKCATOBJ* object = nullptr;
    OperandText name{};
    RSKANALYSIS* analysis = start_grid_analysis(con, node, false, kEvaluationDateField, &object, &name);
    if (analysis == nullptr) return 1;
    // A curve is valued at the run's base date over the grids of its factors alone: these
    // options have nothing to set.
    report_without_effect(node, kBaseDateField, "BASEDATE=", name);
    report_without_effect(node, kCurvesField, "CURVES=", name);
    report_without_effect(node, kDependentField, "DEPENDENT=", name);
    report_without_effect(node, kKindField, "KIND=", name);
    report_flag_without_effect(node, kVolsBit, "VOLS", name);
    int result = 0;
    long long option_at = 0;
    long long index = 0;
    NameCursor factors(node, kFactorsField + QOR_FACTOR_NAMES);
    for (OperandText factor; factors.next(&factor); ++index) {
        GridOptions grid;
        int rc = read_grid(node, index, &option_at, &grid, factor.text, factor.length, name.text, name.length);
        if (rc == 0)
            rc = check_gridopt(grid.lower, grid.upper, grid.points, factor.text, factor.length, name.text, name.length);
        if (rc != 0) {
            if (rc > result) result = rc;
            continue;
        }
        const RSKNAMEREC key = name_record(factor);
        if (engine_call<EngineSlot::rskvf>(static_cast<RSKVARIABLE*>(nullptr), con, &key) == nullptr) {
            xpmlog(670, 1038, factor.length, factor.text, name.length, name.text);
            result = 1;
            continue;
        }
        const int type = get_perturb_type(operand_list_number(node, kFactorsField + QOR_FACTOR_CODES, index, 0),
                                          kPerturbAbsolute);
        if (engine_call<EngineSlot::rsafacg>(1, con, analysis, &key, grid.lower, grid.upper,
                                             static_cast<uint32_t>(grid.points), static_cast<uint32_t>(type)) != 0) {
            xpmlog(670, 1039, factor.length, factor.text, name.length, name.text);
            result = 1;
        }
    }
    // A curve with a factor left out is not stored, and a run that names it refuses it (598/4787)
    // rather than draw the curves of the other factors only.
    if (result != 0) {
        analysis->kind = 0;
        return result;
    }
    return store_definition(con, object, "P/L curve analysis", name, 1040);
}

}  // namespace zozu

// The keyword values of a Set service's request checked by the rules the ZOZU statements apply
// (common/rules/keyword_values.h, common/rules/simulation_counts.h): what a statement refuses, a
// service does not store.
#pragma once
#include <string_view>

#include "component/services/service_context.h"
#include "engine/tables/catalog_records.h"

// The analysis request in the result list (SetAnalysisInfo): the points of each P/L grid (N of
// FACTORS and SURFACE, whole numbers), the replications (NDRAW), the seed
// (SEED, by the range of the GENERATOR named), the interval (INTERVAL) and the horizons (HLIST,
// whole and within the calendar) of its DETAILS. True after the call failed (status 1) with the refusal naming the value.
bool svc_analysis_refused(RSKSVCCTX* context, std::string_view name);
// The project request in the result list (SetProjectInfo): the numeraire (NUMERAIRE) and the
// cash-flow distribution (CFDIST).
// True after the call failed with the refusal naming the value.
bool svc_project_refused(RSKSVCCTX* context, std::string_view name);
// A currency code as written (CURRENCY of RunProject and GetPrices, NUMERAIRE of SetProjectInfo)
// by the statements' rule (common/rules/currency_codes.h): its code upper-cased into `code`
// (empty when none is written). True after the call failed with the refusal naming it.
bool svc_currency_refused(RSKSVCCTX* context, std::string_view written, char code[4]);
// The analysis request after `object` was built from it: a simulation's NDRAW becomes the
// replications the run draws (100 for 0 or less, as the statement's NREP= takes them).
void svc_analysis_as_built(RSKSVCCTX* context, const RSKCATOBJ* object);

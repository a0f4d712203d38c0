// The keyword values of a Set service's request checked by the rules the ZOZU statements apply
// (common/rules/keyword_values.h, common/rules/simulation_counts.h): what a statement refuses, a
// service does not store.
#pragma once
#include <string_view>

#include "component/services/service_context.h"

// The analysis request in the result list (SetAnalysisInfo): the replications (NDRAW), the seed
// (SEED, by the range of the GENERATOR named), the interval (INTERVAL) and the horizons (HLIST,
// whole and within the calendar) of its DETAILS. True after the call failed (status 1) with the refusal naming the value.
bool svc_analysis_refused(RSKSVCCTX* context, std::string_view name);
// The project request in the result list (SetProjectInfo): the cash-flow distribution (CFDIST).
// True after the call failed with the refusal naming the value.
bool svc_project_refused(RSKSVCCTX* context, std::string_view name);

// The analysis statements whose analysis takes no risk-factor entries: MTM, CUREXPOSURE, POSEQ
// and DELTANORMAL, and NLOPTIONS, which keeps its options for an optimisation to read.
#include "common/intervals/interval_spec.h"
#include "engine/tables/analysis_record.h"
#include "host/missing.h"
#include "procedure/analysis_statements.h"
#include "procedure/run_definitions.h"
#include "procedure/zozu_dispatch.h"

namespace zozu {

namespace {

constexpr int kPoseqBenchNameField = 4, kPoseqBenchTimeField = 5;
constexpr int kDeltaNormalBaseDateField = 4, kDeltaNormalDataField = 5, kDeltaNormalEvaluationDateField = 6,
              kDeltaNormalIntervalField = 7, kDeltaNormalConditionalField = 8, kDeltaNormalMarginalField = 9;

// Defines the analysis with `define` and stores it: the shape of every statement here.
template <typename Define>
int define_and_store(RSKCON* con, statement_node* node, const char* word, int store_number, Define define) {
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    RSKCATOBJ* object = nullptr;
    RSKANALYSIS* analysis = get_analysis(con, node, &object);
    if (analysis == nullptr) return 1;
    const OperandText name = operand_text(node, kFieldName);
    const int defined = define(analysis, name);
    if (defined < 0) return 1;               // reported by the definition itself
    if (defined != 0) return report_define_failed(word, name);
    return store_definition(con, object, word, name, store_number);
}

}  // namespace

int mtmanalysis_stmt(RSKCON* con, statement_node* node) {
    return define_and_store(con, node, "mark-to-market analysis", 1090, [&](RSKANALYSIS* analysis, const OperandText&) {
        return engine_call<EngineSlot::rsamtma>(1, con, analysis);
    });
}

int curexposure_stmt(RSKCON* con, statement_node* node) {
    return define_and_store(con, node, "current exposure analysis", 1090,
                            [&](RSKANALYSIS* analysis, const OperandText&) {
                                return engine_call<EngineSlot::rsacexa>(1, con, analysis);
                            });
}

int poseq_stmt(RSKCON* con, statement_node* node) {
    return define_and_store(con, node, "portfolio equivalent analysis", 1090,
                            [&](RSKANALYSIS* analysis, const OperandText&) {
                                const OperandText bench = operand_text(node, kPoseqBenchNameField);
                                const RSKNAMEREC key = name_record(bench);
                                const double time = operand_number(node, kPoseqBenchTimeField, qor::make_missing());
                                return engine_call<EngineSlot::rsapeqa>(1, con, analysis,
                                                                        bench.length > 0 ? &key : nullptr, time);
                            });
}

// The horizon is EVALDATE= counted in intervals of INTERVAL= (without it, those of the market
// data, else weekdays) from the run's base date; CONDITIONAL= and MARGINAL= name the categories
// whose value at risk is given beside the unconditional one.
int deltanormal_stmt(RSKCON* con, statement_node* node) {
    int categories = 0;
    const int defined = define_and_store(con, node, "delta normal analysis", 1081, [&](RSKANALYSIS* analysis,
                                                                                       const OperandText& name) {
        const OperandText data = operand_text(node, kDeltaNormalDataField);
        const RSKNAMEREC key = name_record(data);
        if (data.length > 0 &&
            engine_call<EngineSlot::rskids>(static_cast<RSKCATOBJ*>(nullptr), con, &key) == nullptr) {
            xpmlog(670, 1164, data.length, data.text);
            return -1;
        }
        interval_spec interval{};
        const OperandText interval_name = operand_text(node, kDeltaNormalIntervalField);
        if (interval_name.length > 0 && zintstr(interval_name.text, interval_name.length, &interval) != 0) {
            xpmlog(670, 1171, interval_name.length, interval_name.text, name.length, name.text);
            return -1;
        }
        const int rc = engine_call<EngineSlot::rsadvra>(1, con, analysis, data.length > 0 ? &key : nullptr,
                                                        interval_name.length > 0 ? &interval : nullptr);
        if (rc != 0) return rc;
        analysis->evaluation_date = statement_date(node, kDeltaNormalEvaluationDateField);
        analysis->more_dates = qor::make_missing();
        report_without_effect(node, kDeltaNormalBaseDateField, "BASEDATE=", name);
        // A category that cannot be added is reported; the analysis is stored with the others.
        const int lists[2] = {add_category_list(con, analysis, node, kDeltaNormalConditionalField, 0),
                              add_category_list(con, analysis, node, kDeltaNormalMarginalField, 1)};
        for (int list_rc : lists) {
            if (list_rc == 0) continue;
            if (categories == 0) xpmlog(670, 1080, name.length, name.text);
            if (list_rc > categories) categories = list_rc;
        }
        return 0;
    });
    return defined > categories ? defined : categories;
}

int nloptions_stmt(RSKCON* con, statement_node* node) {
    con->nloptions_node = node;
    return 0;
}

}  // namespace zozu

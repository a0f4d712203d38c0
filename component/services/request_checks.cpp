// The Set services' requests checked before anything is built: each value goes through the rule
// its statement applies, and a refused one fails the call with the statement's words.
#include "component/services/request_checks.h"

#include <string>
#include <vector>

#include "common/intervals/interval_spec.h"
#include "common/rules/keyword_values.h"
#include "component/services/service_call.h"
#include "host/lists.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

bool refused(RSKSVCCTX* context, const std::string& refusal) {
    if (refusal.empty()) return false;
    svc_fail(context, "%1z%s", refusal.c_str());
    return true;
}

// An item of the list as written: a number in its shortest form, a text as it is.
std::string written_item(const qor_list* list, int position) {
    std::string text;
    if (slstrng(list, position, &text) != 0) return "?";
    return text;
}

}  // namespace

bool svc_analysis_refused(RSKSVCCTX* context, std::string_view name) {
    qor_list* details = nullptr;
    if (slgnl(context->result, "DETAILS", &details) != 0 || details == nullptr) return false;
    const std::string owner = "the analysis " + std::string(name);
    const int seed_at = slsrchn(details, "SEED");
    if (seed_at > 0) {
        double seed = 0;
        // A seed that is not a number is named as written: it is no seed either.
        if (slitmd(details, seed_at, &seed) != 0)
            return refused(context, qor_rules::seed_text_refusal(written_item(details, seed_at), owner));
        if (refused(context, qor_rules::seed_refusal(seed, owner))) return true;
    }
    // The interval that counts the horizons, by the name the statement's INTERVAL= takes (NONE is
    // the stored form of none).
    std::string_view interval;
    if (slgnc(details, "INTERVAL", &interval) == 0 && !interval.empty() && interval != "NONE") {
        interval_spec spec{};
        if (zintstr(interval.data(), static_cast<int>(interval.size()), &spec) != 0) {
            char text[400];
            xpmstr(text, sizeof text, 670, 1171, static_cast<int>(interval.size()), interval.data(),
                   static_cast<int>(name.size()), name.data());
            svc_fail(context, "%s", text);
            return true;
        }
    }
    qor_list* horizons = nullptr;
    if (slgnl(details, "HLIST", &horizons) == 0 && horizons != nullptr) {
        std::vector<double> values;
        for (int i = 1; i <= slcnt(horizons); ++i) {
            double value = 0;
            if (slitmd(horizons, i, &value) != 0) {
                std::string list = "(";
                for (int j = 1; j <= slcnt(horizons); ++j) list += (j > 1 ? " " : "") + written_item(horizons, j);
                return refused(context, qor_rules::whole_number_refusal("HLIST=", list + ")", owner, written_item(horizons, i)));
            }
            values.push_back(value);
        }
        if (refused(context, qor_rules::whole_number_list_refusal("HLIST=", values.data(),
                                                                  static_cast<int>(values.size()), owner)))
            return true;
    }
    return false;
}

bool svc_project_refused(RSKSVCCTX* context, std::string_view) {
    const int at = slsrchn(context->result, "CFDIST");
    if (at <= 0) return false;
    double code = 0;
    // A distribution is kept as its code: a number that names one of the four.
    if (slitmd(context->result, at, &code) == 0 &&
        (qor::is_missing(code) || qor_rules::cf_distribution_code(qor_rules::written_number(code)) >= 0))
        return false;
    return refused(context, qor_rules::cf_distribution_refusal(written_item(context->result, at)));
}

// The Set services' requests checked before anything is built: each value goes through the rule
// its statement applies, and a refused one fails the call with the statement's words.
#include "component/services/request_checks.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/intervals/interval_spec.h"
#include "common/rules/currency_codes.h"
#include "common/rules/keyword_values.h"
#include "common/rules/simulation_counts.h"
#include "component/services/service_call.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/engine_table.h"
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

// The generator a stored form names by its description (GENERATOR), as the engine's registry
// reads it: the Twister (5) when the item is absent, 0 for a name no row holds (whose seeds are
// then checked by the widest range, as the Twister's).
int32_t generator_named(RSKCON* con, const qor_list* details) {
    constexpr int32_t kTwister = 5;
    std::string_view text;
    if (slgnc(details, "GENERATOR", &text) != 0) return kTwister;
    return engine_routine<EngineSlot::rskcdrg>()(con, text.data(), static_cast<int>(text.size()));
}

// The grids of a P/L curve (FACTORS: one sublist per factor) or surface (SURFACE: pairs of them):
// every sublist with a NAME and an N names a factor and its number of points. True after the call
// failed with the refusal of the first N that is not a whole number.
bool grid_points_refused(RSKSVCCTX* context, const qor_list* list, const std::string& owner) {
    std::string_view factor;
    const int points_at = slsrchn(list, "N");
    if (points_at > 0 && slgnc(list, "NAME", &factor) == 0) {
        double points = 0;
        if (slitmd(list, points_at, &points) == 0 &&
            refused(context, qor_rules::grid_points_refusal(points, factor, owner)))
            return true;
    }
    for (int i = 1; i <= slcnt(list); ++i) {
        qor_list* sublist = nullptr;
        if (slitml(list, i, &sublist) == 0 && sublist != nullptr && grid_points_refused(context, sublist, owner))
            return true;
    }
    return false;
}

}  // namespace

bool svc_analysis_refused(RSKSVCCTX* context, std::string_view name) {
    qor_list* details = nullptr;
    if (slgnl(context->result, "DETAILS", &details) != 0 || details == nullptr) return false;
    const std::string owner = "the analysis " + std::string(name);
    const int draws_at = slsrchn(details, "NDRAW");
    if (draws_at > 0) {
        double draws = 0;
        // Replications that are not a number are named as written, as a fraction is.
        if (slitmd(details, draws_at, &draws) != 0)
            return refused(context, qor_rules::replications_text_refusal(written_item(details, draws_at), owner));
        if (refused(context, qor_rules::replications_refusal(draws, owner))) return true;
        // Taken as another count: the reply says so as the statement's log does, the status stays.
        bool capped = false;
        qor_rules::replications_written(draws, &capped);
        const std::string negative = qor_rules::replications_negative_notice(draws, owner);
        if (capped) {
            char text[400];
            xpmstr(text, sizeof text, 670, 1165, draws);
            svc_note(context, "%s", text);
        } else if (!negative.empty()) {
            svc_note(context, "%2z%s", negative.c_str());
        }
    }
    for (const char* grids : {"FACTORS", "SURFACE"}) {
        qor_list* list = nullptr;
        if (slgnl(details, grids, &list) == 0 && list != nullptr && grid_points_refused(context, list, owner))
            return true;
    }
    const int32_t generator = generator_named(context->control, details);
    const int seed_at = slsrchn(details, "SEED");
    if (seed_at > 0) {
        double seed = 0;
        // A seed that is not a number is named as written: it is no seed either.
        if (slitmd(details, seed_at, &seed) != 0)
            return refused(context, qor_rules::seed_text_refusal(written_item(details, seed_at), generator, owner));
        if (refused(context, qor_rules::seed_refusal(seed, generator, owner))) return true;
    }
    // The interval that counts the horizons, by the name the statement's INTERVAL= takes (NONE is
    // the stored form of none).
    std::string_view interval;
    interval_spec spec{};
    if (slgnc(details, "INTERVAL", &interval) == 0 && !interval.empty() && interval != "NONE") {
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
        const std::vector<int32_t> whole(values.begin(), values.end());
        if (refused(context, qor_rules::horizons_calendar_refusal("HLIST=", whole, spec, owner))) return true;
    }
    return false;
}

bool svc_currency_refused(RSKSVCCTX* context, std::string_view written, char code[4]) {
    RSKCON* con = context->control;
    return refused(context, qor_rules::currency_refusal(written, [con](const char* upper) {
        return engine_routine<EngineSlot::rskcur>()(con, upper) != nullptr;
    }, code));
}

bool svc_project_refused(RSKSVCCTX* context, std::string_view) {
    std::string_view numeraire;
    char currency[4];
    if (slgnc(context->result, "NUMERAIRE", &numeraire) == 0 && svc_currency_refused(context, numeraire, currency))
        return true;
    const int at = slsrchn(context->result, "CFDIST");
    if (at <= 0) return false;
    double code = 0;
    // A distribution is kept as its code: a number that names one of the four.
    if (slitmd(context->result, at, &code) == 0 &&
        (qor::is_missing(code) || qor_rules::cf_distribution_code(qor_rules::written_number(code)) >= 0))
        return false;
    return refused(context, qor_rules::cf_distribution_refusal(written_item(context->result, at)));
}

void svc_analysis_as_built(RSKSVCCTX* context, const RSKCATOBJ* object) {
    qor_list* details = nullptr;
    const auto* analysis = static_cast<const RSKANALYSIS*>(object->object);
    if (analysis == nullptr || slgnl(context->result, "DETAILS", &details) != 0 || details == nullptr ||
        slsrchn(details, "NDRAW") <= 0)
        return;
    const int32_t drawn = analysis->simulation.replications;
    double written = 0;
    if (drawn > 0 && (slgnd(details, "NDRAW", &written) != 0 || written != drawn)) slsnd(details, "NDRAW", drawn);
}

// The cash-flow settings PROJECT keeps with the project rather than in its option record: the
// bucket grid (CFBUCKET=), relative or absolute buckets, the distribution and the largest flow count.
#include <cctype>

#include "common/rules/keyword_values.h"
#include "engine/tables/projects_records.h"
#include "host/missing.h"
#include "host/print.h"
#include "procedure/engine_calls.h"
#include "procedure/housekeeping.h"
#include "procedure/run_definitions.h"

namespace zozu {

namespace {

// A word that names a cash-flow distribution (PRORATE ...), written alone: its code, else -1.
int distribution_of(const std::string& word) { return qor_rules::cf_distribution_code(word); }

bool relative_word(const std::string& name) { return name == "REL" || name == "RELATIVE"; }
bool absolute_word(const std::string& name) { return name == "ABS" || name == "ABSOLUTE"; }

}  // namespace

bool is_project_cashflow_option(const std::string& name) {
    return name == "CFBUCKET" || name == "CFDIST" || name == "CFMAX" || name == "CFMAXSIZE" ||
           distribution_of(name) >= 0 || relative_word(name) || absolute_word(name);
}

int get_project_cashflow_options(RSKCON* con, const statement_node* node, RSKPROJECT* project) {
    int result = 0;
    for_each_run_option(node, [&](const RunOption& option) {
        const std::string& name = option.name;
        if (name == "CFBUCKET") {
            // The grid is kept by name, as the cross classification is: the run looks it up and
            // refuses a grid that is not there (670/3524) or has no points (670/3526).
            const RSKNAMEREC key = name_record(option.text.c_str(), static_cast<int>(option.text.size()));
            if (engine_call<EngineSlot::rskprja>(1, con, project, static_cast<int>(RSKPRJ_CF_BUCKET), &key, 0.0) != 0) {
                static const char kWord[] = "cash-flow bucket grid";
                xpmlog(670, 1140, static_cast<int>(sizeof kWord - 1), kWord);
                result = 1;
            }
        } else if (name == "CFMAX" || name == "CFMAXSIZE") {
            // The count is stored with the project, but no evaluation limits a position's flows by it.
            if (!qor::is_missing(option.real_value) && option.int_value > 0) project->cf_max_size = option.int_value;
            xpmlog(598, 1286, static_cast<int>(name.size()), name.c_str());
        } else if (name == "CFDIST") {
            // A word (PRORATE ...) or its code 0 to 3.
            std::string word = option.text;
            for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const int code = qor_rules::cf_distribution_code(word);
            if (code < 0) {
                xpslog("%1z%s", qor_rules::cf_distribution_refusal(option.text).c_str());
                result = 1;
            } else {
                project->cf_distribution = code;
            }
        } else if (distribution_of(name) >= 0) {
            if (option.int_value != 0) project->cf_distribution = distribution_of(name);
        } else if (relative_word(name)) {
            project->cf_bucket_relative = option.int_value != 0 ? 1 : 0;
        } else if (absolute_word(name)) {
            project->cf_bucket_relative = option.int_value != 0 ? 0 : 1;
        }
    });
    return result;
}

}  // namespace zozu

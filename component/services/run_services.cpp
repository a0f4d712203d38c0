// Running a project of the open environment (RunProject): the request's run items (the instrument
// file among them), the run driver, and the report files of the run carried in the reply.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "component/services/engine_access.h"
#include "component/services/request_checks.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/projects_records.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Passed to rssofiq as the right the project object is opened with; when that open answers null,
// the call fails as "cannot find project".
constexpr int kRunRight = 1;   // the project is loaded to be run

// The run control of a whole run on one library reference (blanks: none).
RSKRUNPARMS whole_run() {
    // Zeroing first leaves every field not set below at zero: no portfolio entries, an entry_count
    // of 0 and kind_counts of 0, which name_portfolio later adds to.
    RSKRUNPARMS parms;
    std::memset(&parms, 0, sizeof parms);
    parms.mode = RSKRUN_MODE_COMPLETE;
    // One part out of one, for both the analysis and the portfolio, so the run is not split.
    parms.analysis_part = parms.analysis_parts = 1;
    parms.portfolio_part = parms.portfolio_parts = 1;
    parms.state_sources = 1;
    // Blank-filled fixed-width fields mean no name is given; output_library is also handed to
    // rskrun as its last argument.
    std::memset(parms.results_ref, ' ', sizeof parms.results_ref);
    std::memset(parms.output_library, ' ', sizeof parms.output_library);
    return parms;
}

// The instrument file a run prices instead of its project's (PORTFOLIO), as RUNPROJECT's
// PORTFOLIO= names it: one entry of the run control. False when no file is named.
bool name_portfolio(const std::string& portfolio, RSKPORTENTRY* entry, RSKRUNPARMS* parms) {
    const size_t first = portfolio.find_first_not_of(' ');
    // An empty or all-blank name leaves both the entry and parms untouched.
    if (first == std::string::npos) return false;
    const size_t last = portfolio.find_last_not_of(' ');
    // The trimmed name is cut to the name capacity; for example "  BOOK1 " gives first 2, last 6
    // and a length of 5.
    const size_t length = std::min<size_t>(last - first + 1, kRskObjectNameCapacity);
    std::memset(entry, 0, sizeof *entry);
    entry->kind = RSKPORT_PRICE;
    std::memcpy(entry->name.buffer, portfolio.data() + first, length);
    // The name record points into the entry's own buffer, so the entry must outlive the run call,
    // which is why rskuvq_RunProject keeps portfolio_entry in its own frame.
    entry->name.name = RSKNAMEREC{kRskObjectNameCapacity, static_cast<uint16_t>(length), entry->name.buffer};
    parms->entries = entry;
    parms->entry_count = 1;
    // Counts entries per kind, starting from the zeroes that whole_run set.
    ++parms->kind_counts[entry->kind];
    return true;
}

}  // namespace

const char* rskuvq_RunProject(RSKSVCCTX* context, const char* inputXML, const char* reportsXML, uint32_t* length) {
    return svc_run_statement(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        // The reports document must read too, though nothing of it is used.
        if (!svc_read_request(c, reportsXML) || !svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        const std::string name(svc_text(c->result, "PROJECT"));
        const RSKNAMEREC key = svc_name_record(name);
        // An empty PROJECT skips the lookup, so a request without one fails with the "cannot find
        // project" message.
        RSKCATOBJ* object = name.empty() ? nullptr : engine_routine<EngineSlot::rskprj>()(con, &key);
        auto* project = object ? static_cast<RSKPROJECT*>(catalog_routine<CatalogSlot::rssofiq>()(con, object, kRunRight))
                               : nullptr;
        if (!project) {
            svc_fail(c, "%1zcannot find project %*s.", static_cast<int>(name.size()), name.data());
            return nullptr;
        }
        double date = qor::missing();
        slgnd(c->result, "DATE", &date);
        // A DATE still missing after the read falls back to the project's default date.
        if (qor::is_missing(date)) date = project->default_date;
        const std::string out(svc_text(c->result, "OUT"));
        const std::string outpath(svc_text(c->result, "OUTPATH"));
        const std::string input_data(svc_text(c->result, "INPUTDATA"));
        const std::string portfolio(svc_text(c->result, "PORTFOLIO"));
        char currency[4];
        if (svc_currency_refused(c, svc_text(c->result, "CURRENCY"), currency)) return nullptr;
        double run_report = 0;
        slgnd(c->result, "RUNREPORT", &run_report, 0.0);
        // RUNREPORT is rounded to the nearest whole number, so 2.6 gives 3; missing gives 0, and 0
        // is passed to rskrun as null.
        const int32_t reports = qor::is_missing(run_report) ? 0 : static_cast<int32_t>(std::lround(run_report));

        RSKNAMELIST market_data{nullptr, nullptr};
        // The INPUTDATA text is turned into a name list, which is handed to the run only when it
        // has a head.
        if (!input_data.empty())
            engine_routine<EngineSlot::rsklsta>()(con, &market_data.head, &market_data.tail, input_data.data(),
                                                   static_cast<int>(input_data.size()));
        RSKRUNPARMS parms = whole_run();
        RSKPORTENTRY portfolio_entry;
        // The return is ignored: with no PORTFOLIO named, parms keeps zero entries.
        name_portfolio(portfolio, &portfolio_entry, &parms);
        const RSKNAMEREC out_key = svc_name_record(out), path_key = svc_name_record(outpath);
        // Empty texts and an empty currency are passed as null, so the engine takes them as not
        // given.
        const int rc = engine_routine<EngineSlot::rskrun>()(
            con, object, date, currency[0] != '\0' ? currency : nullptr, out.empty() ? nullptr : &out_key,
            outpath.empty() ? nullptr : &path_key, nullptr, market_data.head ? &market_data : nullptr,
            reports != 0 ? &reports : nullptr, nullptr, &parms, parms.output_library);
        // The market data list is freed after the run, whatever rc is, before the result is
        // checked.
        engine_routine<EngineSlot::rsklstf>()(con, &market_data.head, &market_data.tail);
        const std::string_view project_name = svc_name(object->name);
        // The engine's logged error line, if the run wrote one, is appended to this message.
        if (rc != 0) {
            svc_fail_with_reason(c, "%1zUnable to execute project %*s.", static_cast<int>(project_name.size()),
                                 project_name.data());
            return nullptr;
        }
        xpslog("%3zProject %*s execution completed.", static_cast<int>(project_name.size()), project_name.data());
        // Success carries no list; the statement check that svc_run_statement runs afterwards can
        // still turn it into a failure.
        return nullptr;
    });
}

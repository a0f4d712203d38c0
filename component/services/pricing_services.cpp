// Pricing without a project: the market rates of a data set (GetRates) and the values of the
// instruments of an instrument file (GetPrices), each written to the output the request names.
// The reply carries the status and message only; the results are in the output.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/request_checks.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/projects_records.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

int length_of(std::string_view text) { return static_cast<int>(text.size()); }

// The name lists a computation takes, freed when the call ends whatever happened.
struct PricingLists {
    RSKCON* con;
    RSKNAMELIST sets{nullptr, nullptr}, methods{nullptr, nullptr}, data{nullptr, nullptr}, filters{nullptr, nullptr};
    explicit PricingLists(RSKCON* c) : con(c) {}
    ~PricingLists() {
        for (RSKNAMELIST* list : {&sets, &methods, &data, &filters})
            engine_routine<EngineSlot::rsklstf>()(con, &list->head, &list->tail);
    }
    PricingLists(const PricingLists&) = delete;
    PricingLists& operator=(const PricingLists&) = delete;
};

bool append(RSKCON* con, RSKNAMELIST* list, std::string_view name) {
    return engine_routine<EngineSlot::rsklsta>()(con, &list->head, &list->tail, name.data(), length_of(name)) == 0;
}

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The names of the sublist `item` that must each be found by `found` into `list`. false (with
// the message) for a sublist that is required and absent, or a name not found.
template <class Found>
bool named_objects(RSKSVCCTX* c, std::string_view item, bool required, const char* absent, const char* not_found,
                   Found found, RSKNAMELIST* list) {
    qor_list* names = nullptr;
    if (slgnl(c->result, item, &names) != 0 || !names) {
        if (!required) return true;
        svc_fail(c, absent);
        return false;
    }
    for (int at = 1; at <= slcnt(names); ++at) {
        std::string_view name;
        if (slitmc(names, at, &name) != 0 || blank(name)) continue;
        const RSKNAMEREC key = svc_name_record(name);
        if (!found(&key)) {
            svc_fail(c, not_found, length_of(name), name.data());
            return false;
        }
        if (!append(c->control, list, name)) {
            svc_fail(c, "%1zError: in creating list.");
            return false;
        }
    }
    return true;
}

// The items both computations read: RFTRANS (price rate sets), PROJECTMETHOD (project methods),
// DATA (market data: a name, or a sublist of names). Required sublists are those of GetRates.
bool read_common(RSKSVCCTX* c, bool required, PricingLists& lists) {
    RSKCON* con = c->control;
    if (!named_objects(
            c, "RFTRANS", required, "%1zCannot find RFTRANS in the input XML",
            "%1zCannot find risk factor transformation set %*s.",
            [con](const RSKNAMEREC* key) { return engine_routine<EngineSlot::rskprs>()(con, key) != nullptr; },
            &lists.sets) ||
        !named_objects(
            c, "PROJECTMETHOD", required, "%1zCannot find PROJECTMETHOD in the input XML",
            "%1zCannot find project method %*s.",
            [con](const RSKNAMEREC* key) { return svc_find_object(con, svc_name(*key), RSKTAB_GENTRANS) != nullptr; },
            &lists.methods))
        return false;
    qor_list* data_names = nullptr;
    const std::string data(svc_text(c->result, "DATA"));
    if (!blank(data) && !append(con, &lists.data, data)) return false;
    if (slgnl(c->result, "DATA", &data_names) == 0 && data_names) {
        for (int at = 1; at <= slcnt(data_names); ++at) {
            std::string_view name;
            if (slitmc(data_names, at, &name) == 0 && !blank(name) && !append(con, &lists.data, name)) return false;
        }
    }
    return true;
}

// OUT, OUTPATH and OUTLIB (its first eight characters, blank-padded; blanks when not given).
struct Output {
    std::string name, path;
    char library[8];
};

Output output_of(const RSKSVCCTX* c) {
    Output out;
    out.name = svc_text(c->result, "OUT");
    out.path = svc_text(c->result, "OUTPATH");
    const std::string_view library = svc_text(c->result, "OUTLIB");
    std::memset(out.library, ' ', sizeof out.library);
    if (!blank(library)) std::memcpy(out.library, library.data(), std::min(library.size(), sizeof out.library));
    return out;
}

double date_of(const RSKSVCCTX* c) {
    double date = qor::missing();
    slgnd(c->result, "DATE", &date, qor::missing());
    return date;
}

}  // namespace

// inputXML: RFTRANS and PROJECTMETHOD (sublists of names, both required), DATA, OUT, OUTPATH,
// OUTLIB, DATE.
const char* rskuvq_GetRates(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run_statement(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        PricingLists lists(con);
        if (!read_common(c, true, lists)) return nullptr;
        const Output out = output_of(c);
        const RSKNAMEREC out_key = svc_name_record(out.name), path_key = svc_name_record(out.path);
        const int rc = engine_routine<EngineSlot::rskrate>()(con, &lists.sets, &lists.methods, &lists.data,
                                                             date_of(c), &out_key, &path_key, out.library);
        if (rc != 0) svc_fail(c, "ERROR: Unable to compute pricing rates.");
        return nullptr;
    });
}

// inputXML: TFILE (the instrument file, required), RFTRANS, PROJECTMETHOD, FILTERS (sublists of
// names; a filter that does not exist is logged and left out), DATA, OUT, OUTPATH, OUTLIB, DATE,
// CURRENCY (its first three characters).
const char* rskuvq_GetPrices(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run_statement(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        const std::string file(svc_text(c->result, "TFILE"));
        if (blank(file)) {
            svc_fail(c, "ERROR: No transaction file given for PRICE.");
            return nullptr;
        }
        const RSKNAMEREC file_key = svc_name_record(file);
        if (!engine_routine<EngineSlot::rsktdf>()(con, &file_key)) {
            svc_fail(c, "ERROR: cannot find transactions file %*s.", length_of(file), file.data());
            return nullptr;
        }
        PricingLists lists(con);
        if (!read_common(c, false, lists)) return nullptr;
        qor_list* filters = nullptr;
        if (slgnl(c->result, "FILTERS", &filters) == 0 && filters) {
            for (int at = 1; at <= slcnt(filters); ++at) {
                std::string_view name;
                if (slitmc(filters, at, &name) != 0 || blank(name)) continue;
                const RSKNAMEREC key = svc_name_record(name);
                if (!engine_routine<EngineSlot::rskwhr>()(con, &key)) {
                    xpslog("%1zPortfolio filter %*s not found.", length_of(name), name.data());
                    continue;
                }
                if (!append(con, &lists.filters, name)) {
                    svc_fail(c, "%1zError: in creating list.");
                    return nullptr;
                }
            }
        }
        char currency[4];
        if (svc_currency_refused(c, svc_text(c->result, "CURRENCY"), currency)) return nullptr;
        const Output out = output_of(c);
        const RSKNAMEREC out_key = svc_name_record(out.name), path_key = svc_name_record(out.path);
        const int rc = engine_routine<EngineSlot::rskmtm>()(con, &file_key, &lists.filters, &lists.sets, &lists.methods,
                                                            &lists.data, date_of(c),
                                                            currency[0] != '\0' ? currency : nullptr, &out_key,
                                                            &path_key, out.library);
        // A run that valued no position (a negative code) priced nothing: a failure too.
        if (rc != 0) svc_fail(c, "ERROR: Unable to price transactions file %*s.", length_of(file), file.data());
        return nullptr;
    });
}

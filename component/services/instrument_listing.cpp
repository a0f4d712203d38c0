// The instruments of an instrument (transaction) file as lists (GetTfileTransList), and the
// distinct values one variable takes over several instrument files (GetTransVarValues).
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "component/services/engine_access.h"
#include "component/services/instrument_reading.h"
#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/instrument_file_layout_records.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Variables an instrument's list leaves out: references (NAME_REF, IR_REF, FX_REF), which hold
// addresses rather than values, and computed variables, which a file does not carry.
constexpr uint32_t kNameRef = 102, kIrRef = 104, kFxRef = 105, kComputedRole = 204;

int length_of(std::string_view text) { return static_cast<int>(text.size()); }

// Variable names are case-insensitive: "instid" names InstID as "MATURITY" names maturity.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

double double_at(const unsigned char* at) {
    double x = 0;
    std::memcpy(&x, at, sizeof x);
    return x;
}

std::string trimmed(const char* text, size_t size) {
    while (size > 0 && (text[size - 1] == ' ' || text[size - 1] == '\0')) --size;
    return std::string(text, size);
}

// The entries of a composite value (quadratic or cash flows) and its declared maximum. The
// count stored at the head of the value is taken only up to what the variable may hold, so a
// damaged count never reads beyond the value's storage.
struct Composite {
    uint32_t entries = 0;
    double most = 0;
};

Composite composite_of(const RSKVARIABLE* v) {
    Composite c;
    if (!v || !v->value) return c;
    c.most = std::trunc(v->element_count);
    uint32_t n = 0;
    std::memcpy(&n, v->value, sizeof n);
    if (c.most >= 0 && n <= c.most) c.entries = n;
    return c;
}

bool add_numbers(RSKSVCCTX* c, qor_list* to, const char* name, const std::vector<double>& values) {
    qor_list* list = svc_new_list(c);
    if (!list || slinsl(to, slid(list), QOR_SL_APPEND, name) != 0) return false;
    for (double x : values)
        if (slinsd(list, x, QOR_SL_APPEND, "") != 0) return false;
    return true;
}

bool add_texts(RSKSVCCTX* c, qor_list* to, const char* name, const std::vector<std::string>& values) {
    qor_list* list = svc_new_list(c);
    if (!list || slinsl(to, slid(list), QOR_SL_APPEND, name) != 0) return false;
    for (const std::string& x : values)
        if (slinsc(list, x, QOR_SL_APPEND, "") != 0) return false;
    return true;
}

// DIMENSION, MAX and BASEVALUE, then NAMES, CENTERS, DELTAS and GAMMAS (the second derivative of
// each factor against itself). In memory: the header, n name entries, n + 1 centres (the last
// is the base value), n first and n(n+1)/2 second derivatives (row i holds factors 0..i).
bool add_delta_gamma(RSKSVCCTX* c, qor_list* instrument, const RSKVARIABLE* v) {
    const Composite q = composite_of(v);
    const uint32_t n = q.entries;
    const auto* at = static_cast<const unsigned char*>(v->value) + kRskCompositeHeader;
    const unsigned char* centres = at + kQuadFactorBytes * n;
    const unsigned char* firsts = centres + 8 * (static_cast<size_t>(n) + 1);
    const unsigned char* seconds = firsts + 8 * static_cast<size_t>(n);
    std::vector<std::string> names;
    std::vector<double> centre, delta, gamma;
    for (uint32_t i = 0; i < n; ++i) {
        names.push_back(trimmed(reinterpret_cast<const char*>(at + kQuadFactorBytes * i), kRskFactorNameBytes));
        centre.push_back(double_at(centres + 8 * i));
        delta.push_back(double_at(firsts + 8 * i));
        gamma.push_back(double_at(seconds + 8 * (static_cast<size_t>(i) * (i + 1) / 2 + i)));
    }
    qor_list* list = svc_new_list(c);
    if (!list || slinsd(list, n, QOR_SL_APPEND, "DIMENSION") != 0 || slinsd(list, q.most, QOR_SL_APPEND, "MAX") != 0 ||
        slinsd(list, double_at(centres + 8 * n), QOR_SL_APPEND, "BASEVALUE") != 0 ||
        !add_texts(c, list, "NAMES", names) || !add_numbers(c, list, "CENTERS", centre) ||
        !add_numbers(c, list, "DELTAS", delta) || !add_numbers(c, list, "GAMMAS", gamma) ||
        slinsl(instrument, slid(list), QOR_SL_APPEND, svc_name(v->name)) != 0) {
        xpmlog(598, 113, "add_delta_gamma");
        return false;
    }
    return true;
}

// DIMENSION, MAX and BASEVALUE (missing: a cash-flow value keeps no base value), then
// CURRENCIES, DATES and VALUES. In memory: the header, m 3-character codes, m dates, m amounts.
bool add_cash_flow(RSKSVCCTX* c, qor_list* instrument, const RSKVARIABLE* v) {
    const Composite f = composite_of(v);
    const uint32_t m = f.entries;
    const auto* codes = static_cast<const unsigned char*>(v->value) + kRskCompositeHeader;
    const unsigned char* dates = codes + 3 * static_cast<size_t>(m);
    const unsigned char* amounts = dates + 8 * static_cast<size_t>(m);
    std::vector<std::string> currencies;
    std::vector<double> date, amount;
    for (uint32_t i = 0; i < m; ++i) {
        currencies.emplace_back(reinterpret_cast<const char*>(codes + 3 * i), 3);
        date.push_back(double_at(dates + 8 * i));
        amount.push_back(double_at(amounts + 8 * i));
    }
    qor_list* list = svc_new_list(c);
    if (!list || slinsd(list, m, QOR_SL_APPEND, "DIMENSION") != 0 || slinsd(list, f.most, QOR_SL_APPEND, "MAX") != 0 ||
        slinsd(list, qor::missing(), QOR_SL_APPEND, "BASEVALUE") != 0 || !add_texts(c, list, "CURRENCIES", currencies) ||
        !add_numbers(c, list, "DATES", date) || !add_numbers(c, list, "VALUES", amount) ||
        slinsl(instrument, slid(list), QOR_SL_APPEND, svc_name(v->name)) != 0) {
        xpmlog(598, 113, "add_cash_flow");
        return false;
    }
    return true;
}

// One variable of the instrument as an item named by the variable.
bool add_value(qor_list* instrument, const RSKVARIABLE* v) {
    const std::string_view name = svc_name(v->name);
    double number = 0;
    std::string text;
    if (svc_instrument_number(v, &number)) return slinsd(instrument, number, QOR_SL_APPEND, name) == 0;
    if (svc_instrument_text(v, &text)) return slinsc(instrument, text, QOR_SL_APPEND, name) == 0;
    if (v->storage_type == RSKSTORE_REF_STR) return slinsc(instrument, "", QOR_SL_APPEND, name) == 0;
    xebug("rsotdf: unknown stype code %i for %*s.", static_cast<int>(v->storage_type), length_of(name), name.data());
    return true;
}

// The instrument's list: its type, identifier and source, the variables of its type, and its
// delta-gamma or cash-flow sublist.
qor_list* instrument_list(RSKSVCCTX* c, const RSKINSTTYPE* type) {
    qor_list* instrument = svc_new_list(c);
    if (!instrument) return nullptr;
    const RSKSYSVARS* sv = c->control->system_variables;
    if (sv) {
        for (const RSKVARIABLE* v : {sv->inst_type, sv->inst_id, sv->inst_source}) {
            std::string text;
            if (v && svc_instrument_text(v, &text) && slinsc(instrument, text, QOR_SL_APPEND, svc_name(v->name)) != 0)
                return nullptr;
        }
    }
    for (const RSKVARLINK* link = type->resolved_head; link; link = link->next) {
        const RSKVARIABLE* v = link->variable;
        if (!v || (sv && (v == sv->inst_type || v == sv->inst_id || v == sv->inst_source))) continue;
        if (v->data_type == kNameRef || v->data_type == kIrRef || v->data_type == kFxRef || v->role == kComputedRole)
            continue;
        if (sv && (v == sv->quad_value || v == sv->cash_flows)) continue;
        if (!add_value(instrument, v)) return nullptr;
    }
    // The composite values live in the run's buffers (none: nothing to show).
    if (sv && type->quadratic && sv->quad_value && sv->quad_value->value &&
        !add_delta_gamma(c, instrument, sv->quad_value))
        return nullptr;
    if (sv && type->cash_flows && sv->cash_flows && sv->cash_flows->value &&
        !add_cash_flow(c, instrument, sv->cash_flows))
        return nullptr;
    return instrument;
}

// The failure of an open, with the message for it.
void open_failed(RSKSVCCTX* c, SvcOpenResult result, std::string_view name) {
    if (result == SvcOpenResult::no_such_file)
        svc_fail(c, "%1zCan't find transaction file %*s.", length_of(name), name.data());
    else if (result == SvcOpenResult::no_storage)
        svc_fail(c, "%1zCan't allocate memory for instrument files %*s.", length_of(name), name.data());
    else
        svc_fail(c, "%1zCan't open instruments file %*s.", length_of(name), name.data());
}

// The character items of a list of names, in order. A document whose root is a plain <L> (not
// the reply form with xmlns:xsi) reads as one unnamed sublist: its items are the names.
std::vector<std::string> texts_of(const qor_list* list) {
    std::vector<std::string> out;
    qor_list* only = nullptr;
    std::string_view name;
    char type = 0;
    if (list && slcnt(list) == 1 && slityp(list, 1, &type) == 0 && type == 'L' && slni(list, 1, &name) == 0 &&
        name.empty() && slitml(list, 1, &only) == 0)
        list = only;
    for (int at = 1; list && at <= slcnt(list); ++at) {
        std::string_view text;
        if (slitmc(list, at, &text) == 0) out.emplace_back(text);
    }
    return out;
}

}  // namespace

// filterXML names position filters (character items); one that does not exist is logged and
// left out, as if it were not given.
const char* rskuvq_GetTfileTransList(RSKSVCCTX* context, const char* name, const char* filterXML, uint32_t* length) {
    const std::string file_name = name ? name : "";
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, filterXML)) return nullptr;
        const std::vector<std::string> asked = texts_of(c->result);
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        RSKCON* con = c->control;
        SvcInstrumentReader reader;
        const SvcOpenResult opened = svc_open_instruments(reader, con, file_name);
        if (opened != SvcOpenResult::opened) {
            svc_close_instruments(reader);
            open_failed(c, opened, file_name);
            return nullptr;
        }
        std::vector<std::string> filters;
        for (const std::string& filter : asked) {
            const RSKNAMEREC key = svc_name_record(filter);
            if (filter.empty()) continue;
            if (!engine_routine<EngineSlot::rskwhr>()(con, &key)) {
                xpslog("ERROR: Filter %*s not found.", length_of(filter), filter.data());
                continue;
            }
            filters.push_back(filter);
        }
        if (svc_filter_instruments(reader, filters) != 0) {
            svc_close_instruments(reader);
            svc_fail(c, "%1zCan't apply filters to transaction file %*s.", length_of(file_name), file_name.data());
            return nullptr;
        }
        const bool complete = svc_each_instrument(reader, [&](RSKINSTTYPE* type) {
            qor_list* instrument = instrument_list(c, type);
            return instrument != nullptr && slinsl(out, slid(instrument), QOR_SL_APPEND, svc_name(type->name)) == 0;
        });
        svc_close_instruments(reader);
        if (!complete) {
            svc_fail(c, "%1zError in creating transaction list for tsource %*s.", length_of(file_name),
                     file_name.data());
            return nullptr;
        }
        return out;
    });
}

// tfileListToReadXML names instrument files (character items). The numbers come first, then the
// texts, each ascending and each value once; missing numbers and empty texts are left out.
const char* rskuvq_GetTransVarValues(RSKSVCCTX* context, const char* inputVarName, const char* tfileListToReadXML,
                                     uint32_t* length) {
    const std::string variable_name = inputVarName ? inputVarName : "";
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* files = svc_new_list(c);
        if (!files) return nullptr;
        if (!tfileListToReadXML || !svc_read_document(files, tfileListToReadXML, nullptr)) {
            svc_fail(c, "Invalid XML of tfile list to read");
            return nullptr;
        }
        RSKCON* con = c->control;
        const RSKSYSVARS* sv = con->system_variables;
        const RSKNAMEREC key = svc_name_record(variable_name);
        std::set<double> numbers;
        std::set<std::string> texts;
        bool complete = !variable_name.empty();
        for (const std::string& file_name : texts_of(files)) {
            if (!complete) break;
            SvcInstrumentReader reader;
            if (svc_open_instruments(reader, con, file_name) != SvcOpenResult::opened) {
                svc_close_instruments(reader);
                complete = false;
                break;
            }
            complete = svc_each_instrument(reader, [&](RSKINSTTYPE* type) {
                // The identifying pair is every instrument's; any other variable is its type's.
                const RSKVARIABLE* v = nullptr;
                if (sv && sv->inst_type && same_name(svc_name(sv->inst_type->name), variable_name)) v = sv->inst_type;
                else if (sv && sv->inst_id && same_name(svc_name(sv->inst_id->name), variable_name)) v = sv->inst_id;
                else v = engine_routine<EngineSlot::rskvc>()(con, type, &key);
                if (!v) return true;
                double number = 0;
                std::string text;
                if (svc_instrument_number(v, &number)) {
                    if (!qor::is_missing(number)) numbers.insert(number);
                } else if (svc_instrument_text(v, &text)) {
                    if (!text.empty()) texts.insert(text);
                } else {
                    xebug("rsocls: unknown stype %i for %*s.", static_cast<int>(v->storage_type),
                          length_of(variable_name), variable_name.data());
                }
                return true;
            });
            svc_close_instruments(reader);
        }
        qor_list* out = complete ? svc_new_list(c) : nullptr;
        for (double x : numbers)
            if (out && slinsd(out, x, QOR_SL_APPEND, "") != 0) out = nullptr;
        for (const std::string& x : texts)
            if (out && slinsc(out, x, QOR_SL_APPEND, "") != 0) out = nullptr;
        if (!out) {
            svc_fail(c, "Error in creating values list.");
            return nullptr;
        }
        return out;
    });
}

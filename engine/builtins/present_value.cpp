// PV_CASHFLOW: the present value of cash flows on a yield curve in the current state. The flows
// are given as arrays (count, dates, amounts) or are the instrument's own; the curve is an
// array of yields passed as argument 4 (or a reference variable whose key gives the position's
// curve), or a cash-flow curve variable named with its key (a currency, or the whole key its
// reference pairs give the curve).
// Annual effective yields are read off the curve by time to payment ((date - state date) /
// 365.25, linear between points, flat beyond the ends) and discount by (1 + y)^-t.
#include <atomic>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/builtins/builtin_support.h"
#include "engine/compiler/run_generation.h"
#include "engine/compiler/special_functions.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/run_block.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

constexpr const char* kName = "PV_CASHFLOW";

bool given(const cmp_arg_value* args, int nargs, int i) { return i <= nargs && args[i].kind != CMP_ARG_OMITTED; }

// The discount factor of yield y over t years: (1 + y)^-t for y above -1; missing otherwise.
double discount(double y, double t) {
    if (qor::is_missing(y) || !(y > -1.0)) return qor::missing();
    return std::exp(-t * std::log1p(y));
}

// Counted currency mismatch of flow k (670/3611, the 41st gives 670/3610, then silence).
void mismatch(RSKCON* con, int k, const char* flow_currency, const char* curve_currency) {
    RSKBUILTINRUN* run = builtin_run(con);
    if (RskCappedLine capped(run != nullptr ? &run->currency_mismatches : nullptr, 670, 3610); capped.report())
        xpmlog(670, 3611, k + 1, 0, "", 0, "", 3, flow_currency, 3, curve_currency);
}

// The flows of explicit mode: argument 1 capped by the lengths of the two arrays.
int explicit_flows(const cmp_arg_value* args, int nargs, int* count) {
    const double n = builtin_number(args, nargs, 1);
    if (qor::is_missing(n) || n < 1) {
        *count = 0;
        return 0;
    }
    long c = n > 2147483647.0 ? 2147483647L : static_cast<long>(std::trunc(n));
    if (args[2].kind != CMP_ARG_ARRAY || args[3].kind != CMP_ARG_ARRAY) return 1;
    if (c > args[2].count) c = args[2].count;
    if (c > args[3].count) c = args[3].count;
    *count = static_cast<int>(c);
    return 0;
}

// A character argument's text without its trailing blanks, however long; null when absent.
const char* whole_text(const cmp_arg_value& a, int* length) {
    *length = 0;
    if (a.kind == CMP_ARG_OMITTED || a.text == nullptr || a.text->text == nullptr) return nullptr;
    int n = a.text->length;
    while (n > 0 && (a.text->text[n - 1] == ' ' || a.text->text[n - 1] == '\0')) --n;
    *length = n;
    return a.text->text;
}

// The currency of the position being priced (its Currency variable), or null outside a run.
const char* position_currency(RSKCON* con) {
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    return run != nullptr && run->valuation.currency[0] != '\0' ? run->valuation.currency : nullptr;
}

// The variable argument 4 names: kept in the call site's record for the run (the block's own),
// looked up by name only on the site's first call of a run.
RSKVARIABLE* named_variable(RSKCON* con, RSKLPARGH* site, char* name, int length) {
    const bool in_run = con->run_block != nullptr && con->run_compile == &con->run_block->compile;
    const uint64_t generation = in_run && site != nullptr ? rskbif_generation() : 0;
    if (generation != 0 && site->named_in == generation) return site->named;
    RSKNAMEREC key{static_cast<uint16_t>(length), static_cast<uint16_t>(length), name};
    RSKVARIABLE* named = rskvar(con, &key);
    if (generation != 0) {
        site->named = named;
        site->named_in = generation;
    }
    return named;
}

}  // namespace

int rskpvcf(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden) {
    RSKCON* con = builtin_con(fn);
    if (args[0].number != nullptr) *args[0].number = qor::missing();
    RSKBUILTINRUN* run = builtin_run(con);
    if (run != nullptr && std::atomic_ref<uint8_t>(run->pricing_failed).load() != 0) return 1;
    const bool explicit_mode = given(args, nargs, 1) && given(args, nargs, 2) && given(args, nargs, 3);

    // The curve.
    RSKCURVEVIEW view;
    view.points = 0;
    char curve_name[40] = "";
    int curve_length = 0;
    if (nargs == 4) {
        const cmp_arg_value& c = args[4];
        const char* symbol_name = c.kind == CMP_ARG_ARRAY && c.symbol != nullptr ? cmpsymname(c.symbol) : nullptr;
        RSKVARIABLE* array = nullptr;
        bool by_key = false;
        if (symbol_name != nullptr) {
            curve_length = static_cast<int>(std::strlen(symbol_name));
            if (curve_length > 32) curve_length = 32;
            std::memcpy(curve_name, symbol_name, static_cast<size_t>(curve_length));
            curve_name[curve_length] = '\0';
            RSKVARIABLE* named = named_variable(con, static_cast<RSKLPARGH*>(hidden), curve_name, curve_length);
            // A reference variable gives the curve its key names for the position: the
            // position's currency, a rating, a sector, whatever variable keys it.
            // A reference without a key variable gives the curve of the position's currency.
            by_key = named != nullptr && named->kind == RSKVKIND_REFERENCE;
            if (by_key && named->reference1 != nullptr)
                array = builtin_reference_target(con, exec, named, nullptr, nullptr);
            else if (const char* currency = by_key ? position_currency(con) : nullptr; currency != nullptr)
                array = cshflwc(con, curve_name, curve_length, currency, 3);
            else if (!by_key)
                array = named != nullptr && named->data_type == RSKDTYPE_ARRAY ? named : nullptr;   // the array itself
        }
        if (array == nullptr || array->data_type != RSKDTYPE_ARRAY) {
            if (RskCappedLine capped(con, RSKBIF_CURVE, kName); capped.report())
                xpmlog(670, 3603, kName, "yield", curve_length, curve_name);
            return 1;
        }
        builtin_curve_view(con, exec, array, &view);
        // The values of a curve array are the array's, as the method sees them in this state.
        if (!by_key)
            for (int i = 0; i < view.points && i < c.count; ++i) view.values[i] = *c.elements[i];
    } else if (nargs == 5) {
        curve_length = builtin_text(args[4], curve_name, sizeof curve_name);
        // The key is the whole argument without its leading and trailing blanks: SWAP never finds SWA's curve.
        int key_length = 0;
        const char* key = whole_text(args[5], &key_length);
        RSKVARIABLE* array = cshflwc(con, curve_name, curve_length, key, key_length);
        if (array == nullptr) {
            if (RskCappedLine capped(con, RSKBIF_CURVE, kName); capped.report())
                xpmlog(670, 3612, curve_length, curve_name);
            return 1;
        }
        builtin_curve_view(con, exec, array, &view);
    } else {
        xpmlog(670, 3601, kName);
        return 1;
    }
    if (view.points < 1) {
        if (RskCappedLine capped(con, RSKBIF_CURVE, kName); capped.report())
            xpmlog(670, 3612, curve_length, curve_name);
        return 1;
    }
    for (int i = 0; i < view.points; ++i)
        if (qor::is_missing(view.times[i]) || qor::is_missing(view.values[i])) return 1;
    const char* curve_currency = view.array->currency;

    // The flows.
    const RSKCASHFLOWS* flows = nullptr;
    int count = 0;
    if (explicit_mode) {
        if (explicit_flows(args, nargs, &count) != 0) return 1;
    } else {
        flows = builtin_flows(con);
        if (flows == nullptr) {
            xpmlog(670, 3605);
            return 1;
        }
        count = flows->count > 0 ? flows->count : 0;
    }
    if (count == 0) return 0;

    const double state_date = builtin_state_date(con, exec);
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        const double amount = flows != nullptr ? flows->amounts[k] : *args[3].elements[k];
        const double date = flows != nullptr ? flows->dates[k] : *args[2].elements[k];
        if (qor::is_missing(amount)) continue;
        if (flows != nullptr && curve_currency[0] != ' ' && curve_currency[0] != '\0' &&
            strncasecmp(flows->currencies[k], curve_currency, 3) != 0) {
            mismatch(con, k, flows->currencies[k], curve_currency);
            return 1;
        }
        if (qor::is_missing(date) || qor::is_missing(state_date) || date <= state_date) {
            sum += amount;
            continue;
        }
        const double t = (date - state_date) / 365.25;
        const double factor = discount(builtin_curve_at(&view, t), t);
        if (qor::is_missing(factor)) return 0;   // a yield at or below -1: no present value
        sum += amount * factor;
    }
    *args[0].number = sum;
    (void)instance;
    return 0;
}

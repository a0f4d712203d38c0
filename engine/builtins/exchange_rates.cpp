// GET_FX_SPOT: the spot rate of a currency against the run's base currency in the state being
// priced, formed from the pair's risk factors as that state gives them. The caller's text is
// read through a copy: a literal or the method's variable is never changed.
#include <atomic>
#include <cctype>
#include <strings.h>

#include "engine/builtins/builtin_support.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/model/fx/fx_matrix.h"
#include "engine/model/variables/reference_key_text.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

// The run's base currency (upper case), "USD" outside a run.
void base_currency(RSKCON* con, char out[4]) {
    const char* code = con != nullptr && con->run_block != nullptr && con->run_block->currency[0] != '\0'
                           ? con->run_block->currency
                           : "USD";
    for (int i = 0; i < 3; ++i) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
    out[3] = '\0';
}

}  // namespace

int rskgetfx(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
             cmp_instance*, void*) {
    RSKCON* con = builtin_con(fn);
    RSKBUILTINRUN* run = builtin_run(con);
    if (run != nullptr && std::atomic_ref<uint8_t>(run->pricing_failed).load() != 0) return 1;
    double* result = args[0].number;
    if (result == nullptr) return 1;
    *result = qor::missing();
    // The currency is a key as every other: ' eur ' is EUR.
    char text[40];
    int length = nargs >= 1 ? builtin_text(args[1], text, sizeof text) : 0;
    const char* given = rskrefkey_trimmed(text, &length);
    char code[8] = {};
    if (length > 3) length = 0;   // no currency
    for (int i = 0; i < length; ++i) code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(given[i])));
    char base[4];
    base_currency(con, base);
    if (length == 3 && strncasecmp(code, base, 3) == 0) {
        *result = 1.0;
        return 0;
    }
    RSKCURRENCY* currency = length == 3 ? rskcur(con, code) : nullptr;
    RSKCURRENCY* base_row = rskcur(con, base);
    if (currency == nullptr || base_row == nullptr) return 0;
    // A currency that no exchange-rate factor names has no rate; the rates of the others were
    // resolved when the run was set up, so the pricing threads only read the matrix.
    const bool named = currency->used != 0 && base_row->used != 0;
    const RSKFXENTRY* entry = named ? find_fx(con, base_row, currency) : nullptr;
    const double rate = entry != nullptr ? builtin_fx_rate(con, exec, entry) : qor::missing();
    if (qor::is_missing(rate)) {
        if (RskCappedLine capped(run != nullptr ? &run->fx_rate_missing : nullptr, 598, 1739); capped.report())
            xpmlog(670, 3808, 3, code, 3, base);
        return 0;
    }
    *result = rate;
    return 0;
}

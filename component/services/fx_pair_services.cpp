// The exchange-rate pair of two currencies: its spot variable when a risk factor quotes it
// directly, and the FX risk factors (single values and curves) quoted between the two codes.
// Reached through SetCatalogEntryInfo's action "getFxForCurpair".
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/currency_table_records.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/fx_entry_records.h"
#include "engine/tables/variable_record.h"

namespace {

constexpr uint32_t kRoleFx = 341;
constexpr size_t kCodeLength = 3;

// A currency code as the engine's look-ups read it (three characters); empty when the text is
// not three characters long.
std::string code_of(std::string_view text) { return text.size() == kCodeLength ? std::string(text) : std::string(); }

bool same_code(const char (&stored)[3], const std::string& code) {
    for (size_t i = 0; i < kCodeLength; ++i)
        if (std::toupper(static_cast<unsigned char>(stored[i])) != std::toupper(static_cast<unsigned char>(code[i])))
            return false;
    return true;
}

}  // namespace

// ARG[0] and ARG[1] of the request are the pair's two codes, from and to (EUR and USD for the
// pair EUR->USD).
const char* rskuvq_GetFxForCurpair(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        const std::string_view given_from = svc_text(c->result, "ARG[0]");
        const std::string_view given_to = svc_text(c->result, "ARG[1]");
        for (const std::string_view given : {given_from, given_to}) {
            const std::string code = code_of(given);
            if (code.empty() || !engine_routine<EngineSlot::rskcur>()(con, code.c_str())) {
                svc_fail(c, "%1zCannot find currency code: %*s.", static_cast<int>(given.size()), given.data());
                return nullptr;
            }
        }
        const std::string from = code_of(given_from), to = code_of(given_to);
        const std::string pair = from + "->" + to;
        const RSKFXENTRY* entry = engine_routine<EngineSlot::rskfx>()(con, to.c_str(), from.c_str());
        if (!entry) {
            svc_fail(c, "%1zCannot find currency pair: %*s.", static_cast<int>(pair.size()), pair.data());
            return nullptr;
        }
        const RSKVARIABLE* spot = entry->state == RSKFX_DIRECT ? entry->slots[0] : nullptr;
        qor_list* variables = svc_new_list(c);
        qor_list* curves = variables ? svc_new_list(c) : nullptr;
        bool written = curves && slinsc(c->result, spot ? svc_name(spot->name) : std::string_view(), QOR_SL_APPEND, "FX_SPOT") == 0 &&
                       slinsl(c->result, slid(variables), QOR_SL_APPEND, "FX_VARIABLES") == 0 &&
                       slinsl(c->result, slid(curves), QOR_SL_APPEND, "FX_CURVES") == 0;
        for (const RSKVARIABLE* v = con->variables_head; written && v; v = v->next) {
            if (v->kind != RSKVKIND_FACTOR || v->role != kRoleFx) continue;
            if (!same_code(v->from_currency, from) || !same_code(v->currency, to)) continue;
            written = slinsc(v->data_type == RSKDTYPE_ARRAY ? curves : variables, svc_name(v->name), QOR_SL_APPEND, "") == 0;
        }
        if (!written) {
            svc_fail(c, "%1zCannot get info for currency pair %*s.", static_cast<int>(pair.size()), pair.data());
            return nullptr;
        }
        return c->result;
    });
}

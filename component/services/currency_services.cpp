// The currencies of the environment: the codes listed by their display mark, one currency
// described, a currency shown or hidden, and the codes shown stored with the environment.
#include <string>

#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/currency_table_records.h"
#include "engine/tables/engine_table.h"

namespace {

// The code as the engine takes it: three characters, blank-padded.
std::string code_field(const char* code) {
    std::string field = code ? std::string(code).substr(0, 3) : std::string();
    field.resize(3, ' ');
    return field;
}

}  // namespace

// displayFlag "D" (also absent or blank) lists the currencies shown, "N" those hidden, any other
// letter all of them; each item is the code, a blank and the currency's name (without the blanks
// that pad it in the table), in table order.
const char* rskuvq_GetCurrencyCodesList(RSKSVCCTX* context, const char* displayFlag, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        const char flag = displayFlag && displayFlag[0] != '\0' && displayFlag[0] != ' ' ? displayFlag[0] : 'D';
        qor_list* out = svc_new_list(c);
        const RSKRTBLOCK* tables = c->control->runtime_tables;
        if (!out || !tables) {
            svc_fail(c, "%1zCannot get complete list of currency codes.");
            return nullptr;
        }
        const RSKCURTABLE& table = tables->currency_table;
        for (int i = 0; i < table.count; ++i) {
            const RSKCURRENCY& currency = table.currencies[i];
            if ((flag == 'N' && !currency.hidden) || (flag == 'D' && currency.hidden)) continue;
            std::string item(currency.code, 3);
            item += ' ';
            item.append(currency.name, currency.name_length <= kRskCurrencyNameCapacity ? currency.name_length : 0);
            while (item.size() > 3 && item.back() == ' ') item.pop_back();   // the name's padding
            if (slinsc(out, item, QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "%1zCannot get complete list of currency codes.");
                return nullptr;
            }
        }
        return out;
    });
}

const char* rskuvq_GetCurrencyInfo(RSKSVCCTX* context, const char* currencyCode, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        const std::string requested = currencyCode ? currencyCode : "";
        const std::string code = code_field(currencyCode);
        const RSKCURRENCY* currency = engine_routine<EngineSlot::rskcur>()(c->control, code.c_str());
        if (!currency) {
            svc_fail(c, "%1zCannot find currency code: %*s.", static_cast<int>(requested.size()), requested.data());
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        if (!out || slinsc(out, "CURRENCY", QOR_SL_APPEND, "OBJTYPE") != 0 ||
            slinsc(out, requested, QOR_SL_APPEND, "NAME") != 0 ||
            slinsc(out, std::string_view(currency->code, 3), QOR_SL_APPEND, "CODE") != 0 ||
            slinsd(out, currency->index, QOR_SL_APPEND, "INDEX") != 0) {
            svc_fail(c, "%1zCannot get info for currency %*s.", static_cast<int>(requested.size()), requested.data());
            return nullptr;
        }
        return out;
    });
}

// displayFlag as the engine's display modes: 1 shows the currency, -1 hides it; 3 shows every
// currency a risk factor uses and hides the rest; another positive value shows all, another
// negative one hides all; 0 changes nothing.
const char* rskuvq_SetCurrencyDisplay(RSKSVCCTX* context, const char* currencyCode, int32_t displayFlag,
                                      uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        const std::string code = code_field(currencyCode);
        if (engine_routine<EngineSlot::rskcurm>()(c->control, code.c_str(), displayFlag) != 0) {
            const std::string requested = currencyCode ? currencyCode : "";
            svc_fail(c, "%1zCannot set display for currency %*s.", static_cast<int>(requested.size()),
                     requested.data());
        }
        return nullptr;
    });
}

// The codes shown are stored as the environment's currency list; a store that is refused (no
// environment open, no write right) is a failure.
const char* rskuvq_SetCurrencyList(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        if (catalog_routine<CatalogSlot::rsscuds>()(c->control) != 0)
            svc_fail(c, "%1zCannot persist the list of currency codes.");
        return nullptr;
    });
}

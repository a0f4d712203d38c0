// The models of the environment: their names (GetModelsList), the models grouped by the interval
// of their estimates (GetModelsByInterval), and a model object added to the environment
// (AddModel). Models whose parameters were estimated (MODPARMS, kind 4) are "the models"; model
// specifications (MODSPEC, kind 6) are the other model list.
#include <cctype>
#include <string>
#include <string_view>

#include "common/intervals/interval_spec.h"
#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/object_tables.h"

namespace {

char first_upper(const char* flag) {
    return flag ? static_cast<char>(std::toupper(static_cast<unsigned char>(flag[0]))) : '\0';
}

// The name of an interval code in the reply (the codes of the engine and of older engines).
const char* interval_name(int code) {
    switch (code) {
    case 25: return "DAY";
    case 27: case 28: return "WEEKDAY";
    case 29: case 30: return "WEEK";
    case 35: return "TENDAY";
    case 38: case 40: return "SEMIMONTH";
    case 43: case 45: return "MONTH";
    case 48: case 50: return "QUARTER";
    case 53: case 55: return "SEMIYEAR";
    case 58: case 60: return "YEAR";
    default: return "NONE";
    }
}

// The interval of a model's estimates: ESTIMATES of the specification (the entry's first item),
// in it the list INTERVAL and its item INTERVAL. WEEKDAY when there is none or it does not read.
// false when the entry itself cannot be read.
bool estimates_interval(RSKSVCCTX* c, const RSKCATOBJ* model, int* code) {
    interval_spec spec{};
    zintstr("WEEKDAY", -1, &spec);
    *code = spec.code;
    qor_list* entry = svc_new_list(c);
    if (!entry) return false;
    const std::string name = svc_object_entry(c->control, model);   // LIBREF.CATALOG.MODEL.MODPARMS
    if (name.empty() || slofile(entry, name, 'R') != 0) return false;
    qor_list* specification = nullptr;
    qor_list* estimates = nullptr;
    qor_list* interval = nullptr;
    std::string_view text;
    if (slitml(entry, 1, &specification) != 0 || !specification || slgnl(specification, "ESTIMATES", &estimates) != 0 ||
        !estimates || slgnl(estimates, "INTERVAL", &interval) != 0 || !interval ||
        slgnc(interval, "INTERVAL", &text) != 0 || text.empty())
        return true;
    interval_spec read{};
    if (zintstr(text.data(), static_cast<int>(text.size()), &read) == 0) *code = read.code;
    return true;
}

// A model's name as the interval lists show it: the characters after the first in lower case.
std::string shown_name(std::string_view name) {
    std::string out(name);
    for (size_t i = 1; i < out.size(); ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

}  // namespace

// kindFlag M (also empty or blank): the models; any other letter: the model specifications.
// Each item is the name with the description from column 20.
const char* rskuvq_GetModelsList(RSKSVCCTX* context, const char* kindFlag, uint32_t* length) {
    const char kind = first_upper(kindFlag);
    const int table = kind == '\0' || kind == ' ' || kind == 'M' ? RSKTAB_MODELS : RSKTAB_MODELSPECS;
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        const bool complete = svc_each_object(c->control, table, [&](std::string_view name, RSKCATOBJ* object) {
            const std::string text = object ? svc_name_with_description(name, object->properties) : std::string(name);
            return slinsc(out, text, QOR_SL_APPEND, "") == 0;
        });
        if (!complete) {
            svc_fail(c, "Error: in creating list.");
            return nullptr;
        }
        return out;
    });
}

// One sublist per interval name (in the order first met), holding the names of the models
// estimated at that interval.
const char* rskuvq_GetModelsByInterval(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        const bool complete = svc_each_object(c->control, RSKTAB_MODELS, [&](std::string_view name, RSKCATOBJ* object) {
            int code = 0;
            if (!object || !estimates_interval(c, object, &code)) return false;
            const char* group = interval_name(code);
            qor_list* models = nullptr;
            if (slgnl(out, group, &models) != 0 || !models) {
                models = svc_new_list(c);
                if (!models || slinsl(out, slid(models), QOR_SL_APPEND, group) != 0) return false;
            }
            return slinsc(models, shown_name(name), QOR_SL_APPEND, "") == 0;
        });
        if (!complete) {
            svc_fail(c, "Error: in creating list.");
            return nullptr;
        }
        return out;
    });
}

// kindFlag beginning with M (either case): a model (kind 4), else a model specification (kind
// 6). The object is found, or made with the name and description. A failure says so in the
// reply's message (the engine's reason is in the log).
const char* rskuvq_AddModel(RSKSVCCTX* context, const char* modelName, const char* modelDesc, const char* kindFlag,
                            uint32_t* length) {
    const std::string name = modelName ? modelName : "";
    const std::string description = modelDesc ? modelDesc : "";
    const int32_t kind = first_upper(kindFlag) == 'M' ? RSKKIND_MODPARMS : RSKKIND_MODSPEC;
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        const RSKNAMEREC name_key = svc_name_record(name), description_key = svc_name_record(description);
        RSKCATOBJ* object = nullptr;
        if (name.empty()) {
            svc_fail(c, "ERROR: No model name given.");
            return nullptr;
        }
        if (catalog_routine<CatalogSlot::rssofid>()(c->control, &object, &name_key, &description_key, kind) != 0) {
            // The engine logs why (no write right, a name it cannot take ...).
            svc_fail(c, "ERROR: Cannot add the model %*s.", static_cast<int>(name.size()), name.data());
            return nullptr;
        }
        return nullptr;
    });
}

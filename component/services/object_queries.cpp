// Name lists of environment objects chosen by what the object holds: analyses by analysis type,
// actions by method type, input data set definitions by market data set type, parameter matrices
// by their use as linear transformations. Each object is loaded (read right) to learn it; one
// that cannot be loaded fails the list rather than leaving it silently short.
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/code_registry_rows.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/market_data_sets_records.h"
#include "engine/tables/method_records.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/parameter_matrices_records.h"

namespace {

constexpr int kReadRight = 4;

template <class Record>
const Record* loaded(RSKCON* con, RSKCATOBJ* object) {
    return object ? static_cast<const Record*>(catalog_routine<CatalogSlot::rssofiq>()(con, object, kReadRight))
                  : nullptr;
}

char upper_at(std::string_view text, size_t at) {
    return at < text.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[at]))) : '\0';
}

// Analysis types whose results are distributions over simulated or historical scenarios.
bool simulation_type(uint32_t kind) { return (kind >= 6 && kind <= 9) || kind == 15; }

// The method-type letter a type argument names: INPUT, TRANS, PRICE, PROJECT, POSTVAR, POSTPRICE
// (by the first letter; P by the third and fifth); anything else names no action.
char method_letter(std::string_view type) {
    switch (upper_at(type, 0)) {
        case 'I': return 'I';
        case 'T': return 'T';
        case 'P':
            if (upper_at(type, 2) == 'I') return 'P';
            if (upper_at(type, 2) == 'O') return 'J';
            return upper_at(type, 4) == 'V' ? 'V' : 'R';
        default: return '\0';
    }
}

// The list of the grouped reply an action of that letter goes to; post-pricing and
// post-valuation actions, like those without a type, under UNKNOWN.
const char* method_group(char letter) {
    switch (letter) {
        case 'I': return "INPUT";
        case 'T': return "TRANS";
        case 'P': return "PRICE";
        case 'J': return "PROJECT";
        default: return "UNKNOWN";
    }
}

// Sublists of `out` by name, made and added in the order given.
bool add_named_lists(RSKSVCCTX* c, qor_list* out, const std::vector<std::string>& names,
                     std::map<std::string, qor_list*, std::less<>>* lists) {
    for (const std::string& name : names) {
        if (lists->count(name)) continue;
        qor_list* list = svc_new_list(c);
        if (!list || slinsl(out, slid(list), QOR_SL_APPEND, name) != 0) return false;
        (*lists)[name] = list;
    }
    return true;
}

}  // namespace

// typeCode 0: every analysis; 1: the simulation analyses; any other value: none.
const char* rskuvq_GetAnalysisList(RSKSVCCTX* context, int32_t typeCode, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        if (typeCode != 0 && typeCode != 1) return out;
        RSKCON* con = c->control;
        const bool complete = svc_each_object(con, RSKTAB_ANALYSES, [&](std::string_view name, RSKCATOBJ* object) {
            if (typeCode == 1) {
                const RSKANALYSIS* analysis = loaded<RSKANALYSIS>(con, object);
                if (!analysis) return false;
                if (!simulation_type(analysis->kind)) return true;
            }
            return slinsc(out, name, QOR_SL_APPEND, "") == 0;
        });
        if (complete) return out;
        svc_fail(c, "%1zError: cannot get complete list of analyses.");
        return nullptr;
    });
}

// With a type, the actions of that method type; without, all actions in the lists UNKNOWN,
// INPUT, TRANS, PRICE and PROJECT.
const char* rskuvq_GetGenTransformByTypes(RSKSVCCTX* context, const char* type, uint32_t* length) {
    const std::string_view wanted = type ? std::string_view(type) : std::string_view();
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        std::map<std::string, qor_list*, std::less<>> groups;
        if (wanted.empty() && !add_named_lists(c, out, {"UNKNOWN", "INPUT", "TRANS", "PRICE", "PROJECT"}, &groups)) {
            svc_fail(c, "Error in creating list");
            return nullptr;
        }
        const char letter = method_letter(wanted);
        RSKCON* con = c->control;
        const bool complete = svc_each_object(con, RSKTAB_GENTRANS, [&](std::string_view name, RSKCATOBJ* object) {
            const RSKGENTRANS* action = loaded<RSKGENTRANS>(con, object);
            if (!action) return false;
            if (wanted.empty()) return slinsc(groups[method_group(action->kind)], name, QOR_SL_APPEND, "") == 0;
            if (letter == '\0' || action->kind != letter) return true;
            return slinsc(out, name, QOR_SL_APPEND, "") == 0;
        });
        if (complete) return out;
        svc_fail(c, "%1zOne or more objects are not in the list.");
        return nullptr;
    });
}

// With a type (a market data set type's name), the input data set definitions of that type;
// without, all of them in one list per type, every type present (the first row too).
const char* rskuvq_GetInputdsByTypes(RSKSVCCTX* context, const char* type, uint32_t* length) {
    const std::string_view wanted = type ? std::string_view(type) : std::string_view();
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        RSKCON* con = c->control;
        std::map<std::string, qor_list*, std::less<>> by_type;
        if (wanted.empty()) {
            const RSKREGISTRY& registry = con->registries[RSKREG_MDSTYPES];
            const auto* rows = static_cast<const RSKCODEROW*>(registry.rows);
            std::vector<std::string> names;
            for (int i = 0; rows && i < registry.count; ++i) names.emplace_back(rows[i].description, rows[i].description_length);
            if (!add_named_lists(c, out, names, &by_type)) return nullptr;
        }
        const int wanted_code = wanted.empty() ? 0
            : engine_routine<EngineSlot::rskcdmd>()(con, wanted.data(), static_cast<int>(wanted.size()));
        const bool complete = svc_each_object(con, RSKTAB_INPUTDS, [&](std::string_view name, RSKCATOBJ* object) {
            const RSKINPUTDS* definition = loaded<RSKINPUTDS>(con, object);
            if (!definition) return false;
            if (!wanted.empty()) {
                if (static_cast<int>(definition->type) != wanted_code) return true;
                return slinsc(out, name, QOR_SL_APPEND, "") == 0;
            }
            const char* type_name = nullptr;
            const int type_length = engine_routine<EngineSlot::rskcsmd>()(con, static_cast<int>(definition->type), &type_name);
            const std::string group(type_name ? type_name : "", type_name && type_length > 0 ? static_cast<size_t>(type_length) : 0);
            if (!by_type.count(group) && !add_named_lists(c, out, {group}, &by_type)) return false;
            return slinsc(by_type[group], name, QOR_SL_APPEND, "") == 0;
        });
        if (complete) return out;
        svc_fail(c, "%1zError: cannot get complete list of input datasets.");
        return nullptr;
    });
}

// The parameter matrices; with a flag beginning with L only those that are linear
// transformations of risk factors.
const char* rskuvq_GetParameterMatrixList(RSKSVCCTX* context, const char* linearTransFlag, uint32_t* length) {
    const bool linear_only = linearTransFlag && (linearTransFlag[0] == 'L' || linearTransFlag[0] == 'l');
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        RSKCON* con = c->control;
        const bool complete = svc_each_object(con, RSKTAB_PARMATRICES, [&](std::string_view name, RSKCATOBJ* object) {
            if (linear_only) {
                const RSKPARMATRIX* matrix = loaded<RSKPARMATRIX>(con, object);
                if (!matrix) return false;
                if (!matrix->linear_transformation) return true;
            }
            return slinsc(out, name, QOR_SL_APPEND, "") == 0;
        });
        if (complete) return out;
        svc_fail(c, "%1zError: cannot get complete list of parameter matrices.");
        return nullptr;
    });
}

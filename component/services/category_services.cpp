// The risk-factor categories of the environment as a list of names: read, and defined from a
// client's list the way the RFCATEGORY statement defines them.
#include <set>
#include <string>
#include <vector>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/categories_records.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"

namespace {

constexpr size_t kCategoryNameMax = 32;   // the width of a category in a category data set

// The names of the categories the environment sees, its own first, each once, as defined.
bool add_category_names(RSKCON* con, qor_list* names) {
    if (!con->current_tables) return true;
    std::set<std::string> seen;
    for (const RSKSYMTAB* table = &con->current_tables->tables[RSKTAB_CATEGORIES]; table; table = table->parent) {
        for (const RSKSYMBOL* symbol = table->list_head; symbol; symbol = symbol->next_in_list) {
            const std::string key(symbol->name, static_cast<size_t>(symbol->name_length > 0 ? symbol->name_length : 0));
            if (!seen.insert(key).second) continue;
            const std::string_view name =
                symbol->object ? svc_name(static_cast<const RSKCATEGORY*>(symbol->object)->name) : std::string_view(key);
            if (slinsc(names, name, QOR_SL_APPEND, "") != 0) return false;
        }
    }
    return true;
}

}  // namespace

const char* rskuvq_GetRFCategoriesList(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        qor_list* names = out ? svc_new_list(c) : nullptr;
        if (!names || !add_category_names(c->control, names) ||
            slinsl(out, slid(names), QOR_SL_APPEND, "CATEGORIES") != 0) {
            svc_fail(c, "Error: cannot get complete list of risk factor categories.");
            return nullptr;
        }
        return out;
    });
}

// The request's CATEGORIES names categories to define. One that exists is kept as it is, with
// its risk factors (a client that sends back the list it read loses nothing); the others are
// defined empty. A name that cannot be a category refuses the whole request before any is
// defined.
const char* rskuvq_SetRFCategoriesList(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        qor_list* names = nullptr;
        if (slgnl(c->result, "CATEGORIES", &names) != 0 || names == nullptr) {
            svc_fail(c, "%1zThe request has no list CATEGORIES.");
            return nullptr;
        }
        std::vector<std::string> wanted;
        for (int i = 1; i <= slcnt(names); ++i) {
            std::string_view name;
            if (slitmc(names, i, &name) != 0 || name.empty() || name.size() > kCategoryNameMax ||
                name.find(' ') != std::string_view::npos) {
                svc_fail(c, "%1zItem %d of CATEGORIES is not a category name of 1 to 32 characters.", i);
                return nullptr;
            }
            wanted.emplace_back(name);
        }
        RSKCON* con = c->control;
        for (const std::string& name : wanted) {
            const RSKNAMEREC record = svc_name_record(name);
            if (engine_routine<EngineSlot::rskcat>()(con, &record) != nullptr) continue;
            RSKCATEGORY* category = nullptr;
            if (engine_routine<EngineSlot::rskcatd>()(con, &record, &category) != 0) {
                svc_fail(c, "%1zCannot store the risk factor category %*s.", static_cast<int>(name.size()),
                         name.data());
                return nullptr;
            }
        }
        qor_list* out = svc_new_list(c);
        if (out) slclear(c->result);
        return out;
    });
}

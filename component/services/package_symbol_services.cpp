// AddPackageSymbol: records a package name in the environment's symbol table, as a catalog
// object of the kind its type names (found when it is there, made otherwise).
#include <cctype>
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"

const char* rskuvq_AddPackageSymbol(RSKSVCCTX* context, const char* name, const char* type, const char* description,
                                    uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        std::string symbol = name ? name : "";
        std::string upper_type = type ? type : "";
        for (char& ch : upper_type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        int32_t kind = RSKKIND_PACKAGE;
        // RISK31 packages have names of 8 characters, cut or padded.
        if (upper_type == "RISK31") {
            kind = RSKKIND_PACKAGE2;
            symbol.resize(8, ' ');
        } else if (upper_type == "FUNDCL") {
            kind = RSKKIND_FUNDCLASS;
        }
        const std::string text = description ? description : "";
        const RSKNAMEREC key = svc_name_record(symbol);
        const RSKNAMEREC label = svc_name_record(text);
        RSKCATOBJ* object = nullptr;
        const std::string shown = name ? name : "";
        if (symbol.empty() ||
            catalog_routine<CatalogSlot::rssofid>()(c->control, &object, &key, &label, kind) != 0 || !object)
            svc_fail(c, "%1zCannot add package %*s to symbol table.", static_cast<int>(shown.size()), shown.data());
        return nullptr;
    });
}

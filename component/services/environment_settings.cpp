// SetEnvInfo: changes the description, the output path, the parents and the rights of the
// environment in use. The engine rebuilds the environment from its catalogs with them and stores
// them in its INHERIT entry; what the request leaves out stays as it is, and a request that fails
// changes nothing.
#include <string>

#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"

namespace {

// The items of the rights a client may send (those GetEnvInfo answers).
constexpr const char* kRightItems[] = {"READ_SELF",  "WRITE_SELF",  "EXEC_SELF",  "READ_GROUP", "WRITE_GROUP",
                                       "EXEC_GROUP", "READ_ALL",   "WRITE_ALL",   "EXEC_ALL"};

// The engine counts a right item that is left out as granted; a request that names none of
// them therefore leaves the rights alone rather than opening the environment to everyone.
bool names_rights(const qor_list* request) {
    for (const char* item : kRightItems)
        if (slsrchn(request, item) != 0) return true;
    return false;
}

bool has_item(const qor_list* request, const char* name) { return slsrchn(request, name) != 0; }

}  // namespace

const char* rskuvq_SetEnvInfo(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        RSKENV* environment = con->current_environment;
        if (!environment) {
            svc_fail(c, "%1zFail to set the current environment");
            return nullptr;
        }
        const bool has_description = has_item(c->result, "DESC");
        const bool has_outpath = has_item(c->result, "OUTPATH");
        // A document that holds items but none of these was not read as this request (a root
        // without its namespace attribute, say, arrives as one unnamed sublist): refused, so
        // that the caller never takes "nothing done" for success.
        if (slcnt(c->result) > 0 && !has_description && !has_outpath && !has_item(c->result, "INHERIT") &&
            !names_rights(c->result)) {
            svc_fail(c, "%1zFail to set the current environment: the request names none of DESC, OUTPATH, INHERIT "
                        "or the rights items.");
            return nullptr;
        }
        const std::string description(svc_text(c->result, "DESC"));
        const std::string outpath(svc_text(c->result, "OUTPATH"));
        qor_list* inherit = nullptr;
        slgnl(c->result, "INHERIT", &inherit);
        // All or nothing: the rights as they were come back when any later change is refused
        // (the new rights may, for one, take away the write right that storing them needs).
        const RSKRIGHTS before = environment->rights;
        if (names_rights(c->result) &&
            catalog_routine<CatalogSlot::rsssecs>()(con, &environment->rights, environment, "INHERIT", 7, 11, 2,
                                                    slid(c->result)) != 0) {
            svc_fail(c, "%1zFail to set the current environment");
            return nullptr;
        }
        if (catalog_routine<CatalogSlot::rssenve>()(
                con, has_description ? description.data() : nullptr, static_cast<int>(description.size()),
                has_outpath ? outpath.c_str() : nullptr, static_cast<int>(outpath.size()), inherit) != 0) {
            if (con->current_environment) con->current_environment->rights = before;
            svc_fail(c, "%1zFail to set the current environment");
        }
        return nullptr;
    });
}

// Showing a stored model's specification and result tables.
#include "modeleditor/stored_results.h"

#include "host/catalog.h"
#include "host/lists.h"
#include "host/print.h"
#include "modeleditor/editor_commands.h"
#include "modeleditor/editor_fit.h"
#include "modeleditor/specification_list.h"

namespace {

// The whole list of the first of `types` the model has, read into `list`. false when none can be read.
bool read_first(std::string_view libref, std::string_view catalog, std::string_view name,
                std::initializer_list<const char*> types, qor_list* list) {
    qor_catalog* open = nullptr;
    // An unopenable catalog reads as nothing found.
    if (xlopen(libref, catalog, QOR_CO_INPUT, &open) != 0) return false;
    bool found = false;
    for (const char* type : types) {
        // Types are tried in order and the first that reads stops the loop; a failed read_spec
        // leaves `list` as it was, so a later type starts clean.
        if (read_spec(open, name, type, list, nullptr) == 0) {
            found = true;
            break;
        }
    }
    xlclose(open, 0);
    return found;
}

}  // namespace

int mdledrs(model_control* control, std::string_view libref, std::string_view catalog, std::string_view name) {
    qor_list* whole = nullptr;
    // The list is freed by this id at the end, on every path.
    const qor_list_id id = slnewl(&whole, nullptr, 84);
    if (id == 0) return -4;
    int rc = 0;
    qor_list* first = nullptr;
    // Besides a read, the whole list needs a first sublist, which holds the specification.
    if (!read_first(libref, catalog, name, {"MODSPEC", "MODPARMS"}, whole) || slitml(whole, 1, &first) != 0 ||
        first == nullptr) {
        // The message goes into `control` only when one is given; 421/3111 is always logged.
        if (control != nullptr) xpmstr(control->message, sizeof control->message, 421, 3111);
        xpmlog(421, 3111);
        rc = -3;
    } else if (slput(first, "Specification of the model", 0) != 0) {
        rc = -4;
    }
    slfree(id, 0);
    return rc;
}

int mdleddc(model_control* control, std::string_view libref, std::string_view catalog, std::string_view name,
            std::string_view command, std::string_view argument) {
    (void)argument;   // the display command's argument: the tables need none
    // mdlecmd gives -1 for a word that is not the editor's.
    const int code = mdlecmd(command, nullptr);
    if (code == -1) return -5;
    qor_list* whole = nullptr;
    const qor_list_id id = slnewl(&whole, nullptr, 84);
    if (id == 0) return -4;
    int rc = 0;
    // An entry that reads but holds no items counts as nothing stored.
    if (!read_first(libref, catalog, name, {"MODOUT", "MODPARMS"}, whole) || slcnt(whole) == 0) {
        if (control != nullptr) xpmstr(control->message, sizeof control->message, 421, 3113);
        xpmlog(421, 3113);
        rc = -3;
    } else if (code >= kCmdParmEst && code <= kCmdEstimate) {
        if (!editor_print_table(whole, code - kCmdParmEst + 1)) rc = -4;
    } else {
        qor_list* first = nullptr;
        // Any other editor word prints the first sublist to the log under this title.
        if (slitml(whole, 1, &first) != 0 || first == nullptr || slput(first, "Results of the model", 0) != 0) rc = -4;
    }
    slfree(id, 0);
    return rc;
}

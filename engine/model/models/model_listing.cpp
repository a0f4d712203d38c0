// Listing of models and model specifications: a count line, then per entry its name and
// description and the model solver's print of its catalog entry.
#include "engine/model/models/models.h"
#include "engine/tables/object_tables.h"
#include "host/print.h"

namespace {

// The solver's print of "library.environment.model.MODSPEC" or "...MODPARMS". The solver module
// has no print service in this build, so the entry is named and said to be not shown.
void print_solver_entry(const RSKCATOBJ* header, bool specs) {
    // The entries live in the catalog of the environment that holds the header: "LIBREF.NAME".
    const RSKENV* environment = header->environment;
    const int symbol_length = environment != nullptr ? environment->symbol_length : 0;
    const RSKNAMEREC& member = header->member_name.name.length > 0 ? header->member_name.name : header->name.name;
    xpsout("%3zThe model solver cannot show the catalog entry %*s.%*s.%s.", symbol_length,
           environment != nullptr ? environment->symbol : "", static_cast<int>(member.length), member.text,
           specs ? "MODSPEC" : "MODPARMS");
}

}  // namespace

int rskmodp(RSKCON* con, uint32_t kind) {
    if (con == nullptr || con->current_tables == nullptr) return 0;
    const bool specs = kind == kRskModelSpecKind;
    const RSKSYMTAB& table = con->current_tables->tables[specs ? RSKTAB_MODELSPECS : RSKTAB_MODELS];
    if (table.count == 0) {
        xpmout(598, specs ? 2276 : 2275);
        return 0;
    }
    xpmout(598, specs ? 2278 : 2277, static_cast<int>(table.count));
    // The table holds the catalog header of each entry the environment indexed or defined.
    for (const RSKSYMBOL* symbol = table.list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        const auto* header = static_cast<const RSKCATOBJ*>(symbol->object);
        if (header == nullptr) continue;
        xpmout(598, 2279, static_cast<int>(header->name.name.length), header->name.name.text,
               static_cast<int>(header->properties.description_length), header->properties.description);
        print_solver_entry(header, specs);
    }
    xpoflsh(0);
    return 0;
}

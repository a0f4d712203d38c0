// The input data of a run that combines earlier parts: it opens no instrument file, yet its
// pricing actions are resolved as in the parts, which read every instrument and market value,
// and its market states convert at the rates the parts' book converts at.
#include <cstring>

#include "engine/compiler/dependencies.h"
#include "engine/files/instrument_file.h"
#include "engine/model/control/startup.h"
#include "engine/model/positions/instrument_files.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/project_run.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

void flag_part_inputs(RSKCON* con) {
    if (con == nullptr) return;
    // The flags the run adds are remembered so that the next run starts without them.
    auto supplied = [](RSKVARIABLE* v) {
        v->run.flags_added |= RSKDEP_DATA & ~v->dependencies.flags;
        v->dependencies.flags |= RSKDEP_DATA;
    };
    // What the parts' instrument files supplied: the variables of the instrument types.
    if (con->memory_block != nullptr)
        for (RSKINSTTYPE* type = con->memory_block->types_head; type != nullptr; type = type->next)
            for (RSKVARLINK* link = type->resolved_head; link != nullptr; link = link->next)
                if (link->variable != nullptr) supplied(link->variable);
    // What the market states supply: the risk factors.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if (v->kind == RSKVKIND_FACTOR) supplied(v);
}

int flag_part_book(RSKCON* con, const RSKRUNPARMS* parms, const RSKNAMEREC* project) {
    // Each part laid its states and cells out over the exchange rates of its book's currencies
    // (the file's, whatever share of it the part priced): the combining run reads the book's
    // information alone, and its states and cells take the same rates.
    for (int32_t i = 0; i < parms->entry_count; ++i) {
        const RSKPORTENTRY& entry = parms->entries[i];
        if (entry.kind != RSKPORT_READ_AGGREGATION || entry.name.name.length == 0) continue;
        RSKCATOBJ* definition = rsktdf(con, &entry.name.name);
        if (definition == nullptr) continue;
        RSKTRANFILE book{};
        int rc = rsktrao(con, &book, definition, 'I');
        if (rc == 0) rc = rsktrir(con, &book, RSKTRIR_FLAGGED_LISTS);
        if (rc == 0) rc = rsktrix_book(con, &book);
        if (book.open != 0) rsktrac(con, &book);
        if (con->run_block != nullptr) con->run_block->transaction_file = nullptr;
        if (rc == 0) continue;
        xpslog("%1zThe run of project %*s cannot read the information of the book %*s its aggregation parts priced: "
               "its market states for the risk factor importance (SIMRFIM) would miss the exchange rates the "
               "parts converted at. Nothing was combined.",
               static_cast<int>(project->length), project->text, static_cast<int>(entry.name.name.length),
               entry.name.name.text);
        return 1;
    }
    return 0;
}

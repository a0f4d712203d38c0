// The input data of a run that combines earlier parts: it opens no instrument file, yet its
// pricing actions are resolved as in the parts, which read every instrument and market value.
#include "engine/compiler/dependencies.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/project_run.h"
#include "engine/tables/variable_record.h"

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

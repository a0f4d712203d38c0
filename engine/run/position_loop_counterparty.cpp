// The counterparty steps around the position loop: the counterparty methods of an instrument
// file and each position's counterparty. The container runs themselves belong to the counterparty
// area; while it is not part of the build, a run that asks for them ends with "not yet available"
// instead of pricing without them. The mitigation steps are in engine/counterparty/mitigation_run_loop.cpp.
#include <cstring>

#include "engine/model/options/engine_options.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/position_loop.h"
#include "engine/run/project_run.h"
#include "engine/run/run_dependencies.h"
#include "engine/tables/counterparty_records.h"
#include "engine/counterparty/identifier_form.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

constexpr int32_t kContainerActive = 55;

// The entry's name as a terminated string.
void entry_name(const RSKPORTENTRY* entry, char* out, size_t size) {
    size_t n = entry->name.name.text != nullptr ? entry->name.name.length : 0;
    if (n >= size) n = size - 1;
    if (n > 0) std::memcpy(out, entry->name.name.text, n);
    out[n] = 0;
}

}  // namespace

int start_cpty_stuff(RSKCON* con, RSKPORTENTRY* entry) {
    RSKLOOPRUN& loop = con->run_block->loop;
    loop.counterparty_on = 0;
    RSKCPTYCON* container = con->cpty_container;
    if (container == nullptr || con->cpty_container_state != kContainerActive || container->type_count <= 0) return 0;
    if (!RSKRUN_HAS(rskruncpty) || !RSKRUN_HAS(cpty_zero_vars) || !RSKRUN_HAS(read_cpty)) return 1;
    loop.counterparty_on = 1;
    char name[kRskObjectNameCapacity + 1];
    entry_name(entry, name, sizeof name);
    int rc = 0;
    if (rskruncpty(con, name) != 0) {
        xpmlog(598, 7705);
        rc = 1;
    }
    cpty_zero_vars(container);
    return rc;
}

int read_class_cpty(RSKCON* con, RSKINSTTYPE* type) {
    RSKCPTYCON* container = con->cpty_container;
    if (container == nullptr) return 0;
    container->current = nullptr;
    // A position without a known counterparty must not see the previous position's values.
    cpty_zero_vars(container);
    const RSKVARIABLE* v = type != nullptr ? type->system_slots[RSKTSLOT_COUNTERPARTY_ID] : nullptr;
    if (v == nullptr || v->value == nullptr) return 0;
    // The reader wrote it in the form of every comparison, of at most 32 characters (a longer
    // one refused the position); an empty identifier names no counterparty.
    char id[kRskCounterpartyIdLimit + 1];
    if (rsk_identifier_form(static_cast<const char*>(v->value), v->length, id, kRskCounterpartyIdLimit) == 0) return 0;
    container->current = read_cpty(container, id);
    return 0;
}

void cleanup_cpty_stuff(RSKCON* con) {
    RSKLOOPRUN& loop = con->run_block->loop;
    if (loop.counterparty_on && con->cpty_container != nullptr) con->cpty_container->current = nullptr;
    loop.counterparty_on = 0;
}

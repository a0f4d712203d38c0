// Pricing a position against its counterparty: the value vector that the counterparty variables
// are bound to holds the counterparty's row of the state being priced, and a state whose row
// differs from the base case's is priced even when no risk factor of the position moved.
#include <cstring>

#include "engine/counterparty/counterparty_run.h"

bool cpty_rows_in_pricing(const RSKCON* con) {
    const RSKCPTYCON* c = con != nullptr ? con->cpty_container : nullptr;
    return c != nullptr && con->cpty_container_state == RSKCON_CONTAINER_LOADED && c->current != nullptr &&
           c->value_vector != nullptr && c->value_buffer != nullptr && c->statelength > 0;
}

bool cpty_row_changed(const RSKCON* con, int32_t state) {
    if (!cpty_rows_in_pricing(con)) return false;
    const RSKCPTYCON* c = con->cpty_container;
    const void* row = cpty_state_row(c, state);
    const void* base = cpty_state_row(c, 0);
    return row != nullptr && base != nullptr && std::memcmp(row, base, static_cast<size_t>(c->statelength)) != 0;
}

void cpty_use_state_row(RSKCON* con, int32_t state) {
    if (!cpty_rows_in_pricing(con)) return;
    RSKCPTYCON* c = con->cpty_container;
    if (const void* row = cpty_state_row(c, state)) std::memcpy(c->value_vector, row, static_cast<size_t>(c->statelength));
}

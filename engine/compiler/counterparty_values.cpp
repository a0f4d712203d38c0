// The counterparty output variables as members of one record, the container's value vector: see
// counterparty_values.h. The record is declared like the pricing results row, and every instance
// of the program is bound to the value vector once it is generated; the vector does not move
// while the program lives (its variables' cells are in it).
#include "engine/compiler/counterparty_values.h"

#include <cstdint>
#include <cstring>

#include "engine/tables/control_structure.h"
#include "engine/tables/counterparty_records.h"

namespace {

constexpr char kCptyVector[] = "CPTYPDV";
constexpr int kCptyVectorLength = sizeof kCptyVector - 1;

}  // namespace

void rsk_cpty_values_reset(RSKCMPCON* handle) {
    handle->cpty_vector = -1;
    handle->cpty_base_slot = -1;
    handle->cpty_values = nullptr;
}

cmp_symbol* rsk_cpty_value_member(RSKCON* con, cmp_session* program, const char* name, int length, const void* data) {
    RSKCMPCON* h = con->compile_handle;
    const RSKCPTYCON* c = con->cpty_container;
    if (h == nullptr || c == nullptr || c->value_vector == nullptr || c->statelength < 8 || data == nullptr) return nullptr;
    const auto* vector = static_cast<const uint8_t*>(c->value_vector);
    const auto* at = static_cast<const uint8_t*>(data);
    if (at < vector || at + 8 > vector + c->statelength) return nullptr;
    const auto offset = static_cast<int>(at - vector);
    if (offset % 8 != 0) return nullptr;
    // One record for the program's life: a value vector made again after the first member was
    // declared would leave the earlier members on the old one.
    if (h->cpty_vector >= 0 && h->cpty_values != c->value_vector) return nullptr;
    if (h->cpty_vector < 0) {
        const int handle = cmppdvd(program, kCptyVector, kCptyVectorLength, c->statelength, c->statelength / 8);
        if (handle < 0) return nullptr;
        h->cpty_vector = handle;
        h->cpty_values = c->value_vector;
    }
    return cmppdve(program, h->cpty_vector, name, length, CMP_MEMBER_NUMBER, offset);
}

int rsk_cpty_values_bind(RSKCMPCON* h) {
    if (h->cpty_vector < 0) return 0;
    h->cpty_base_slot = cmpbasei(h->compilation.program, kCptyVector, kCptyVectorLength);
    if (h->cpty_base_slot < 0) return 1;
    for (int e = 0; e < h->execution_blocks; ++e)
        if (cmp_instance* instance = cmpinsb(h->compilation.program, e))
            cmpbasev(instance)[h->cpty_base_slot] = h->cpty_values;
    return 0;
}

// Ordering of the actions: numbers them depth-first so that every action comes after the writers of
// its inputs, records in a bit matrix which action needs which, closes that relation (spreading the
// needed-for-price mark along it) and rejects loops. Also the matrix listing and rskrsvs.
#include <cstring>

#include "engine/compiler/dependencies.h"
#include "engine/tables/use_entries.h"
#include "host/print.h"

namespace {

// Shared state of one ordering pass. `by_index` maps an action's index back to the action, and
// `rc` keeps the 99 set on a bad action type; nothing resets `rc` during the pass.
struct Ordering {
    RSKCON* con;
    RSKRUNCOMPILE* run;
    RSKDEPMATRIX* matrix;
    RSKACTION** by_index;
    int rc;
};

// Each action has one row of `row_bytes` bytes, and column j sits in byte j/8 under mask
// RSKRSV_BITS[j%8]. For example, with 10 actions `row_bytes` is 2, so row 3 starts at byte 6.
uint8_t* row(RSKDEPMATRIX* m, int32_t i) { return m->bits + static_cast<size_t>(i) * static_cast<size_t>(m->row_bytes); }

// True when the action with index i needs (reads a result of) the action with index j.
bool needs(RSKDEPMATRIX* m, int32_t i, int32_t j) { return (row(m, i)[j / 8] & RSKRSV_BITS[j % 8]) != 0; }

// Elements are reached only for arrays, since `array_element_count` gives 0 for any other
// variable.
void mark_variable_used(RSKVARIABLE* v) {
    v->dependencies.flags |= RSKDEP_USED_PRICE;
    for (int32_t i = 0, n = array_element_count(v); i < n; ++i)
        if (v->elements[i] != nullptr) v->elements[i]->dependencies.flags |= RSKDEP_USED_PRICE;
}

// The action matters for prices: so do its data inputs.
void mark_usedprice(RSKACTION* action) {
    // Only this action and its data inputs are marked here; the actions it needs get the mark
    // through `rsksdep`, `close_matrix` and `spread_needed`.
    action->needed_for_price = 1;
    if (action->kind == RSKACTION_METHOD_CALL) {
        for (RSKUSEENTRY* use = action_uses(action); use != nullptr; use = use->next)
            if (is_data_input(use) != 0) mark_variable_used(use->variable);
    } else if (action->kind == RSKACTION_LINEAR_TRANS && action->target != nullptr) {
        const auto* lt = static_cast<const RSKLINTRANS*>(action->target);
        for (int32_t i = 0; i < lt->input_count; ++i)
            if (lt->inputs[i] != nullptr) mark_variable_used(lt->inputs[i]);
    }
}

// Seeds `needed_for_price` in the first pass of `rskrsvl`: true if any output, or any element of
// an output array, already carries RSKDEP_USED_PRICE.
bool writes_used_price(const RSKACTION* action) {
    for (RSKACTLINK* out = action->outputs_first; out != nullptr; out = out->next) {
        if ((out->variable->dependencies.flags & RSKDEP_USED_PRICE) != 0) return true;
        for (int32_t i = 0, n = array_element_count(out->variable); i < n; ++i) {
            RSKVARIABLE* e = out->variable->elements[i];
            if (e != nullptr && (e->dependencies.flags & RSKDEP_USED_PRICE) != 0) return true;
        }
    }
    return false;
}

// Reader needs writer.
void rsksdep(RSKDEPMATRIX* m, RSKACTION* reader, RSKACTION* writer) {
    // A bit already set returns at once, so the price mark and the two flags are applied once per
    // reader–writer pair. The mark passes from reader to writer only at the moment the bit is
    // first set.
    uint8_t& byte = row(m, reader->index)[writer->index / 8];
    uint8_t bit = RSKRSV_BITS[writer->index % 8];
    if ((byte & bit) != 0) return;
    if (reader->needed_for_price != 0) mark_usedprice(writer);
    byte |= bit;
    reader->dependency_flags |= RSKACTF_NEEDS_OTHER;
    writer->dependency_flags |= RSKACTF_NEEDED_BY_OTHER;
}

// Compares pointers only, so an element of an array input is not matched here.
bool linear_reads(const RSKACTION* reader, const RSKVARIABLE* v) {
    const auto* lt = static_cast<const RSKLINTRANS*>(reader->target);
    for (int32_t i = 0; lt != nullptr && i < lt->input_count; ++i)
        if (lt->inputs[i] == v) return true;
    return false;
}

bool is_element_of(const RSKVARIABLE* v, const RSKVARIABLE* array) {
    for (int32_t i = 0, n = array_element_count(array); i < n; ++i)
        if (array->elements[i] == v) return true;
    return false;
}

// Whether the reader really reads the variable that the writer's use entry (or, without one, any
// entry) writes.
int rskrsvi(Ordering& o, const RSKACTION* reader, const RSKUSEENTRY* written, const RSKVARIABLE* v) {
    // A linear transformation reader ignores `written` and only checks whether v is among its
    // inputs.
    if (reader->kind == RSKACTION_LINEAR_TRANS) return linear_reads(reader, v) ? 1 : 0;
    if (reader->kind != RSKACTION_METHOD_CALL) {
        // Delta-gamma readers answer 0 without error; any other kind sets `o.rc` to 99.
        if (reader->kind != RSKACTION_DELTA_GAMMA) {
            xebug("rskrsvi: bad action type.");
            o.rc = 99;
        }
        return 0;
    }
    for (RSKUSEENTRY* use = action_uses(reader); use != nullptr; use = use->next) {
        if (is_data_input(use) == 0) continue;
        if (use->variable == v) {
            // With a writer use entry, the reader's entry must also match its kind and code.
            // Linear writers and array elements pass null here, so any data-input entry for v
            // counts.
            if (written == nullptr || (use->kind == written->kind && use->code == written->code)) return 1;
        } else if (is_array(v) == 0 && is_open_array(use->variable) != 0 && is_element_of(v, use->variable)) {
            return 1;
        }
    }
    return 0;
}

// Declared ahead because `resolve_writers` and `resolve_action` call each other.
void resolve_action(Ordering& o, RSKACTION* action);

// Resolves every writer of v, and of each element when v is an array (opaque or not), before the
// calling action receives its order number.
void resolve_writers(Ordering& o, RSKVARIABLE* v) {
    for (RSKWRITERLINK* w = v->dependencies.writers_first; w != nullptr; w = w->next) resolve_action(o, w->action);
    if (is_array(v) == 0) return;
    for (int32_t i = 0, n = array_element_count(v); i < n; ++i)
        if (v->elements[i] != nullptr)
            for (RSKWRITERLINK* w = v->elements[i]->dependencies.writers_first; w != nullptr; w = w->next)
                resolve_action(o, w->action);
}

// Sets "reader needs writer" for each reader of v, except the writer itself and pairs that
// `actions_of_other_types` separates. Open arrays recurse into their elements with no use entry.
void link_readers(Ordering& o, RSKACTION* writer, const RSKUSEENTRY* written, RSKVARIABLE* v) {
    for (RSKREADERLINK* r = v->dependencies.readers_first; r != nullptr; r = r->next)
        if (r->action != writer && !actions_of_other_types(r->action, writer) && rskrsvi(o, r->action, written, v) != 0)
            rsksdep(o.matrix, r->action, writer);
    if (is_open_array(v) == 0) return;
    for (int32_t i = 0, n = array_element_count(v); i < n; ++i)
        if (v->elements[i] != nullptr) link_readers(o, writer, nullptr, v->elements[i]);
}

void resolve_action(Ordering& o, RSKACTION* action) {
    // `visited` is set before any recursion, so a loop between actions ends here instead of
    // recursing forever. The loop still shows up later as a self-bit after the closure.
    if (action->visited != 0) return;
    action->visited = 1;
    if (action->kind == RSKACTION_METHOD_CALL) {
        for (RSKUSEENTRY* use = action_uses(action); use != nullptr; use = use->next) {
            if (is_data_input(use) != 0) resolve_writers(o, use->variable);
            if (use->output != 0 && use->variable != nullptr) link_readers(o, action, use, use->variable);
        }
    } else if (action->kind == RSKACTION_LINEAR_TRANS) {
        const auto* lt = static_cast<const RSKLINTRANS*>(action->target);
        for (int32_t i = 0; lt != nullptr && i < lt->input_count; ++i)
            if (lt->inputs[i] != nullptr) resolve_writers(o, lt->inputs[i]);
        for (int32_t i = 0; lt != nullptr && i < lt->output_count; ++i)
            if (lt->outputs[i] != nullptr) link_readers(o, action, nullptr, lt->outputs[i]);
    } else if (action->kind != RSKACTION_DELTA_GAMMA) {
        xebug("rskrsv: resolve_action: bad action type.");
        o.rc = 99;
    }
    // Post-order numbering: an action is numbered after the writers of its inputs. The `order ==
    // 0` test keeps the numbers that input-free actions got in the first pass of `rskrsvl`.
    if (action->order == 0) action->order = static_cast<uint16_t>(++o.matrix->numbered);
}

// Warshall's closure with the intermediate action taken in order: when j needs i and i needs k,
// j needs k. A row is OR-ed in a byte at a time; each new bit goes through the side effects of
// rsksdep (needed for price spreads from reader to writer, the two flags).
void close_matrix(Ordering& o) {
    RSKDEPMATRIX* m = o.matrix;
    for (int32_t order = 0; order < m->numbered; ++order) {
        RSKACTION* mid = m->by_order[order];
        // An action that no other action needs has an empty column, so it cannot add anything as
        // an intermediate.
        if ((mid->dependency_flags & RSKACTF_NEEDED_BY_OTHER) == 0) continue;
        const int32_t c = mid->index;
        const uint8_t* mid_row = row(m, c);
        for (int32_t j = 0; j < m->count; ++j) {
            if (j == c || !needs(m, j, c)) continue;
            uint8_t* j_row = row(m, j);
            RSKACTION* reader = o.by_index[j];
            for (int32_t b = 0; b < m->row_bytes; ++b) {
                // Only bits that are new to row j go on. Indexes below n are the only ones
                // `rsksdep` sets, so b*8+t below always names a real action.
                uint8_t fresh = static_cast<uint8_t>(mid_row[b] & ~j_row[b]);
                if (fresh == 0) continue;
                j_row[b] |= fresh;
                reader->dependency_flags |= RSKACTF_NEEDS_OTHER;
                for (int t = 0; t < 8; ++t) {
                    if ((fresh & RSKRSV_BITS[t]) == 0) continue;
                    RSKACTION* writer = o.by_index[b * 8 + t];
                    // The same side effects as `rsksdep`, applied per new bit; the reader's flag
                    // is set once per byte.
                    if (reader->needed_for_price != 0) mark_usedprice(writer);
                    writer->dependency_flags |= RSKACTF_NEEDED_BY_OTHER;
                }
            }
        }
    }
}

// An action needed for price makes every action it needs needed for price. The closure spreads
// the mark only along the bits it adds; an action that became needed after its own bits were
// set would otherwise leave the actions it needs unmarked. The matrix is closed: one pass does.
void spread_needed(Ordering& o) {
    RSKDEPMATRIX* m = o.matrix;
    for (int32_t i = 0; i < m->count; ++i) {
        if (o.by_index[i]->needed_for_price == 0) continue;
        const uint8_t* r = row(m, i);
        for (int32_t k = 0; k < m->count; ++k)
            if ((r[k / 8] & RSKRSV_BITS[k % 8]) != 0 && o.by_index[k]->needed_for_price == 0) mark_usedprice(o.by_index[k]);
    }
}

// DEBUG lists the actions in their order, once per run the user asked for.
bool lists_actions(const RSKCON* con) {
    // True only when the ON bit is set and the LISTED bit is clear.
    return (con->debug_categories & (RSKDEBUG_ON | RSKDEBUG_LISTED)) == RSKDEBUG_ON;
}

void print_order(RSKCON* con, RSKDEPMATRIX* m) {
    xpmout(598, 2217);
    // With no numbered actions, only the None line is printed.
    if (m->numbered == 0) xpsout(" ***None*** ");
    for (int32_t k = 0; k < m->numbered; ++k) {
        xps(" %2i. ", k + 1);
        print_dependency_action(con, m->by_order[k], 0);
    }
}

}  // namespace

int rskrsvl(RSKCON* con) {
    RSKRUNCOMPILE* run = dependency_run(con);
    if (run == nullptr) return 0;
    RSKDEPMATRIX* m = &run->matrix;
    // Zeroes the whole matrix record, so the count starts at 0 and earlier `bits` and `by_order`
    // pointers are dropped.
    std::memset(m, 0, sizeof *m);
    run->action_count = 0;
    // The state lists are sized by the numbering: a new numbering makes new ones at the next state.
    run->states = run->states_normal = run->states_alternate = nullptr;

    // First pass: indexes; input-free actions are numbered at once, in list order.
    int32_t n = 0;
    for (RSKACTION* a = run->actions_first; a != nullptr; a = a->next) {
        a->index = n++;
        a->order = 0;
        a->dependency_flags = 0;
        // Input-free actions, marked by `add_gentrans`, are numbered first in list order. For
        // example, with A input-free, B and C, A gets order 1 before any depth-first number. They
        // also keep their `visited` value.
        if (a->resolution_state == RSKRES_INPUT_FREE) {
            a->order = static_cast<uint16_t>(++m->numbered);
        } else {
            a->visited = 0;
            a->resolution_state = 0;
        }
        a->needed_for_price = 0;
        // An action whose output is already marked used for price starts as needed for price.
        if (writes_used_price(a)) mark_usedprice(a);
    }
    run->action_count = n;
    m->count = n;
    // Rounds up to whole bytes. For example, 10 actions give 2 bytes per row and a 20-byte matrix.
    m->row_bytes = (n + 7) / 8;
    // With no actions, nothing is allocated and `bits` stays null, so `print_dependencies` prints
    // nothing.
    if (n == 0) {
        if (lists_actions(con)) print_order(con, m);
        return 0;
    }
    size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(m->row_bytes);
    // `dependency_alloc` returns zeroed memory, so the matrix starts with no dependencies; on
    // failure it has already reported the error.
    m->bits = static_cast<uint8_t*>(dependency_alloc(con, bytes, "dependency resolution matrix"));
    if (m->bits == nullptr) return 1;
    auto** by_index = static_cast<RSKACTION**>(dependency_alloc(con, sizeof(RSKACTION*) * n, "action index"));
    if (by_index == nullptr) return 1;
    for (RSKACTION* a = run->actions_first; a != nullptr; a = a->next) by_index[a->index] = a;

    Ordering o{con, run, m, by_index, 0};
    // Every action is resolved in list order, and `visited` keeps each from being resolved twice.
    // An action with no readers or writers still receives an order number.
    for (RSKACTION* a = run->actions_first; a != nullptr; a = a->next) resolve_action(o, a);
    // A bad action type stops the pass before the order list and the closure are built.
    if (o.rc != 0) return o.rc;

    m->by_order = static_cast<RSKACTION**>(dependency_alloc(con, sizeof(RSKACTION*) * n, "ordered transformation list"));
    if (m->by_order == nullptr) return 1;
    // Slot k holds the action with order k+1; the range guard keeps any out-of-range order from
    // being stored.
    for (RSKACTION* a = run->actions_first; a != nullptr; a = a->next)
        if (a->order > 0 && a->order <= m->numbered) m->by_order[a->order - 1] = a;

    // The closure must come before `spread_needed`, which relies on each row already being
    // complete.
    close_matrix(o);
    spread_needed(o);

    for (int32_t k = 0; k < m->numbered; ++k) {
        RSKACTION* a = m->by_order[k];
        // After the closure, any action in a loop needs itself. The first one in order is reported
        // and 1 is returned.
        if (needs(m, a->index, a->index)) {
            xpmlog(598, 2228);
            print_dependency_action(con, a, 1);
            return 1;
        }
    }
    if (lists_actions(con)) print_order(con, m);
    return 0;
}

void print_dependencies(RSKCON* con) {
    RSKRUNCOMPILE* run = dependency_run(con);
    if (run == nullptr || run->matrix.bits == nullptr) return;
    RSKDEPMATRIX* m = &run->matrix;
    xpmout(598, 2201, static_cast<int>(m->numbered));
    for (int32_t k = 0; k < m->numbered; ++k) {
        RSKACTION* a = m->by_order[k];
        xps(" %2i. ", k + 1);
        print_dependency_action(con, a, 0);
        char list[1024];
        int length = 0;
        // Stops appending once fewer than 16 bytes are left, so each number written still fits.
        // Entries are order positions (1-based), not indexes.
        for (int32_t j = 0; j < m->numbered && length < static_cast<int>(sizeof list) - 16; ++j)
            if (needs(m, a->index, m->by_order[j]->index))
                length += xpsstr(list + length, static_cast<int>(sizeof list) - length, " %i", j + 1);
        if (length == 0) length = xpsstr(list, sizeof list, " (none)");
        xpmout(598, 2209, length, list);
    }
}

namespace {

void resolve_action2(RSKCON* con, RSKACTION* action, int* rc);

// Follows only the first writer of v and of each element. Writers already needed for price are
// skipped, which also ends recursion around a loop.
void mark_first_writer(RSKCON* con, RSKVARIABLE* v, int* rc) {
    RSKWRITERLINK* w = v->dependencies.writers_first;
    if (w != nullptr && w->action->needed_for_price == 0) resolve_action2(con, w->action, rc);
    if (is_array(v) == 0) return;
    for (int32_t i = 0, n = array_element_count(v); i < n; ++i)
        if (v->elements[i] != nullptr) {
            w = v->elements[i]->dependencies.writers_first;
            if (w != nullptr && w->action->needed_for_price == 0) resolve_action2(con, w->action, rc);
        }
}

void resolve_action2(RSKCON* con, RSKACTION* action, int* rc) {
    // Set before recursion, so meeting this action again stops through the check in
    // `mark_first_writer`.
    action->needed_for_price = 1;
    if (action->kind == RSKACTION_METHOD_CALL) {   // resolve_gentrans2
        for (RSKUSEENTRY* use = action_uses(action); use != nullptr; use = use->next)
            if (is_data_input(use) != 0) mark_first_writer(con, use->variable, rc);
    } else if (action->kind == RSKACTION_LINEAR_TRANS) {   // resolve_lintrans2
        const auto* lt = static_cast<const RSKLINTRANS*>(action->target);
        for (int32_t i = 0; lt != nullptr && i < lt->input_count; ++i)
            if (lt->inputs[i] != nullptr) mark_first_writer(con, lt->inputs[i], rc);
    } else if (action->kind != RSKACTION_DELTA_GAMMA) {
        // The error code is set, but processing of the other actions continues.
        xebug("rskrsvs: bad action type.");
        *rc = 99;
    }
}

}  // namespace

// Marks the variable's first writer, and transitively the first writers of its data inputs, as
// needed for price. Unlike `mark_usedprice`, it does not touch the matrix or the variables'
// USED_PRICE flags. Returns 99 after a bad action type, otherwise 0.
int rskrsvs(RSKCON* con, RSKVARIABLE* variable) {
    int rc = 0;
    RSKWRITERLINK* w = variable->dependencies.writers_first;
    if (w != nullptr && w->action->needed_for_price == 0) resolve_action2(con, w->action, &rc);
    return rc;
}

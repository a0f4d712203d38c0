// The exchange-rate matrix: pair entries by (from, to) currency index, the cross-rate search over
// at most four direct legs, the current value of a rate, and the entries' return to their list.
#include "engine/model/fx/fx_matrix.h"

#include <cstring>

#include "engine/model/control/out_of_memory.h"
#include "engine/tables/free_lists.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int kPairChunk = 100;
// search_from at depth 0 pushes the first leg and each deeper level one more, while continue_from
// can close with one extra leg: depth 2 thus reaches a fourth leg and stops.
constexpr int kDeepestSearch = 2;   // depth 0 to 2: at most four legs

// Null unless the runtime tables exist with a matrix; the routines that use the matrix return
// early on null.
RSKCURTABLE* table_of(RSKCON* con) {
    return con != nullptr && con->runtime_tables != nullptr && con->runtime_tables->currency_table.matrix != nullptr
               ? &con->runtime_tables->currency_table
               : nullptr;
}

// The matrix is a row-major count × count array, with row `from` and column `to`: with 3
// currencies, (2, 1) is slot 7. A reference is returned so that callers can store into the cell.
RSKFXENTRY*& cell(RSKCURTABLE* table, int from, int to) {
    return table->matrix[static_cast<size_t>(from) * static_cast<size_t>(table->count) + static_cast<size_t>(to)];
}

// The pair from `from` to `to` when a spot variable quotes it directly.
RSKFXENTRY* direct(RSKCURTABLE* table, int from, int to) {
    // Only a DIRECT entry with its rate variable in slot 0 counts as a leg.
    RSKFXENTRY* entry = cell(table, from, to);
    return entry != nullptr && entry->state == RSKFX_DIRECT && entry->slots[0] != nullptr ? entry : nullptr;
}

// The legs of the path being searched.
struct Path {
    RSKFXENTRY* legs[kRskFxLegs];
    uint8_t inverted[kRskFxLegs];
    int count;
};

struct Search {
    RSKCURTABLE* table;
    int target;
    Path path;
};

// Marks the leg visited so that one path never uses the same pair twice; a null, visited or
// surplus leg is refused.
bool push(Search& s, RSKFXENTRY* leg, bool inverted) {
    if (leg == nullptr || leg->visited || s.path.count >= kRskFxLegs) return false;
    leg->visited = 1;
    s.path.legs[s.path.count] = leg;
    s.path.inverted[s.path.count] = inverted ? 1 : 0;
    ++s.path.count;
    return true;
}

void pop(Search& s) {
    --s.path.count;
    s.path.legs[s.path.count]->visited = 0;
}

bool search_from(Search& s, int from, int depth);

// After a first leg that reached k: a direct (k, A), the inverted (A, k), or a deeper search.
bool continue_from(Search& s, int k, int depth) {
    // Tries first the quoted closing pair k→target, then target→k inverted, and only then a longer
    // path through k.
    if (push(s, direct(s.table, k, s.target), false)) return true;
    if (push(s, direct(s.table, s.target, k), true)) return true;
    return depth < kDeepestSearch && search_from(s, k, depth + 1);
}

// Searches depth-first over every currency k other than the target and `from`, leaving `from` by a
// quoted or an inverted pair. The first path found wins, not the shortest, and a dead end pops its
// leg before k moves on.
bool search_from(Search& s, int from, int depth) {
    for (int k = 0; k < s.table->count; ++k) {
        if (k == s.target || k == from) continue;
        if (push(s, direct(s.table, from, k), false)) {
            if (continue_from(s, k, depth)) return true;
            pop(s);
        }
        if (push(s, direct(s.table, k, from), true)) {
            if (continue_from(s, k, depth)) return true;
            pop(s);
        }
    }
    return false;
}

void clear_slots(RSKFXENTRY* entry) {
    std::memset(entry->slots, 0, sizeof entry->slots);
    std::memset(entry->inverted, 0, sizeof entry->inverted);
}

// The entry of the pair from `from` to `to`, created when missing; null when no memory.
RSKFXENTRY* entry_for(RSKCON* con, RSKCURTABLE* table, RSKCURRENCY* to, RSKCURRENCY* from) {
    // Uses cell (from, to) when present; otherwise rskfxa creates it, taking its arguments in the
    // order (to, from).
    RSKFXENTRY* entry = cell(table, from->index, to->index);
    if (entry == nullptr && rskfxa(con, to, from, &entry) != 0) return nullptr;
    return entry;
}

#define NAME_ARG(rec) static_cast<int>((rec).name.length), (rec).name.text

}  // namespace

RSKFXENTRY* rskfx(RSKCON* con, const char* currency, const char* from) {
    RSKCURTABLE* table = table_of(con);
    if (table == nullptr || currency == nullptr || from == nullptr) return nullptr;
    RSKCURRENCY* to_row = rskcur(con, currency);
    RSKCURRENCY* from_row = rskcur(con, from);
    if (to_row == nullptr || from_row == nullptr) return nullptr;
    return cell(table, from_row->index, to_row->index);
}

int rskfxa(RSKCON* con, RSKCURRENCY* currency, RSKCURRENCY* from, RSKFXENTRY** out) {
    if (out != nullptr) *out = nullptr;
    RSKCURTABLE* table = table_of(con);
    if (table == nullptr || currency == nullptr || from == nullptr) return 1;
    RSKFXENTRY* entry = rsk_take_record(con, con->free_lists->pair_entries, kPairChunk, "exchange-rate pair");
    if (entry == nullptr) return 1;
    entry->from_index = from->index;
    entry->currency_index = currency->index;
    // Eight bytes, 3 + 2 + 3, with no NUL: the record gets length and capacity 8, and print_fx
    // reads the codes at offsets 0 and 5. Only the first three characters of each code are used.
    char name[8];
    std::memcpy(name, from->code, 3);
    std::memcpy(name + 3, "->", 2);
    std::memcpy(name + 5, currency->code, 3);
    std::memcpy(entry->name.buffer, name, sizeof name);
    entry->name.name = RSKNAMEREC{8, 8, entry->name.buffer};
    // The entry is installed in the matrix and appended to the pair list that rskfx_clear and
    // rskfxp walk.
    cell(table, from->index, currency->index) = entry;
    if (table->pairs_tail == nullptr) table->pairs_head = entry;
    else table->pairs_tail->next = entry;
    table->pairs_tail = entry;
    ++table->pair_count;
    if (out != nullptr) *out = entry;
    return 0;
}

RSKFXENTRY* find_fx(RSKCON* con, RSKCURRENCY* a, RSKCURRENCY* b) {
    RSKCURTABLE* table = table_of(con);
    if (table == nullptr || a == nullptr || b == nullptr) return nullptr;
    // The rate of b into a lives at cell (b, a). Any state but UNRESOLVED, NO_RATE included, is
    // returned as cached, so a failed search is not repeated.
    RSKFXENTRY* entry = cell(table, b->index, a->index);
    if (entry != nullptr && entry->state != RSKFX_UNRESOLVED) return entry;
    entry = entry_for(con, table, a, b);
    if (entry == nullptr) return nullptr;
    clear_slots(entry);
    if (a == b) {
        entry->state = RSKFX_SAME;
        return entry;
    }
    // A quoted a→b pair serves as a single inverted leg.
    if (RSKFXENTRY* reverse = direct(table, a->index, b->index)) {
        entry->state = RSKFX_CROSS;
        entry->slots[0] = reverse->slots[0];
        entry->inverted[0] = 1;
        return entry;
    }
    Search s{table, a->index, {}};
    // The path runs from b to a. With only JPY→USD and EUR→USD quoted, the search from JPY takes
    // JPY→USD, then closes with EUR→USD inverted.
    if (!search_from(s, b->index, 0)) {
        entry->state = RSKFX_NO_RATE;
        return entry;
    }
    // A successful search leaves the legs of its path marked; unmarking them here lets the next
    // search use them.
    for (int i = 0; i < s.path.count; ++i) {
        entry->slots[i] = s.path.legs[i]->slots[0];
        entry->inverted[i] = s.path.inverted[i];
        s.path.legs[i]->visited = 0;
    }
    entry->state = RSKFX_CROSS;
    return entry;
}

RSKFXENTRY* rskfx2(RSKCON* con, const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return nullptr;
    RSKCURRENCY* row_a = rskcur(con, a);
    RSKCURRENCY* row_b = rskcur(con, b);
    if (row_a == nullptr || row_b == nullptr) return nullptr;
    RSKFXENTRY* entry = find_fx(con, row_a, row_b);
    if (entry == nullptr) return nullptr;
    // Each variable the rate reads is flagged as needed for both spot and forward values.
    for (RSKVARIABLE* v : entry->slots) {
        if (v == nullptr) continue;
        v->needed_spot = 1;
        v->needed_forward = 1;
    }
    return entry;
}

// *out is written first, so it must not be null. A leg with no value, a missing value or zero
// leaves *out missing yet returns 0. Legs of 1.25 and 0.8 inverted give 1.0 × 1.25 / 0.8 = 1.5625.
int rskfxv(const RSKFXENTRY* entry, double* out) {
    *out = qor::missing();
    if (entry == nullptr) {
        xebug("rskfxv: no exchange-rate entry.");
        return 1;
    }
    if (entry->state == RSKFX_SAME) {
        *out = 1.0;
        return 0;
    }
    if (entry->state != RSKFX_DIRECT && entry->state != RSKFX_CROSS) return 0;
    double rate = 1.0;
    for (int i = 0; i < kRskFxLegs; ++i) {
        const RSKVARIABLE* v = entry->slots[i];
        if (v == nullptr) continue;
        if (v->value == nullptr) return 0;
        double value;
        std::memcpy(&value, v->value, sizeof value);
        if (qor::is_missing(value) || value == 0) return 0;
        rate = entry->inverted[i] ? rate / value : rate * value;
    }
    *out = rate;
    return 0;
}

void rskfx_clear(RSKCON* con) {
    RSKCURTABLE* table = table_of(con);
    if (table == nullptr) return;
    // The old entries go back to their free list: a rebuild per statement must not leak them.
    if (table->pairs_head != nullptr && table->pairs_tail != nullptr) {
        table->pairs_tail->next = con->free_lists->pair_entries;
        con->free_lists->pair_entries = table->pairs_head;
    }
    table->pairs_head = table->pairs_tail = nullptr;
    table->pair_count = 0;
    table->spot_pairs = 0;
    // The matrix is cleared so that no cell keeps pointing at an entry now on the free list.
    std::memset(table->matrix, 0, sizeof(RSKFXENTRY*) * static_cast<size_t>(table->count) * static_cast<size_t>(table->count));
}

int print_fx(RSKCON*, const RSKFXENTRY* entry, int ordinal) {
    if (entry == nullptr) return 1;
    const char* name = entry->name.buffer;   // "FRM->CUR"
    xpmout(598, 2322, ordinal, 3, name + 5, 3, name);
    switch (entry->state) {
    case RSKFX_DIRECT:
        xpmout(598, 2323, NAME_ARG(entry->slots[0]->name));
        break;
    case RSKFX_SAME:
        xpmout(598, 2323, 0, "");
        break;
    case RSKFX_CROSS: {
        xpm(598, 2327);
        bool first = true;
        for (int i = 0; i < kRskFxLegs; ++i) {
            const RSKVARIABLE* v = entry->slots[i];
            if (v == nullptr) continue;
            // Legs are joined by "* ", and an inverted leg is shown as 1/name.
            if (!first) xps("* ");
            first = false;
            xps(entry->inverted[i] ? "1/%*s " : "%*s ", NAME_ARG(v->name));
        }
        xpsout("");
        break;
    }
    default:
        break;
    }
    xpskip(1);
    return 0;
}

int rskfxp(RSKCON* con) {
    RSKCURTABLE* table = table_of(con);
    if (table == nullptr || table->pair_count == 0) {
        xpmout(598, 2320);
        return 0;
    }
    xpmout(598, 2321, static_cast<int>(table->pair_count));
    int ordinal = 0;
    for (const RSKFXENTRY* entry = table->pairs_head; entry != nullptr; entry = entry->next)
        print_fx(con, entry, ++ordinal);
    return 0;
}

int rskfxp1(RSKCON* con, const char* currency, const char* from) {
    RSKFXENTRY* entry = rskfx(con, currency, from);
    // Returns 1 for an unknown code or an empty cell; otherwise the pair is printed as number 1.
    if (entry == nullptr) return 1;
    return print_fx(con, entry, 1);
}

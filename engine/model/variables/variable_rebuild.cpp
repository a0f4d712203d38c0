// The rebuild of the run-time view of variables: lists by role, the run's table of risk factors,
// categories, lag grids, exchange-rate pairs and reference maps; and the USE of a spot variable.
#include <cstring>
#include <initializer_list>

#include "engine/model/categories/categories.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/fx/fx_matrix.h"
#include "engine/model/services/catalog.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/model/timegrids/time_grids.h"
#include "engine/model/variables/rebuild_internal.h"
#include "engine/model/variables/variable_access.h"
#include "engine/model/variables/variable_texts.h"
#include "engine/tables/free_lists.h"
#include "engine/tables/own_engine_table.h"
#include "host/print.h"

namespace {

// Chunk size handed to rsk_take_record each time link_variable takes a record from the
// variable-links free list.
constexpr int kLinkChunk = 1000;
// Size hint for the run's table of risk factors, used by ensure_table only when that table has no
// buckets yet.
constexpr int kRunTableHint = 4001;
// Size hint for the instrument-side name table, used the same way as kRunTableHint.
constexpr int kInstrumentTableHint = 1009;
// Access mode handed to rssofiq when load_lag_grid opens a time grid's catalog object.
constexpr int kReadAccess = 4;

// DT_NUM is the numeric data type that check_volatility demands of a volatility and of its
// underlying. The role codes are compared with a variable's role field.
enum : uint32_t {
    DT_NUM = 1, ROLE_IR = 321, ROLE_FX_SPOT = 441, ROLE_VOLATILITY = 501, ROLE_CPTY_SPECIAL = 902,
    ROLE_MIT_SPECIAL = 911,
};

// Only the first character is tested, so " AB" and "\0AB" both count as blank whatever the other
// two characters hold.
bool blank3(const char code[3]) { return code[0] == ' ' || code[0] == '\0'; }

// The run's tables exist from start-up; a bare control structure gets them here. A table whose
// chains would grow long for the environment's variables is made again, larger, while empty.
int ensure_table(RSKCON* con, RSKSYMTAB* table, int hint) {
    // The table is regrown only while it is empty, which initialize_lists ensures in rskvar0.
    // Example: 5000 variables and 2003 buckets gives 2003 < 2500, so the table is freed and made
    // again with a hint of 5000.
    if (table->buckets != nullptr && table->count == 0 && table->bucket_count < con->variables_count / 2) {
        rsktblf(con, table);
        hint = con->variables_count;
    }
    // A table that exists is kept as it is. Otherwise it is allocated from the current pool and
    // free lists, and a nonzero code from rsktbla fails the whole rebuild.
    if (table->buckets != nullptr) return 0;
    return rsktbla(con, table, hint, nullptr, con->current_pool, con->free_lists, 0);
}

// Only RSKSYM_FAILED counts as a failure; any other answer of rsksymd, including one for a name
// already present, returns 0.
int enter_name(RSKCON* con, RSKSYMTAB* table, RSKVARIABLE* variable) {
    return rsksymd(con, table, &variable->name.name, variable) == RSKSYM_FAILED ? 1 : 0;
}

// initialize_lists: every list back to the links free list, the run's tables emptied.
void initialize_lists(RSKCON* con) {
    // Each of the seven lists goes back to the links free list. Tables that exist are emptied
    // through rsktblc, and absent ones are left for ensure_table to create.
    RSKRTBLOCK* rt = con->runtime_tables;
    for (RSKRTLIST* list : {&rt->system_list, &rt->instrument_list, &rt->reference_list, &rt->factor_list,
                            &rt->array_list, &rt->lagged_list, &rt->project_list})
        release_list(con, list);
    rt->instrument_count = rt->output_count = rt->reference_count = 0;
    rt->factor_count = rt->state_count = 0;
    if (rt->variables.buckets != nullptr) rsktblc(con, &rt->variables, 0);
    if (rt->instrument_names.buckets != nullptr) rsktblc(con, &rt->instrument_names, 0);
    // Links between variables are made afresh, so none points at a variable deleted since.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        // Both references and the exchange-rate pair are nulled, so a name that resolve_reference
        // or process_fx_rate no longer fills stays null instead of keeping an old pointer.
        v->reference1 = v->reference2 = nullptr;
        v->fx_pair = nullptr;
    }
}

// A system variable always goes on the system list. It is also entered in the instrument-side name
// table only when it carries RSKROLEF_INSTRUMENT_SIDE. The two 0/1 codes are ORed together.
int add_system_var(RSKCON* con, RSKVARIABLE* v) {
    RSKRTBLOCK* rt = con->runtime_tables;
    int result = link_variable(con, &rt->system_list, v);
    if (v->role_flags & RSKROLEF_INSTRUMENT_SIDE) result |= enter_name(con, &rt->instrument_names, v);
    return result;
}

// Both currency codes are required; a missing one is named in message 2302. The pair is looked up
// and created from the two currency rows when absent. A pair that is still absent after a
// successful rskfxa is an internal error with code 99, which is larger than any 1 and dominates
// the result.
int process_fx_rate(RSKCON* con, RSKVARIABLE* v) {
    if (blank3(v->currency) || blank3(v->from_currency)) {
        const char* missing = blank3(v->currency) ? "currency" : "from currency";
        xpmlog(598, 2302, static_cast<int>(std::strlen(missing)), missing, RSK_NAME(v->name));
        return 1;
    }
    // The variable's codes are three characters with no terminator, so NUL-terminated copies are
    // made for rskfx.
    char currency[4] = {v->currency[0], v->currency[1], v->currency[2], 0};
    char from[4] = {v->from_currency[0], v->from_currency[1], v->from_currency[2], 0};
    RSKFXENTRY* entry = rskfx(con, currency, from);
    if (entry == nullptr && rskfxa(con, v->currency_row, v->from_currency_row, &entry) != 0) return 1;
    if (entry == nullptr) {
        xebug("process_fx_rate: no exchange-rate entry for %*s.", RSK_NAME(v->name));
        return 99;
    }
    if (v->role == ROLE_FX_SPOT) {
        // A spot is taken from slot 0 only when the entry is RSKFX_DIRECT. An entry in any other
        // state counts as having no spot, and spot_pairs grows.
        RSKVARIABLE* spot = entry->state == RSKFX_DIRECT ? entry->slots[0] : nullptr;
        bool becomes_spot = false;
        if (spot == nullptr) {
            ++con->runtime_tables->currency_table.spot_pairs;
            becomes_spot = true;
        } else if (spot != v && v->selected) {
            spot->selected = 0;
            becomes_spot = true;
        }
        if (becomes_spot) {
            // Every slot and inversion flag is cleared before the new spot goes into slot 0, so
            // the entry refers to this spot variable alone.
            std::memset(entry->slots, 0, sizeof entry->slots);
            std::memset(entry->inverted, 0, sizeof entry->inverted);
            entry->slots[0] = v;
            entry->state = RSKFX_DIRECT;
            v->selected = 1;
        }
    }
    // The currency rows are marked as used even when the variable is not the spot.
    if (v->currency_row != nullptr) v->currency_row->used = 1;
    if (v->from_currency_row != nullptr) v->from_currency_row->used = 1;
    v->fx_pair = entry;
    return 0;
}

// The data type is tested first: it must be numeric or array, otherwise message 1627 is logged. A
// variable without the volatility role and without a reference name then passes with 0. Otherwise
// its reference must name a numeric risk factor, and the volatility itself must not be an array.
int check_volatility(RSKCON* con, RSKVARIABLE* v) {
    if (v->data_type != DT_NUM && v->data_type != RSKDTYPE_ARRAY) {
        xpmlog(598, 1627, RSK_NAME(v->name), RSK_TEXT(type_text(con, v->data_type)));
        return 1;
    }
    if (v->role != ROLE_VOLATILITY && v->reference1_name.name.length == 0) return 0;
    RSKVARIABLE* underlying = rskvar(con, &v->reference1_name.name);
    int number = 0;
    if (underlying == nullptr) number = 1628;
    else if (underlying->kind != RSKVKIND_FACTOR) number = 1632;
    else if (underlying->data_type != DT_NUM) number = 1629;
    else if (v->data_type == RSKDTYPE_ARRAY) number = 1630;
    if (number != 0) {
        xpmlog(598, number, RSK_NAME(v->name), RSK_NAME(v->reference1_name));
        return 1;
    }
    // This sets the factor's half of the mutual link that rsk_linked_volatility checks.
    // resolve_reference sets the volatility's half. A factor that names a reference of its own has
    // it written over this link if its own rskvari runs later.
    underlying->reference1 = v;
    return 0;
}

// The grid named by the variable is found through the rsktgd slot and opened for reading; when
// either step yields null, message 1633 is logged. Example: a grid of 12 points gives 13 elements
// and 8 × 12 + 8 = 104 bytes of storage.
int load_lag_grid(RSKCON* con, RSKVARIABLE* v) {
    RSKCATOBJ* object = own_engine_routine<EngineSlot::rsktgd>()(con, &v->lag_grid_name.name);
    auto* grid = object != nullptr ? static_cast<RSKTIMEGRID*>(rssofiq(con, object, kReadAccess)) : nullptr;
    if (grid == nullptr) {
        xpmlog(598, 1633, RSK_NAME(v->lag_grid_name), RSK_NAME(v->name));
        return 1;
    }
    v->lag_grid = grid;
    v->element_count = static_cast<double>(grid->count) + 1;
    v->storage_size = 8 * grid->count + 8;
    return link_variable(con, &con->runtime_tables->lagged_list, v);
}

// A category missing from the environment is defined through rskcatd. A name that can be neither
// found nor defined logs 1626 and is skipped, so the other categories are still added and the
// result is 1.
int add_categories(RSKCON* con, RSKVARIABLE* v) {
    int result = 0;
    for (RSKNAMECELL* cell = v->categories_head; cell != nullptr; cell = cell->next) {
        RSKCATEGORY* category = own_engine_routine<EngineSlot::rskcat>()(con, &cell->name.name);
        if (category == nullptr && own_engine_routine<EngineSlot::rskcatd>()(con, &cell->name.name, &category) != 0)
            category = nullptr;
        if (category == nullptr) {
            xpmlog(598, 1626, RSK_NAME(cell->name), RSK_NAME(v->name));
            result = 1;
            continue;
        }
        if (own_engine_routine<EngineSlot::rskcata>()(con, category, v) != 0) result = 1;
    }
    return result;
}

// Categories and maps always run. A lag-grid failure returns 1 at once and skips the exchange-rate
// and volatility steps. Lag grids are not loaded while converting. An exchange-rate code, possibly
// 99, is kept when it is larger than the earlier code.
int process_zozu_factor_var(RSKCON* con, RSKVARIABLE* v) {
    int result = add_categories(con, v);
    int maps = addRiskFactorToMaps(con, v);
    if (maps > result) result = maps;
    if ((v->flags2 & RSKF2_LAG_GRID) && !con->converting && load_lag_grid(con, v) != 0) return 1;
    if (is_fx_rate(v->role)) {
        int fx = process_fx_rate(con, v);
        if (fx != 0) return fx > result ? fx : result;
    }
    if (is_volatility(v->role) && check_volatility(con, v) != 0) return 1;
    return result;
}

// States share the factor list and the run's table with factors but are counted apart. rskvf hides
// them on look-up. Array variables of either kind also join the array list, and only factors go on
// to processing.
int add_zozu_factor_var(RSKCON* con, RSKVARIABLE* v) {
    RSKRTBLOCK* rt = con->runtime_tables;
    int result = link_variable(con, &rt->factor_list, v);
    result |= enter_name(con, &rt->variables, v);
    v->flags3 |= 0x02;
    if (v->kind == RSKVKIND_STATE) {
        v->flags2 |= 0x20;
        v->flags3 |= 0x10;
        ++rt->state_count;
    } else {
        ++rt->factor_count;
    }
    if (v->data_type == RSKDTYPE_ARRAY) result |= link_variable(con, &rt->array_list, v);
    if (v->kind != RSKVKIND_FACTOR) return result;
    int processed = process_zozu_factor_var(con, v);
    return processed > result ? processed : result;
}

// Instrument and output variables share one list and the instrument-side table; only the count
// tells them apart.
int add_instrument_var(RSKCON* con, RSKVARIABLE* v) {
    RSKRTBLOCK* rt = con->runtime_tables;
    int result = link_variable(con, &rt->instrument_list, v);
    result |= enter_name(con, &rt->instrument_names, v);
    v->flags3 |= 0x02;
    v->flags4 |= 0x40;
    if (v->kind == RSKVKIND_INSTRUMENT) ++rt->instrument_count;
    else ++rt->output_count;
    return result;
}

// Internal references are listed but left out of reference_count.
int add_reference_var(RSKCON* con, RSKVARIABLE* v) {
    RSKRTBLOCK* rt = con->runtime_tables;
    int result = link_variable(con, &rt->reference_list, v);
    if (!(v->flags3 & RSKF3_INTERNAL_REFERENCE)) ++rt->reference_count;
    int processed = process_reference_var(con, v);
    return processed > result ? processed : result;
}

// Counterparty and mitigation variables: in the instrument-side table with their record, so that
// a look-up of a present name finds its variable; no list link.
int add_cpty_var(RSKCON* con, RSKVARIABLE* v) {
    // No list link is made here, so these variables appear only in the instrument-side table.
    v->flags4 |= 0x20;
    v->flags3 |= 0x1A;
    if (v->role == ROLE_CPTY_SPECIAL) v->flags4 |= 0x80;
    return enter_name(con, &con->runtime_tables->instrument_names, v);
}

int add_mit_var(RSKCON* con, RSKVARIABLE* v) {
    v->flags3 |= 0x1A;
    v->flags4 |= 0x40;
    if (v->role == ROLE_MIT_SPECIAL) v->flags4 |= 0x10;
    return enter_name(con, &con->runtime_tables->instrument_names, v);
}

// Project variables are listed but entered in neither name table.
int add_project_var(RSKCON* con, RSKVARIABLE* v) {
    v->flags2 |= 0x30;
    v->flags3 |= 0x11;
    v->flags4 |= 0x40;
    return link_variable(con, &con->runtime_tables->project_list, v);
}

// With an empty name, *target is left as it is, which is null after initialize_lists. A failed
// look-up stores null there and logs 1631.
int resolve_reference(RSKCON* con, RSKVARIABLE* v, const RSKOBJNAME& name, RSKVARIABLE** target) {
    if (name.name.length == 0) return 0;
    *target = rskvar(con, &name.name);
    if (*target != nullptr) return 0;
    xpmlog(598, 1631, RSK_NAME(v->name), RSK_NAME(name));
    return 1;
}

// The largest of two codes.
int larger(int a, int b) { return a > b ? a : b; }

// print_array_error and not_array_error: a spot rate is a single value.
int mark_rate_var(RSKCON* con, RSKVARIABLE* v) {
    // Only interest-rate and exchange-rate roles are accepted; any other role is an internal
    // error.
    const bool ir = is_ir_rate(v->role) != 0, fx = is_fx_rate(v->role) != 0;
    if (!ir && !fx) {
        xebug("mark_rate_var: role %i of %*s is neither an interest-rate nor an exchange-rate role.", static_cast<int>(v->role),
              RSK_NAME(v->name));
        return 1;
    }
    // A future-rate role wants an array variable, except role 451. A mismatch in either direction
    // logs one of 1694 to 1697, chosen by the direction and by whether the role is an interest
    // rate.
    const bool wants_array = is_future_rate(v->role) != 0 && v->role != 451;
    const bool is_array = v->data_type == RSKDTYPE_ARRAY;
    if (is_array && !wants_array) {
        if (ir) xpmlog(598, 1696, RSK_NAME(v->name), 3, v->currency);
        else xpmlog(598, 1697, RSK_NAME(v->name), 3, v->currency, 3, v->from_currency);
        return 1;
    }
    if (!is_array && wants_array) {
        if (ir) xpmlog(598, 1694, RSK_NAME(v->name), 3, v->currency);
        else xpmlog(598, 1695, RSK_NAME(v->name), 3, v->currency, 3, v->from_currency);
        return 1;
    }
    char currency[4] = {v->currency[0], v->currency[1], v->currency[2], 0};
    char from[4] = {v->from_currency[0], v->from_currency[1], v->from_currency[2], 0};
    RSKFXENTRY* entry = rskfx(con, currency, from);
    // The pair must already hold a direct spot. The variable then takes slot 0, and the variable
    // it displaces is deselected.
    if (entry == nullptr || entry->state != RSKFX_DIRECT || entry->slots[0] == nullptr) {
        xebug("mark_rate_var: the pair of %*s has no spot variable.", RSK_NAME(v->name));
        return 1;
    }
    if (entry->slots[0] != v) entry->slots[0]->selected = 0;
    entry->slots[0] = v;
    v->selected = 1;
    return 0;
}

}  // namespace

// The link is appended at the tail, so each list keeps the order in which rskvar0 walks the
// variables. The only failure is running out of link records, which returns 1.
int link_variable(RSKCON* con, RSKRTLIST* list, RSKVARIABLE* variable) {
    RSKVARLINK* link = rsk_take_record(con, con->free_lists->variable_links, kLinkChunk, "variable list link");
    if (link == nullptr) return 1;
    link->variable = variable;
    if (list->tail == nullptr) list->head = link;
    else list->tail->next = link;
    list->tail = link;
    ++list->count;
    return 0;
}

// The whole chain is spliced onto the head of the free list in one step, by pointing its tail at
// the old head. An empty list is simply reset.
void release_list(RSKCON* con, RSKRTLIST* list) {
    if (list->head != nullptr && list->tail != nullptr) {
        list->tail->next = con->free_lists->variable_links;
        con->free_lists->variable_links = list->head;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

// The kind chooses the list or table. An unknown kind adds nothing, but its references are still
// resolved. Example: a failed category (1) and a resolved reference (0) give 1, while a code of 99
// from process_fx_rate outranks both.
int rskvari(RSKCON* con, RSKVARIABLE* v) {
    if (con == nullptr || v == nullptr || con->runtime_tables == nullptr) return 1;
    int result = 0;
    switch (v->kind) {
    case RSKVKIND_SYSTEM: result = add_system_var(con, v); break;
    case RSKVKIND_FACTOR: case RSKVKIND_STATE: result = add_zozu_factor_var(con, v); break;
    case RSKVKIND_INSTRUMENT: case RSKVKIND_OUTPUT: result = add_instrument_var(con, v); break;
    case RSKVKIND_PARMAT: result = addRiskFactorToMaps(con, v); break;
    case RSKVKIND_REFERENCE: result = add_reference_var(con, v); break;
    case RSKVKIND_PROJECT: result = add_project_var(con, v); break;
    case RSKVKIND_COUNTERPARTY: result = add_cpty_var(con, v); break;
    case RSKVKIND_MITIGATION: result = add_mit_var(con, v); break;
    default: break;
    }
    result = larger(result, resolve_reference(con, v, v->reference1_name, &v->reference1));
    result = larger(result, resolve_reference(con, v, v->reference2_name, &v->reference2));
    return result;
}

int rskvar0(RSKCON* con) {
    if (con == nullptr || con->runtime_tables == nullptr || con->free_lists == nullptr) return 1;
    RSKRTBLOCK* rt = con->runtime_tables;
    // Reference maps from an earlier rebuild are cleared before the lists are reset, and
    // initRefMaps makes them again below.
    if (rt->reference_map_pool != nullptr) clearRefTables(con);
    initialize_lists(con);
    // This must follow initialize_lists: the empty tables let ensure_table regrow them, and a
    // failure here returns 1 before any variable is touched.
    if (ensure_table(con, &rt->variables, kRunTableHint) != 0 ||
        ensure_table(con, &rt->instrument_names, kInstrumentTableHint) != 0)
        return 1;
    rskfx_clear(con);
    own_engine_routine<EngineSlot::rskcatf>()(con);
    if (initRefMaps(con) != 0) return 1;
    int result = 0;
    // Reference variables go in a second pass, after every other variable is in the run's tables
    // and maps.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if (v->kind != RSKVKIND_REFERENCE) result = larger(result, rskvari(con, v));
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if (v->kind == RSKVKIND_REFERENCE) result = larger(result, rskvari(con, v));
    // Array states also sit on the array list, but only array factors get the rskaryb step.
    for (RSKVARLINK* link = rt->array_list.head; link != nullptr; link = link->next)
        if (link->variable->kind == RSKVKIND_FACTOR)
            result = larger(result, own_engine_routine<EngineSlot::rskaryb>()(con, link->variable));
    // The pending flag is cleared even when a step reported a fault; only the early returns leave
    // it set.
    con->variables_pending = 0;
    return result;
}

int rskvarm(RSKCON* con, RSKVARIABLE* v) {
    if (con == nullptr || v == nullptr) return 1;
    // Both flags are set before any test, so a refused USE still forces a rebuild, which clears
    // variables_pending again.
    con->variables_pending = 1;
    con->environment_changed = 1;
    // The tests run in order: risk factor (1690), currency row for an interest rate (1692),
    // existing pair for an exchange rate (1693). Any role other than ROLE_FX_SPOT then ends with
    // 1691 before mark_rate_var is reached.
    if (v->kind != RSKVKIND_FACTOR) {
        xpmlog(598, 1690, RSK_NAME(v->name));
        return 1;
    }
    if (is_ir_rate(v->role) && v->currency_row == nullptr) {
        xpmlog(598, 1692, RSK_NAME(v->name));
        return 1;
    }
    if (is_fx_rate(v->role)) {
        char currency[4] = {v->currency[0], v->currency[1], v->currency[2], 0};
        char from[4] = {v->from_currency[0], v->from_currency[1], v->from_currency[2], 0};
        if (rskfx(con, currency, from) == nullptr) {
            xpmlog(598, 1693, RSK_NAME(v->name), 3, v->currency, 3, v->from_currency);
            return 1;
        }
    }
    if (v->role != ROLE_FX_SPOT) {
        xpmlog(598, 1691, RSK_TEXT(role_text(con, v->role)), RSK_NAME(v->name));
        return 1;
    }
    return mark_rate_var(con, v);
}

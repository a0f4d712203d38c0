// Reading market states back: the STATES view of an earlier run (or of this run's analysis
// part) opened, its columns located and bound to the run's state fields and risk factors.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/model/variables/variables.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/output_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// One column to bind: its position, where its value goes and the width there (8: a double).
struct Binding {
    // Column number that xvfind reported for this name; bind stores only positive numbers, so a
    // stored binding always points at a column that exists.
    int32_t position;
    void* destination;
    int32_t width;
};

// State shared by the two walks that locate makes over the same columns. The first walk runs with
// bindings null: it counts the columns it finds and reports the required ones that are absent. The
// second walk runs with an array sized by that count and fills it in the same order.
struct Locator {
    RSKCON* con;
    RSKGDSSTATES* states;
    Binding* bindings;               // null while counting
    // The number of columns found so far. After the counting walk it sizes the bindings array;
    // during the binding walk it is the next free slot.
    int32_t count;
    int32_t missing;                 // a column that must be there is not
};

int find(Locator& l, const char* name, int length) {
    int number = 0;
    // Any nonzero rc from xvfind counts as absent, the same as a column number of 0.
    const int rc = xvfind(l.states->handle.dataset, name, length, &number, 0);
    return rc == 0 ? number : 0;
}

void missing_column(Locator& l, const char* name, int length) {
    // Absent columns are reported and counted only during the counting walk. Each is therefore
    // logged once, and missing already holds its final value when rskgdso_ms checks it between the
    // walks.
    if (l.bindings != nullptr) return;   // reported while counting
    ++l.missing;
    const RSKGDSHANDLE& h = l.states->handle;
    xpslog("%1zThe variable %*s is not in %8v.%*s.", length, name, h.libref,
           static_cast<int>(h.member.name.length), h.member.buffer);
}

// Locates a column; when found it is bound (or counted). Answers its position, 0 when absent.
int bind(Locator& l, const char* name, void* destination, int width, bool required) {
    const int length = static_cast<int>(std::strlen(name));
    const int position = find(l, name, length);
    if (position <= 0) {
        if (required) missing_column(l, name, length);
        return 0;
    }
    // The slot is written before count grows. The second walk finds the same columns in the same
    // order as the first, so slot count stays below the array's length.
    if (l.bindings != nullptr) l.bindings[l.count] = Binding{position, destination, width};
    ++l.count;
    return position;
}

void* factor_destination(RSKVARIABLE* v) {
    // A factor with neither address is skipped both by locate and by element_tables, which keeps
    // the two walks over the arrays in step.
    return v->run.state_address[0] != nullptr ? v->run.state_address[0] : v->value;
}

void free_element_tables(RSKCON* con, RSKGDSSTATES* s) {
    // array_count is set before any element table is allocated. Tables that were never allocated
    // are null in the zero-filled pointer array and are skipped.
    for (int i = 0; i < s->array_count; ++i)
        if (s->element_positions[i] != nullptr && s->arrays[i] != nullptr)
            con->general_pool->release(con->general_pool, s->element_positions[i],
                                       sizeof(int32_t) * static_cast<size_t>(s->arrays[i]->element_count),
                                       QOR_FREE_SIZED);
    if (s->element_positions != nullptr)
        con->general_pool->release(con->general_pool, s->element_positions,
                                   sizeof(int32_t*) * static_cast<size_t>(s->array_count), QOR_FREE_SIZED);
    if (s->arrays != nullptr)
        con->general_pool->release(con->general_pool, s->arrays,
                                   sizeof(RSKVARIABLE*) * static_cast<size_t>(s->array_count), QOR_FREE_SIZED);
    // Clearing these makes a second call free nothing.
    s->element_positions = nullptr;
    s->arrays = nullptr;
    s->array_count = 0;
}

void* pool_block(RSKCON* con, size_t bytes) {
    void* block = xmalloc_labelled(con->general_pool, bytes, QOR_ALLOC_ZERO, "loading risk factors from dataset");
    // The shortage is logged once per connection. The caller still has to handle the null that is
    // returned.
    if (block == nullptr && con->no_memory_reported == 0) {
        con->no_memory_reported = 1;
        xpmlog(598, 2797, static_cast<long>(bytes), "loading risk factors from dataset");
    }
    return block;
}

bool state_factor(const RSKCON* con, const RSKVARIABLE* v) {
    if (v->kind != 2) return false;
    const RSKRUNRESULTS* r = &con->run_block->result_sets;
    // Excluded factors count only when the run puts excluded factors into the states.
    return r->excluded_factors_in_states || (v->exclusion2 == 0 && v->exclusion3 == 0);
}

// An expanded factor is read as one column per element, NAME_1 through NAME_n, and not as a single
// column.
bool expanded(const RSKVARIABLE* v) { return v->element_count > 1 && (v->class_flags & RSKVAROUT_ARRAY); }

// A lagged factor: its current value and every lag point, each bound when the states hold its
// column. States written without them (by a build that kept only the current values, and whose
// view selected none of them) still read back; the factor then keeps its base values in every
// state, which a line says once, as the rerun cannot give the results of the run that made them.
void bind_lagged(Locator& l, RSKVARIABLE* v, void* destination) {
    const int points = rskgds_lag_points(v);
    const int length = static_cast<int>(v->name.name.length);
    char own[40];
    std::snprintf(own, sizeof own, "%.*s", length, v->name.name.text);
    // The current value goes to destination[0] and lag point i to destination[i]. Example: 3
    // points fills destination[0..3] from NAME, NAME_LAG1, NAME_LAG2 and NAME_LAG3.
    int found = bind(l, own, destination, 8, false) > 0 ? 1 : 0;
    for (int i = 1; i <= points; ++i) {
        char name[48];
        rskgds_lag_column(v, i, name, sizeof name);
        found += bind(l, name, static_cast<double*>(destination) + i, 8, false) > 0 ? 1 : 0;
    }
    // The factor count grows by points+1 whether or not its columns were found.
    l.states->factor_count += points + 1;
    // These columns are optional, so a gap never fails the read. The note is logged only in the
    // counting walk and only when some column of the factor is absent.
    if (l.bindings != nullptr || found == points + 1) return;
    const RSKGDSHANDLE& h = l.states->handle;
    xpmlog(598, 4797, length, v->name.name.text, found == 0 ? "none" : "only some", points + 1, h.libref,
           static_cast<int>(h.member.name.length), h.member.buffer);
}

// Walks every column of the states once: counting (bindings null) or binding.
int locate(Locator& l) {
    RSKCON* con = l.con;
    RSKGDSSTATES* s = l.states;
    RSKGDSSHAPE shape;
    rskgds_shape(con, &shape);
    l.count = 0;
    const RSKRUNRESULTS* r = &con->run_block->result_sets;
    static const char* const kFields[kRskGdsStateFields] = {"AnalysisNumber", "AnalysisPart", "StateNumber",
                                                            "SimulationReplication", "SimulationTime",
                                                            "SimulationCase", "_date_"};
    // The time and simulation-case fields are looked up only when the shape says the states carry
    // them. The position of an unwanted field stays 0.
    const bool wanted[kRskGdsStateFields] = {true, true, true, shape.time_columns != 0, shape.time_columns != 0,
                                             shape.simulation_columns != 0, true};
    for (int i = 0; i < kRskGdsStateFields; ++i)
        s->positions[i] = wanted[i] ? bind(l, kFields[i], &s->values[i], 8, true) : 0;
    s->name_position = s->name2_position = 0;
    if (shape.names || shape.name_only) s->name_position = bind(l, "Name", s->name, 32, true);
    if (shape.names) s->name2_position = bind(l, "Name2", s->name2, 32, true);
    s->class_count = 0;
    // Class variables are optional, and at most 16 of their positions are kept.
    for (int i = 0; i < r->class_var_count && s->class_count < 16; ++i) {
        const RSKCLASSVAR& c = r->class_vars[i];
        if (c.variable == nullptr || c.value == nullptr) continue;
        char name[40];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(c.variable->name.name.length),
                      c.variable->name.name.text);
        // A class variable with no positive length is read as an 8-byte double.
        const int position = bind(l, name, c.value, c.length > 0 ? c.length : 8, false);
        if (position > 0) s->class_positions[s->class_count++] = position;
    }
    s->factor_count = 0;
    int array = 0;
    const RSKVARIABLE* date = con->system_variables != nullptr ? con->system_variables->date : nullptr;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        // The date is a state field of its own (_date_), not a factor column.
        if (!state_factor(con, v) || v == date) continue;
        void* destination = factor_destination(v);
        if (destination == nullptr) continue;
        // Example: a 3-element array binds NAME_1, NAME_2 and NAME_3 to destination[0], [1] and
        // [2]. Every element is required.
        if (expanded(v)) {
            const int dimension = static_cast<int>(v->element_count);
            for (int e = 1; e <= dimension; ++e) {
                char name[48];
                std::snprintf(name, sizeof name, "%.*s_%i", static_cast<int>(v->name.name.length), v->name.name.text,
                              e);
                const int position = bind(l, name, static_cast<double*>(destination) + (e - 1), 8, true);
                // The element tables exist only after element_tables, which runs between the two
                // walks. Positions are therefore recorded only in the second walk. Both walks go
                // down the variable chain in order, so array indexes the same variable as
                // s->arrays[array].
                if (l.bindings != nullptr && array < s->array_count) s->element_positions[array][e - 1] = position;
                ++s->factor_count;
            }
            ++array;
            continue;
        }
        if (rskgds_lag_points(v) > 0) {
            bind_lagged(l, v, destination);
            continue;
        }
        // A multi-element factor that is neither expanded nor lagged is skipped here.
        if (v->element_count > 1) continue;   // its elements are variables of their own
        char name[40];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(v->name.name.length), v->name.name.text);
        // value_class 2 is read at the variable's own length, or 1 byte when that length is not
        // positive.
        const bool numeric = v->value_class != 2;
        bind(l, name, destination, numeric ? 8 : (v->length > 0 ? v->length : 1), true);
        ++s->factor_count;
    }
    // Absent required columns are reported through l.missing, not through this return value.
    return 0;
}

// The element position tables of the expanded arrays. 0, or 1 when storage ran out (598/2797).
int element_tables(RSKCON* con, RSKGDSSTATES* s) {
    int arrays = 0;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if (state_factor(con, v) && factor_destination(v) != nullptr && expanded(v)) ++arrays;
    // With no expanded arrays nothing is allocated, and both pointers stay null from the earlier
    // memset.
    if (arrays == 0) return 0;
    s->arrays = static_cast<RSKVARIABLE**>(pool_block(con, sizeof(RSKVARIABLE*) * static_cast<size_t>(arrays)));
    if (s->arrays == nullptr) return 1;
    s->element_positions = static_cast<int32_t**>(pool_block(con, sizeof(int32_t*) * static_cast<size_t>(arrays)));
    // array_count is still 0 at this point, so rskgdsc would not free arrays. It is released here
    // instead.
    if (s->element_positions == nullptr) {
        con->general_pool->release(con->general_pool, s->arrays, sizeof(RSKVARIABLE*) * static_cast<size_t>(arrays),
                                   QOR_FREE_SIZED);
        s->arrays = nullptr;
        return 1;
    }
    // Every slot is counted from here on, so that freeing finds each table whatever happens next.
    s->array_count = arrays;
    int i = 0;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr && i < arrays; v = v->next) {
        if (!(state_factor(con, v) && factor_destination(v) != nullptr && expanded(v))) continue;
        s->arrays[i] = v;
        s->element_positions[i] =
            static_cast<int32_t*>(pool_block(con, sizeof(int32_t) * static_cast<size_t>(v->element_count)));
        // The partly filled tables are left in place for the caller. It calls rskgdsc, which frees
        // the tables allocated so far and skips the zeroed slots.
        if (s->element_positions[i] == nullptr) return 1;
        ++i;
    }
    return 0;
}

int host_failure(RSKCON* con, int rc) {
    xprrlog(1, rc);
    // The error flag on the states handle records that the host read failed.
    con->run_block->gds.states.handle.error = 1;
    return 1;
}

}  // namespace

int rskgds_lag_points(const RSKVARIABLE* v) {
    if (v == nullptr || v->kind != RSKVKIND_FACTOR || !(v->flags2 & RSKF2_LAG_GRID) || v->lag_grid == nullptr)
        return 0;
    // Example: element_count 5 gives 4 lag points. Counts outside [1, 100000) yield 0, and the
    // factor is then treated as not lagged.
    const double points = v->element_count - 1;
    return points >= 1 && points < 100000 ? static_cast<int>(points) : 0;
}

int rskgds_lag_column(const RSKVARIABLE* v, int point, char* name, size_t size) {
    char suffix[16];
    const int suffix_length = std::snprintf(suffix, sizeof suffix, "_LAG%i", point);
    // The name is cut so that name plus suffix fit in 32 characters. Example: point 12 gives
    // "_LAG12", 6 characters, leaving at most 26 for the name.
    const int length = std::min(static_cast<int>(v->name.name.length), 32 - suffix_length);
    const int n = std::snprintf(name, size, "%.*s%s", length, v->name.name.text, suffix);
    // When snprintf truncated the name, the length it reports is capped at what the buffer
    // actually holds.
    return std::min(n, static_cast<int>(size) - 1);
}

// Returns 0 when opened and bound, 1 on any failure, and 2 when required columns are missing.
int rskgdso_ms(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKGDSSTATES* s = &run->gds.states;
    // A handle that is already open is left as it is.
    if (s->handle.open) return 0;
    const RSKRUNPARMS* parms = run->parms;
    const RSKOUTOBJ* states = run->outputs[RSKOUT_STATES];
    if (states == nullptr) states = run->output_object;
    if (states == nullptr) {
        xebug("rskgdso_ms: the run has no states library.");
        return 1;
    }
    char member[40];
    int length;
    // Example: part 2 of 3 reads STATES_2_3.
    if (parms == nullptr || parms->analysis_parts <= 1)
        length = std::snprintf(member, sizeof member, "STATES");
    else
        length = std::snprintf(member, sizeof member, "STATES_%i_%i", parms->analysis_part, parms->analysis_parts);
    // States read back come from the library of the earlier results (STATELIB=, PARTLIB=), else
    // from the run's own output.
    char libref[9] = {};
    const bool earlier = parms != nullptr && parms->results_ref[0] != ' ' && parms->results_ref[0] != '\0';
    // libref is 8 blank-padded bytes. The ninth byte keeps it terminated.
    std::memcpy(libref, earlier ? parms->results_ref : states->libref, 8);
    // Clearing the record empties all positions, counts and table pointers before the first walk.
    std::memset(s, 0, sizeof *s);
    rskgds_name(&s->handle, libref, member, length, 1);
    if (rskgdso(con, &s->handle) != 0) return 1;

    Locator l{con, s, nullptr, 0, 0};
    locate(l);
    // The handle is closed before returning 2, so a caller never sees a half-opened states member.
    if (l.missing > 0) {
        rskgdsc(con);
        return 2;
    }
    // The tables must exist before the second walk, which fills them.
    const int tables = element_tables(con, s);
    if (tables != 0) {
        rskgdsc(con);
        return tables;
    }
    const int count = l.count;
    // At least one slot is allocated, so a count of 0 still yields a block to release.
    l.bindings = static_cast<Binding*>(pool_block(con, sizeof(Binding) * static_cast<size_t>(count > 0 ? count : 1)));
    if (l.bindings == nullptr) {
        rskgdsc(con);
        return 1;
    }
    locate(l);
    int rc = xvsele(s->handle.dataset);
    if (rc == 0) rc = xvgeti(s->handle.dataset, count, &s->handle.variables);
    // Each found column is bound to its destination at its width. The loop stops at the first
    // nonzero rc.
    for (int i = 0; rc == 0 && i < count; ++i)
        rc = xvgetd(s->handle.variables, l.bindings[i].position, l.bindings[i].destination, l.bindings[i].width);
    if (rc == 0) rc = xvgete(s->handle.variables);
    // The bindings array is released whether the host calls succeeded or failed.
    con->general_pool->release(con->general_pool, l.bindings, sizeof(Binding) * static_cast<size_t>(count > 0 ? count : 1),
                               QOR_FREE_SIZED);
    if (rc != 0) {
        host_failure(con, rc);
        rskgdsc(con);
        return 1;
    }
    return 0;
}

int rskgdsc(RSKCON* con) {
    RSKGDSSTATES* s = &con->run_block->gds.states;
    free_element_tables(con, s);
    // The element tables are freed first. The result is that of closing the handle.
    return rskgdsc_handle(con, &s->handle);
}

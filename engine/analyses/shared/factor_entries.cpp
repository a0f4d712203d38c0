// The risk-factor entries of an analysis definition (plain, perturbed, grid and grid pairs) and
// the definitions of the two kinds that store nothing but their kind: mark-to-market and current
// exposure.
#include <cstring>
#include <utility>

#include "engine/analyses/shared/analysis_phases.h"
#include "common/strings/fields.h"
#include "engine/model/analysis_objects/analyses.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/names/name_records.h"
#include "engine/model/registries/code_registries.h"
#include "host/print.h"

namespace {

// Used when neither the caller nor, for perturbations, the analysis gives a perturbation type.
constexpr uint32_t kAbsolutePerturbation = 2;

// Names compare by length first, then without regard to case.
bool same_name(const RSKANLFACTOR* entry, const RSKNAMEREC* name) {
    return entry->name.name.length == name->length && wzbcup(entry->name.name.text, name->text, name->length) == 0;
}

// A zeroed entry named `name`, not yet linked; null after 598/2797 ("Out of memory").
RSKANLFACTOR* new_entry(RSKCON* con, const RSKNAMEREC* name) {
    // Entries come from the connection's free list of analysis entries; on null the callers only
    // return 1.
    RSKANLFACTOR* entry =
        rsk_take_record(con, con->free_lists->analysis_entries, kRskAnalysisEntryChunk, "analysis entries");
    if (entry == nullptr) return nullptr;
    rskname(con, &entry->name, name->text, name->length);
    return entry;
}

void append(RSKANALYSIS* analysis, RSKANLFACTOR* entry) {
    // A null tail marks an empty list, and only then is the head set.
    if (analysis->entries_tail == nullptr) analysis->entries_head = entry;
    else analysis->entries_tail->next = entry;
    analysis->entries_tail = entry;
}

// Links `entry` directly behind `after`; the tail follows when `after` was the tail.
void insert_behind(RSKANALYSIS* analysis, RSKANLFACTOR* after, RSKANLFACTOR* entry) {
    entry->next = after->next;
    after->next = entry;
    if (analysis->entries_tail == after) analysis->entries_tail = entry;
}

void set_grid(RSKANLFACTOR* entry, double minimum, double maximum, uint32_t points, uint32_t type) {
    entry->minimum = minimum;
    // The grid maximum is stored in the value field, the same field that a perturbation entry uses
    // for its value.
    entry->value = maximum;
    entry->points = points;
    // Type 0 becomes absolute; unlike rsafacp, the analysis's default type is not consulted for
    // grids.
    entry->perturbation_type = type == 0 ? kAbsolutePerturbation : type;
    entry->active = 1;
}

RSKANLFACTOR* find_name(RSKANALYSIS* analysis, const RSKNAMEREC* name, bool active_only) {
    for (RSKANLFACTOR* e = analysis->entries_head; e != nullptr; e = e->next)
        if ((!active_only || e->active) && same_name(e, name)) return e;
    return nullptr;
}

bool usable(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name) {
    // A name needs text; its length is not checked here.
    return con != nullptr && analysis != nullptr && name != nullptr && name->text != nullptr;
}

}  // namespace

int rsamtma(RSKCON* con, RSKANALYSIS* analysis) {
    if (con == nullptr || analysis == nullptr) return 1;
    analysis->kind = RSKANL_MTM;
    return 0;
}

int rsacexa(RSKCON* con, RSKANALYSIS* analysis) {
    if (con == nullptr || analysis == nullptr) return 1;
    analysis->kind = RSKANL_CUREXP;
    return 0;
}

int rsafaca(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name) {
    if (!usable(con, analysis, name)) return 1;
    // Any entry of that name, active or superseded, blocks the add with -1 before anything is
    // taken from the free list.
    if (find_name(analysis, name, false) != nullptr) return -1;
    RSKANLFACTOR* entry = new_entry(con, name);
    if (entry == nullptr) return 1;
    entry->active = 1;
    append(analysis, entry);
    ++analysis->entry_count;
    return 0;
}

int rsafacp(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name, double value, uint32_t type) {
    if (!usable(con, analysis, name)) return 1;
    // The type falls back from the argument to the analysis's default and then to absolute, so the
    // type logged for a refused value is the one it would have had.
    if (type == 0) type = analysis->perturbation_type;
    if (type == 0) type = kAbsolutePerturbation;
    // The duplicate check covers inactive entries too, so a name replaced by a grid still refuses
    // a perturbation.
    if (const RSKANLFACTOR* kept = find_name(analysis, name, false); kept != nullptr) {
        // The first definition holds; the user is told which value stays and which was dropped.
        const char* kept_type = nullptr;
        const char* new_type = nullptr;
        // Each type is turned into its text and length for the message.
        const int kept_length = rskcspt(con, static_cast<int>(kept->perturbation_type), &kept_type);
        const int new_length = rskcspt(con, static_cast<int>(type), &new_type);
        xpmlog(598, 1351, analysis->name.name.length, analysis->name.name.text, kept->name.name.length,
               kept->name.name.text, kept->value, kept_length, kept_type, name->length, name->text, value,
               new_length, new_type);
        // The refused duplicate still returns 0: nothing was changed and no entry was taken.
        return 0;
    }
    RSKANLFACTOR* entry = new_entry(con, name);
    if (entry == nullptr) return 1;
    entry->value = value;
    entry->perturbation_type = type;
    entry->active = 1;
    append(analysis, entry);
    ++analysis->entry_count;
    return 0;
}

int rsafacg(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name, double minimum, double maximum,
            uint32_t points, uint32_t type) {
    if (!usable(con, analysis, name)) return 1;
    // The new entry is taken before the search, so a failed take leaves any old entry active and
    // the list untouched.
    RSKANLFACTOR* entry = new_entry(con, name);
    if (entry == nullptr) return 1;
    set_grid(entry, minimum, maximum, points, type);
    // An active entry of that name is switched off and the new one is linked right behind it,
    // keeping the factor's place: list A B C with B redefined becomes A B(off) B' C.
    if (RSKANLFACTOR* old = find_name(analysis, name, true); old != nullptr) {
        old->active = 0;
        insert_behind(analysis, old, entry);
    } else {
        append(analysis, entry);
    }
    // The count rises even on replacement, because the superseded entry stays linked and counted.
    ++analysis->entry_count;
    return 0;
}

int rsafacs(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name1, double minimum1, double maximum1,
            uint32_t points1, uint32_t type1, const RSKNAMEREC* name2, double minimum2, double maximum2,
            uint32_t points2, uint32_t type2) {
    // Both names must have text before any entry is taken.
    if (!usable(con, analysis, name1) || name2 == nullptr || name2->text == nullptr) return 1;
    RSKANLFACTOR* first = new_entry(con, name1);
    if (first == nullptr) return 1;
    RSKANLFACTOR* second = new_entry(con, name2);
    if (second == nullptr) {
        // When the second take fails, the first entry goes back to the free list, so a failed call
        // leaves the list and the count as they were.
        rsk_give_free(con->free_lists->analysis_entries, first);
        return 1;
    }
    set_grid(first, minimum1, maximum1, points1, type1);
    set_grid(second, minimum2, maximum2, points2, type2);

    // Pairs are added two entries at a time, so the list is walked in steps of two.
    RSKANLFACTOR* old_first = nullptr;
    for (RSKANLFACTOR* e = analysis->entries_head; e != nullptr && e->next != nullptr; e = e->next->next) {
        // A pair counts only when both of its entries are active; names are matched in both
        // orders.
        if (!e->active || !e->next->active) continue;
        const bool same_order = same_name(e, name1) && same_name(e->next, name2);
        const bool reversed = same_name(e, name2) && same_name(e->next, name1);
        if (same_order || reversed) {
            old_first = e;
            // Swapping makes `first` carry name2's grid: old pair (Y, X) with a call for (X, Y)
            // yields a new pair (Y, X).
            if (reversed) std::swap(first, second);   // the new pair keeps the old orientation
            break;
        }
    }
    // The pair is chained before it is linked in, so both branches insert first and second as one
    // block.
    first->next = second;
    if (old_first != nullptr) {
        RSKANLFACTOR* old_second = old_first->next;
        old_first->active = 0;
        old_second->active = 0;
        // The new pair goes right after the old one: old_first, old_second, first, second, then
        // whatever followed before.
        second->next = old_second->next;
        old_second->next = first;
        if (analysis->entries_tail == old_second) analysis->entries_tail = second;
    } else {
        append(analysis, first);
        // append sets the tail to first, so the tail is moved on to second.
        analysis->entries_tail = second;
    }
    // Both new entries are counted; a superseded pair stays counted as well.
    analysis->entry_count += 2;
    return 0;
}

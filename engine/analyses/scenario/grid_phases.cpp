// The phases as the P/L curve and P/L surface share them: the active entries of a definition, the
// work vector of phase 0, the state numbering of phase 1 and the rows of phase 5 (grid_phases.h).
#include <cstdint>

#include "engine/analyses/scenario/grid_phases.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// A cell's point records must be addressable by a 32-bit size.
constexpr int64_t kLargestArea = 0x7fffffff;

}  // namespace

// Starts at e itself and returns it unchanged when active, so callers advance with
// rsk_next_active(e->next).
const RSKANLFACTOR* rsk_next_active(const RSKANLFACTOR* e) {
    while (e != nullptr && !e->active) e = e->next;
    return e;
}

// Entries with no grid or a non-positive count give 0, so totals summed over entries never shrink.
int64_t rsk_grid_points(const RSKANLFACTOR* e) { return e != nullptr && e->points > 0 ? e->points : 0; }

RSKGRIDWORK* rsk_grid_setup(RSKCON* con, RSKANLPROC* run, const char* routine, const char* label, int32_t items,
                            int64_t amounts, int64_t records) {
    // This is checked before anything is allocated, because cell_size below is a 32-bit byte count
    // and must stay at or under 0x7fffffff.
    if (records * static_cast<int64_t>(sizeof(RSKPLPOINT)) > kLargestArea) {
        xebug("%s: %lld grid points do not fit a cell.", routine, static_cast<long long>(records));
        return nullptr;
    }
    size_t work_bytes = 0;
    RSKGRIDWORK* work = rsk_grid_work(con, items, amounts, label, &work_bytes);
    if (work == nullptr) return nullptr;
    // Every amount starts missing, so an amount that no maker sets (a skipped or missing item)
    // stays missing.
    for (int64_t i = 0; i < amounts; ++i) work->amounts[i] = qor::missing();
    work->amount_count = static_cast<int32_t>(amounts);
    work->records = static_cast<int32_t>(records);
    // Later phases find the work vector only through run->work.
    run->work = work;
    run->work_size = work_bytes;
    run->cell_size = static_cast<int32_t>(records * static_cast<int64_t>(sizeof(RSKPLPOINT)));
    return work;
}

int rsk_grid_states(RSKCON* con, RSKANLPROC* run, RSKGRIDHASPOINTS has_points, RSKGRIDMAKER make) {
    auto* work = static_cast<RSKGRIDWORK*>(run != nullptr ? run->work : nullptr);
    if (con == nullptr || work == nullptr) return 1;
    // 1 of 1 stands for an undivided run unless rsk_shift_part sets other values.
    int32_t part = 1, parts = 1;
    rsk_shift_part(con, &part, &parts);
    int64_t first_number = -1;
    for (int32_t i = 0; i < work->count; ++i) {
        RSKGRIDITEM& item = work->items[i];
        // A curve's factor has one point across (n = 1): its states are its points.
        const int64_t m = item.points[0], n = item.points[1];
        rsk_part_points(part, parts, m, &item.first, &item.end);
        // An undivided run numbers from the global state count; a divided run numbers from this
        // part's state buffer.
        const int64_t number = parts <= 1 ? rsk_global_states(con) : con->run_block->state_buffer.append_index;
        // This is kept so that counter [2] can be put back to the first item's number after the
        // loop.
        if (i == 0) first_number = number;
        // The states other parts make of the item before this part's range count first, those
        // after it below; an item without states counts nowhere.
        if (has_points(item) && parts > 1) rsk_count_elsewhere(con, n * item.first);
        // The append index before and after `make` gives the count of states this item added.
        const int64_t before = con->run_block->state_buffer.append_index;
        const int rc = make(con, run, work, item, i);
        if (rc != 0) return rc;
        // Only an item left with states gets the trailing count; a skipped or missing item adds
        // nothing after its range.
        if (item.status == RSKGRID_STATES && parts > 1) rsk_count_elsewhere(con, n * (m - item.end));
        // Counters [0] and [1] are overwritten by each item, so only the last item's range
        // remains.
        run->state_counters[0] = item.first;
        run->state_counters[1] = item.end;
        run->state_counters[2] = number;
        // Example: items numbered 10 and 25, where the last adds 5 states, end with [2] = 10
        // (after the loop) and [3] = 30.
        run->state_counters[3] = number + (con->run_block->state_buffer.append_index - before);
    }
    if (first_number >= 0) run->state_counters[2] = first_number;
    return 0;
}

int rsk_grid_read_back(RSKCON* con, RSKANLPROC* run, RSKGRIDREADER read) {
    auto* work = static_cast<RSKGRIDWORK*>(run != nullptr ? run->work : nullptr);
    if (con == nullptr || work == nullptr) return 1;
    int32_t part = 1, parts = 1;
    rsk_shift_part(con, &part, &parts);
    for (int32_t i = 0; i < work->count; ++i) {
        RSKGRIDITEM& item = work->items[i];
        // This gives the same first and end as rsk_grid_states, so a read-back item covers the
        // range its states were made over.
        rsk_part_points(part, parts, item.points[0], &item.first, &item.end);
        const int rc = read(con, run, work, item);
        if (rc != 0) return rc;
    }
    return 0;
}

int rsk_grid_rows(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds, bool pairs) {
    auto* work = static_cast<RSKGRIDWORK*>(run->work);
    if (work == nullptr || area == nullptr || writer == nullptr) return 1;
    RSKRUNRESULTS& results = con->run_block->result_sets;
    RSKROWVALUES& row = results.row;
    // The counter rises once per call, not once per row.
    ++results.context.row_counter;
    int rc = 0;
    for (int32_t i = 0; i < work->count; ++i) {
        const RSKGRIDITEM& item = work->items[i];
        // Skipped and missing items write no rows.
        if (item.status != RSKGRID_STATES) continue;
        rsk_put_name(row.name, sizeof row.name, item.variable[0]);
        rsk_put_label(row.label, sizeof row.label, item.variable[0]);
        if (pairs) {
            rsk_put_name(row.name2, sizeof row.name2, item.variable[1]);
            rsk_put_label(row.label2, sizeof row.label2, item.variable[1]);
        }
        // A curve's factor has one point across (n = 1): its records follow its points.
        for (int64_t i1 = 0; i1 < item.points[0]; ++i1) {
            // Point numbers are 1-based, while amounts are indexed from the item's offset at 0.
            row.x = static_cast<double>(i1 + 1);
            row.factor1 = work->amounts[item.amounts[0] + i1];
            for (int64_t i2 = 0; i2 < item.points[1]; ++i2) {
                if (pairs) {
                    row.y = static_cast<double>(i2 + 1);
                    row.factor2 = work->amounts[item.amounts[1] + i2];
                }
                // The second factor varies fastest: with record 10, points[1] = 4, i1 = 2 and i2 =
                // 3, the record read is 21.
                rsk_put_point(&row, rsk_point_load(area, item.record + i1 * item.points[1] + i2));
                const int w = writer(con, resds);
                // A failing write does not stop the loop; the highest code seen is returned.
                if (w > rc) rc = w;
            }
        }
    }
    return rc;
}

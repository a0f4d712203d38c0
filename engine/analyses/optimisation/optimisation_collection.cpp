// Collection of the optimisation's decision cells: the aggregation hands the cells of its first
// base page in key order; each cell's key goes into a hashed table, its current value into the
// total, and its simulated values become scenario values per output group, horizon and draw.
#include <cstdint>
#include <cstddef>
#include <cstring>

#include "engine/analyses/optimisation/optimisation_constraints.h"
#include "engine/analyses/optimisation/optimisation_measures.h"
#include "engine/analyses/optimisation/optimisation_run.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/upcall_table.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Allocation sized in 64 bits: a product that does not fit is refused as out of memory.
void* alloc_array(RSKCON* con, int64_t count, int64_t element, const char* label) {
    if (count < 0 || element <= 0 || count > INT64_MAX / element) {
        rsk_upcalls.rskmem_no_memory(con, SIZE_MAX, label);
        return nullptr;
    }
    const int64_t bytes = count * element;
    return rsa_run_alloc(con, static_cast<size_t>(bytes > 0 ? bytes : 8), label);
}

double cell_current_value(const uint8_t* cell) {
    double value;
    std::memcpy(&value, cell + offsetof(RSKCELLHEAD, value_sum), sizeof value);
    return value;
}

// The simulation's output variables are sums over the cell's positions: their base is the cell's
// current value, so a profit or loss in a draw becomes a return on the cell's value.
constexpr uint8_t kScenarioFlags = kOptBaseIsCurrentValue;

// After the last cell: the keys in cell order, the weights, the valid draws and the means.
void complete_cells(RSKOPTRUN* opt) {
    RSKOPTRES& res = opt->res;
    const RSKNAMEREC& name = opt->run->analysis->name.name;
    if (opt_cells_end(&res) != 0) {
        opt->weights_undefined = 1;
        xpmlog(598, 8143, name.length, name.text);
    }
    for (int32_t g = 0; g < res.groups; ++g)
        for (int32_t h = 0; h < res.horizons; ++h) {
            RSKOPTINFO* info = rsaport_info(opt, g, h);
            if (!opt->weights_undefined)
                opt_scenarios_over_book(info, res.n, res.draws, res.table.total_value, opt->value_mode);
            const int32_t valid = opt_scenario_means(info, res.n, res.draws);
            if (valid > res.n && !opt->weights_undefined) continue;
            info->missing = 1;
            ++res.missing_pairs;
            for (int32_t c = 0; c < res.n; ++c) info->means[c] = qor::missing();
            if (!opt->weights_undefined) xpmlog(598, 8129, valid, res.n, name.length, name.text, g, h + 1);
        }
}

// A decision cell without a scenario value in any draw (no position of it has a value, or under
// returns it has no current value to divide by) leaves every draw out of every group and horizon:
// no cell can be weighed then, so the cell is named before the pairs are reported missing and the
// analysis fails. Solving over the other cells instead would optimise another portfolio.
void name_unvalued_cell(RSKCON* con, const RSKOPTRUN* opt) {
    const RSKNAMEREC& name = opt->run->analysis->name.name;
    char cell[256];
    const int length = rsasim_cell_name(con, cell, static_cast<int>(sizeof cell));
    xpmlog(598, 8146, length, cell, name.length, name.text);
}

}  // namespace

int optstra(RSKCON* con, void* argument, int count, int key_size) {
    RSKOPTRUN* opt = rsaport_state(static_cast<RSKANLPROC*>(argument));
    if (opt == nullptr) return 1;
    RSKOPTRES& res = opt->res;
    const RSKNAMEREC& name = opt->run->analysis->name.name;
    // An empty first page leaves nothing to weigh (and no table to size).
    if (count < 1) {
        xpmlog(598, 8134, 0, name.length, name.text);
        return 1;
    }
    if (count > kRskOptLpLargestIndex || res.draws > kRskOptLpLargestIndex) {
        xpmlog(598, 8144, name.length, name.text, count > res.draws ? count : res.draws);
        return 1;
    }
    if (opt_cells_begin(con, &res, count, key_size) != 0) return 1;
    res.n = count;
    const int32_t pairs = res.groups * res.horizons;
    opt->cell_records = static_cast<uint8_t**>(alloc_array(con, count, sizeof(uint8_t*), "optimization cell info structure"));
    res.work = static_cast<double*>(alloc_array(con, res.draws, sizeof(double), "optimization data vector"));
    res.work_length = res.draws;
    res.info = static_cast<RSKOPTINFO*>(alloc_array(con, pairs, sizeof(RSKOPTINFO), "optimization scenarios and results"));
    res.results = static_cast<RSKOPTRESULT*>(alloc_array(con, pairs, sizeof(RSKOPTRESULT), "optimization scenarios and results"));
    if (opt->cell_records == nullptr || res.work == nullptr || res.info == nullptr || res.results == nullptr) return 1;
    const RSKANLOPT& definition = opt->run->analysis->optimisation;
    constexpr const char* kLabel = "optimization scenarios and results";
    for (int32_t g = 0; g < res.groups; ++g)
        for (int32_t h = 0; h < res.horizons; ++h) {
            RSKOPTINFO* info = rsaport_info(opt, g, h);
            RSKOPTRESULT* result = rsaport_results(opt, g, h);
            const int32_t targets = definition.target_counts[h];
            info->excluded = static_cast<uint8_t*>(alloc_array(con, res.draws, 1, kLabel));
            info->means = static_cast<double*>(alloc_array(con, count, sizeof(double), kLabel));
            info->scenarios = static_cast<double*>(alloc_array(con, static_cast<int64_t>(res.draws) * count, sizeof(double), kLabel));
            result->target_count = targets;
            result->solved = static_cast<uint8_t*>(alloc_array(con, targets, 1, kLabel));
            result->objective = static_cast<double*>(alloc_array(con, targets, sizeof(double), kLabel));
            result->constraint = static_cast<double*>(alloc_array(con, targets, sizeof(double), kLabel));
            result->targets = static_cast<double*>(alloc_array(con, targets, sizeof(double), kLabel));
            if (info->excluded == nullptr || info->means == nullptr || info->scenarios == nullptr ||
                result->solved == nullptr || result->objective == nullptr || result->constraint == nullptr ||
                result->targets == nullptr)
                return 1;
            result->current_objective = result->current_constraint = qor::missing();
            for (int32_t k = 0; k < targets; ++k) {
                result->targets[k] = definition.targets[h][k];
                result->objective[k] = result->constraint[k] = qor::missing();
            }
        }
    return 0;
}

int optsceng(RSKCON* con, void* argument, void* user_data, int index, const char* key) {
    RSKANLPROC* run = static_cast<RSKANLPROC*>(argument);
    RSKOPTRUN* opt = rsaport_state(run);
    RSKSIMWORK* w = rsasim_work(run);
    if (opt == nullptr || w == nullptr || index < 0 || index >= opt->res.n) return 1;
    RSKOPTRES& res = opt->res;
    uint8_t* cell = static_cast<uint8_t*>(user_data);
    opt->cell_records[index] = cell;
    const double current = cell_current_value(cell);
    if (opt_cells_add(con, &res, key, current) == nullptr) return 1;
    uint8_t* area = cell + run->cell_offset;
    bool valued = false;
    for (int32_t g = 0; g < res.groups; ++g)
        for (int32_t h = 0; h < res.horizons; ++h) {
            RSKOPTINFO* info = rsaport_info(opt, g, h);
            const uint8_t* values = rsasim_values(w, rsasim_block(w, area, g, h, opt->output_variable));
            for (int32_t s = 0; s < res.draws; ++s) {
                double* slot = &info->scenarios[static_cast<int64_t>(s) * res.n + index];
                const double r = opt_scenario_value(rsasim_get(values, s), current, kScenarioFlags, opt->value_mode);
                if (!qor::is_missing(r)) valued = true;
                if (info->excluded[s] != 0) {
                    *slot = qor::missing();
                    continue;
                }
                *slot = r;
                if (qor::is_missing(r)) info->excluded[s] = 1;
            }
        }
    if (!valued) name_unvalued_cell(con, opt);
    if (index == res.n - 1) complete_cells(opt);
    return 0;
}

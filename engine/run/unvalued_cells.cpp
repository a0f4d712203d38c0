// A cell whose every position went without value (a pricing that failed, a refused Holding, a
// risk factor or variable without value) has no value of any kind: its sums started at 0 and no
// position added to them, so each is made missing before the cell's results finish and are
// written. The roll-up has already run: a parent holding a valued position keeps the sum of
// what its valued positions gave, as each unvalued position adds nothing to its cell.
#include <cstring>

#include "engine/analyses/simulation/simulation_run.h"
#include "engine/run/project_run_support.h"
#include "engine/run/unvalued_cells.h"
#include "engine/tables/cashflow_analysis_records.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"

using namespace rskrun_support;

namespace {

void put_missing(uint8_t* slot) {
    const double none = qor::missing();
    std::memcpy(slot, &none, sizeof none);
}

// An area that holds nothing but doubles (sums, deltas, curve points, scenario records).
void blank_doubles(uint8_t* area, int32_t bytes) {
    for (int32_t at = 0; at + 8 <= bytes; at += 8) put_missing(area + at);
}

// The replication values of every block of a simulation area; the blocks' statistics are
// formed from them when the cell finishes.
void blank_replications(RSKANLPROC* result, uint8_t* area) {
    const RSKSIMWORK* w = rsasim_work(result);
    if (w == nullptr) return;
    for (int32_t k = 0; k < w->var_types; ++k)
        for (int32_t h = 0; h < w->horizon_count; ++h)
            for (int32_t v = 0; v < w->outv_count; ++v) {
                uint8_t* values = rsasim_values(w, rsasim_block(w, area, k, h, v));
                for (int64_t r = 0; r < w->replications; ++r) rsasim_set(values, r, qor::missing());
            }
}

void blank_result(RSKANLPROC* result, uint8_t* area) {
    switch (kind_of(result)) {
    case RSKANL_SENSITIVITY: case RSKANL_PLCURVE: case RSKANL_PLSURFACE: case RSKANL_SCENARIO:
    case RSKANL_DELTANORMAL: case RSKANL_POSEQ:
        blank_doubles(area, result->cell_size);
        return;
    case RSKANL_COVSIM: case RSKANL_MODELSIM: case RSKANL_HISTSIM: case RSKANL_SERIESSIM: case RSKANL_POTEXP:
        blank_replications(result, area);
        return;
    case RSKANL_CASHFLOW:
        switch (tool_of(result)) {
        case RSKCFL_PARTIAL: case RSKCFL_SCENARIO: blank_doubles(area, result->cell_size); return;
        case RSKCFL_COVARIANCE: case RSKCFL_HISTORICAL: case RSKCFL_SERIES: case RSKCFL_MODEL:
            blank_replications(result, area);
            return;
        default: return;   // the traditional tool keeps its buckets among the output variables
        }
    default:
        // Current exposure and optimisation keep their own records of what they could not value.
        return;
    }
}

}  // namespace

bool rsk_cell_unvalued(const RSKCELLHEAD* cell) {
    return cell != nullptr && cell->positions > 0 && cell->missing >= cell->positions;
}

void rsk_blank_unvalued_cell(RSKCON* con, void* record) {
    RSKRUNBLOCK* run = con->run_block;
    auto* cell = static_cast<uint8_t*>(record);
    if (run == nullptr || !rsk_cell_unvalued(static_cast<const RSKCELLHEAD*>(record))) return;
    // Its value and exposure sums, which SUMMARY shows and every analysis measures against (a
    // simulation's and COMBINE's MtM, BaseCaseValue and current exposure among them).
    auto* head = static_cast<RSKCELLHEAD*>(record);
    const double none = qor::missing();
    head->value_sum = head->exposure_sum = head->positive_exposure = head->subtracted_exposure = none;
    head->nonnegative_sum = head->negative_sum = none;
    // The output variables summed over the positions (bucket amounts, value-weighted variables).
    for (int32_t i = 0; i < run->loop.ppvar_count; ++i)
        if (run->loop.ppvars[i].offset >= static_cast<int32_t>(sizeof(RSKCELLHEAD))) put_missing(cell + run->loop.ppvars[i].offset);
    if (run->output_variables != nullptr)
        for (const RSKOUTVAR* v = run->output_variables->first; v != nullptr; v = v->next_in_order)
            if (v->cell_offset >= static_cast<int32_t>(sizeof(RSKCELLHEAD))) put_missing(cell + v->cell_offset);
    for (RSKANLPROC* result = run->analyses_head; result != nullptr; result = result->next)
        if (!result->failed && result->cell_size > 0) blank_result(result, cell + result->cell_offset);
}

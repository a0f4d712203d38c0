// The two kinds that make no states: mark-to-market, whose build only names the kind for the result
// rows, and current exposure, whose build reserves the exposure value that every position's price
// vector then carries ahead of the base case.
#include "engine/analyses/shared/analysis_phases.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"

namespace {
constexpr int32_t kMarkToMarketLabel = 5601;
constexpr int32_t kCurrentExposureLabel = 5614;
constexpr int32_t kCurrentExposureCellBytes = 24;
}  // namespace

int rsamtm0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS*) {
    if (con == nullptr || run == nullptr) return 1;
    // Its rows (and the levels of its databases) carry the analysis type "Mark-to-Market".
    run->label = kMarkToMarketLabel;
    return 0;
}

int rsacex0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS*) {
    if (con == nullptr || run == nullptr) return 1;
    run->label = kCurrentExposureLabel;
    run->cell_size = kCurrentExposureCellBytes;
    if (con->run_block != nullptr) {
        con->run_block->current_exposure = 1;
        // Each price row carries the exposure beside the value; the rows are laid out after
        // the builds, and a mitigation pass replaces it by the mitigated exposure.
        con->run_block->second_value = 1;
    }
    return 0;
}

// The generation of the runs (engine/compiler/run_generation.h).
#include <atomic>

#include "engine/compiler/run_generation.h"

namespace {
// Runs started in this process: any run that starts makes what threads kept of earlier ones old.
std::atomic<uint64_t> generation{1};
}  // namespace

void rskbif_run_started() { generation.fetch_add(1, std::memory_order_acq_rel); }
uint64_t rskbif_generation() { return generation.load(std::memory_order_acquire); }

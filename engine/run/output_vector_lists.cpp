// The output-vector lists of OUTV_ELEM: built once per run from the run's output variables that
// are elements of arrays, and filled from a cell before its post methods run.
#include "engine/run/output_vector_lists.h"

#include <algorithm>
#include <cstring>

#include "engine/builtins/builtins.h"
#include "engine/run/project_run.h"
#include "engine/run/project_run_support.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"

using namespace rskrun_support;

struct RSKOUTVSTORE {
    RSKOUTVLIST list;
    RSKOUTVELEM* elements;
    const RSKOUTVAR** entries;       // the output variable of each element
    double* values;                  // each element's value in the current cell
};

namespace {

// An element of an array output variable placed in the cell.
bool array_element(const RSKOUTVAR* e) {
    return e->cell_offset >= 0 && e->variable != nullptr && e->variable->data_type == RSKDTYPE_ARRAY;
}

// The run's store, made on first use: null out of memory.
RSKOUTVSTORE* store_of(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKBUILTINRUN& builtins = run->builtins;
    if (builtins.outv_store != nullptr) return builtins.outv_store;
    int32_t count = 0;
    for (const RSKOUTVAR* e = run->output_variables->first; e != nullptr; e = e->next_in_order)
        if (array_element(e)) ++count;
    const size_t n = static_cast<size_t>(std::max(count, 1));
    auto* store = static_cast<RSKOUTVSTORE*>(run_alloc(con, sizeof(RSKOUTVSTORE), "output vectors", RSKMEM_RESULTS));
    if (store == nullptr) return nullptr;
    store->elements = static_cast<RSKOUTVELEM*>(run_alloc(con, sizeof(RSKOUTVELEM) * n, "output vectors", RSKMEM_RESULTS));
    store->entries = static_cast<const RSKOUTVAR**>(run_alloc(con, sizeof(RSKOUTVAR*) * n, "output vectors", RSKMEM_RESULTS));
    store->values = static_cast<double*>(run_alloc(con, sizeof(double) * n, "output vectors", RSKMEM_RESULTS));
    if (store->elements == nullptr || store->entries == nullptr || store->values == nullptr) return nullptr;
    int32_t k = 0;
    for (const RSKOUTVAR* e = run->output_variables->first; e != nullptr; e = e->next_in_order) {
        if (!array_element(e)) continue;
        RSKOUTVELEM& element = store->elements[k];
        element.name_length = e->name_length;
        std::memcpy(element.name, e->name, static_cast<size_t>(e->name_length));
        element.statistics[RSKOUTV_MTM] = element.statistics[RSKOUTV_VALUE] = &store->values[k];
        store->entries[k++] = e;
    }
    store->list = RSKOUTVLIST{store->elements, count};
    builtins.outv_store = store;
    return store;
}

}  // namespace

int rskrun_publish_output_vectors(RSKCON* con, const void* record, char phase) {
    RSKRUNBLOCK* run = con->run_block;
    rskrun_withdraw_output_vectors(con);
    if (run->output_variables == nullptr || record == nullptr) return 0;
    RSKOUTVSTORE* store = store_of(con);
    if (store == nullptr) return 1;
    for (int32_t k = 0; k < store->list.count; ++k)
        std::memcpy(&store->values[k], static_cast<const uint8_t*>(record) + store->entries[k]->cell_offset,
                    sizeof(double));
    run->builtins.outv_phase = phase;
    if (phase == 'R') run->builtins.post_pricing = &store->list;
    else run->builtins.post_valuation = &store->list;
    return 0;
}

void rskrun_withdraw_output_vectors(RSKCON* con) {
    RSKBUILTINRUN& builtins = con->run_block->builtins;
    builtins.post_pricing = nullptr;
    builtins.post_valuation = nullptr;
    builtins.outv_phase = 0;
}

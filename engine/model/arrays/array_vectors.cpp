// The vectors an array owns: allocation from the current pool with the count kept beside each
// vector, and sized release with that count (never with the current element count).
#include "engine/model/arrays/array_vectors.h"
#include "common/memory/pool_memory.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/tables/variable_record.h"

namespace {

// Gives the vector back with the byte size it was taken with (sizeof(T) times the kept count),
// then resets pointer and count, so a second call or a later allocation finds nothing to free; a
// null vector only has its count reset to 0.
template <typename T>
void free_vector(RSKCON* con, T*& vector, uint32_t& allocated) {
    if (vector != nullptr) vmfree_handler(con->current_pool, vector, sizeof(T) * allocated, QOR_FREE_SIZED);
    vector = nullptr;
    allocated = 0;
}

// Frees the old vector first, so a resize releases the old size, not the new one. The count is set
// only on success, so after a failed allocation the pointer is null and the count is 0. For
// example, n = 5 doubles asks for 40 bytes and keeps the count 5.
template <typename T>
int allocate_vector(RSKCON* con, T*& vector, uint32_t& allocated, int n, const char* label) {
    free_vector(con, vector, allocated);
    const size_t bytes = sizeof(T) * static_cast<size_t>(n);
    vector = static_cast<T*>(vmalcp_handler(con->current_pool, bytes, QOR_ALLOC_ZERO));
    if (vector == nullptr) {
        rsknomem(con, bytes, label);
        return 1;
    }
    allocated = static_cast<uint32_t>(n);
    return 0;
}

}  // namespace

int rskary_allocate_elements(RSKCON* con, RSKVARIABLE* array, int n) {
    return allocate_vector(con, array->elements, array->elements_allocated, n, "array elements list");
}

int rskary_allocate_maturities(RSKCON* con, RSKVARIABLE* array, int n) {
    return allocate_vector(con, array->maturities, array->maturities_allocated, n, "array maturity values list");
}

double* rskary_allocate_derivatives(RSKCON* con, RSKVARIABLE* array, int which, int n) {
    // which = 1 selects the first-derivative pair; any other value selects the second, so pointer
    // and count always come from the same pair.
    double*& vector = which == 1 ? array->first_derivatives : array->second_derivatives;
    uint32_t& allocated = which == 1 ? array->first_derivatives_allocated : array->second_derivatives_allocated;
    // On failure rsknomem has already reported, and null is answered.
    return allocate_vector(con, vector, allocated, n, "array of derivatives") == 0 ? vector : nullptr;
}

void rskary_free_vectors(RSKCON* con, RSKVARIABLE* array) {
    free_vector(con, array->elements, array->elements_allocated);
    free_vector(con, array->maturities, array->maturities_allocated);
    free_vector(con, array->first_derivatives, array->first_derivatives_allocated);
    free_vector(con, array->second_derivatives, array->second_derivatives_allocated);
}

// The library of the parts a run reads back, named in the run's entries once its output object
// exists.
#include "engine/run/parts_library.h"

#include <cstddef>
#include <cstring>

#include "engine/tables/output_records.h"

// An entry that reads earlier parts back without naming their library reads them from this run's
// output library, where the parts' runs wrote them: from here on it names that library, so that
// the merges of the parts' members and the readers of their prices find them.
void rskrun_name_parts_library(const RSKRUNBLOCK* run, RSKRUNPARMS* parms) {
    const RSKOUTOBJ* output = run->outputs[RSKOUT_MAIN];
    if (output == nullptr) return;
    for (int32_t i = 0; i < parms->entry_count; ++i) {
        RSKPORTENTRY& entry = parms->entries[i];
        const bool unnamed = entry.file_ref[0] == ' ' || entry.file_ref[0] == '\0';
        if (entry.kind != RSKPORT_PRICE && unnamed) {
            std::memset(entry.file_ref, ' ', sizeof entry.file_ref);
            for (size_t k = 0; k < sizeof entry.file_ref && output->libref[k] != '\0'; ++k)
                entry.file_ref[k] = output->libref[k];
        }
    }
}

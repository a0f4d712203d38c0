// Which writer a catalog transaction belongs to: each procedure step is one writer (a step nested
// in another, through SUBMIT, is a writer of its own), so that a step tells its own changes of an
// environment's catalog from another's save, in this process as in another.
#pragma once

#include <cstdint>

namespace qor::runtime {

// Makes a new writer current for a step; the previous one is handed back to restore at its end.
uint64_t enter_catalog_writer();
void leave_catalog_writer(uint64_t previous);

}  // namespace qor::runtime

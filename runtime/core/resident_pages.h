// Giving back to the system the pages of program code and constants that a finished phase of
// the process (a compile) left mapped and the rest of the run may not need.
#pragma once

#include <cstddef>

#include "host/export.h"

namespace qor::runtime {

// Unmaps from this process the pages of the loaded libraries' read-only segments (code,
// constants, unwind tables) that hold the file's own bytes; a later use maps them again from
// the page cache. Pages that were changed in memory (a debugger's breakpoint) stay. Returns the
// bytes unmapped.
QOR_HOST_API size_t release_clean_code_pages();

}  // namespace qor::runtime

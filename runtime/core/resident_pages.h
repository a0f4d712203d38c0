// Giving back to the system the memory a finished phase of the process no longer needs: the
// pages of program code and constants its work brought in, and the heap it freed.
#pragma once

#include <cstddef>

#include "host/export.h"

namespace qor::runtime {

// Unmaps from this process the pages of the loaded libraries' read-only segments (code,
// constants, unwind tables) that hold the file's own bytes; a later use maps them again from
// the page cache. Pages that were changed in memory (a debugger's breakpoint) stay. Returns the
// bytes unmapped.
QOR_HOST_API size_t release_clean_code_pages();

// Once a compile is done: the code pages its compiler ran (and those nothing has used since
// start-up), and the heap it freed, in every thread's allocator arena.
QOR_HOST_API void release_after_compile();

}  // namespace qor::runtime

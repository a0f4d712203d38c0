// What the fuzz targets that reach the engine and catalog modules share: the log and print files
// silenced and both modules installed, once per process.
#pragma once
#include "host/kernel.h"
#include "runtime/core/print_internal.h"

namespace fuzz_support {

// True once the engine (vector 381) and catalog storage (vector 383) are installed.
inline bool install_engine_modules() {
    qor_print_set_log_file("/dev/null");
    qor_print_set_print_file("/dev/null");
    return wiinstl((14 << 16) | 381, "TOLVANEA", 1) == 0 && wiinstl((14 << 16) | 383, "TOLVANEC", 1) == 0;
}

}  // namespace fuzz_support

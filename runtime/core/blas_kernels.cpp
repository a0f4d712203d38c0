// Fixing OpenBLAS's kernels before the solvers' libraries load it (see blas_kernels.h).
#include "runtime/core/blas_kernels.h"

#include <cstdlib>
#include <mutex>

namespace qor::runtime {

void fix_blas_kernels() {
    static std::once_flag fixed;
    std::call_once(fixed, [] {
        // OpenBLAS reads the variable once, when it is loaded: the libraries that load it are
        // opened after this, on the thread that opens modules, while no other thread reads the
        // environment. A choice the user made stands (setenv does not overwrite it).
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) setenv("OPENBLAS_CORETYPE", "Haswell", 0);
    });
}

}  // namespace qor::runtime

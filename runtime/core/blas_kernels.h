// The kernels of the BLAS the solvers' libraries load (OpenBLAS on Debian), fixed before the first
// of those libraries is opened, so that an optimisation gives the same bits on every server.
#pragma once

namespace qor::runtime {

// Before a library that may load OpenBLAS is opened: where the processor has AVX2 and fused
// multiply-add and the user has not chosen, OpenBLAS is told to take its Haswell kernels.
// OpenBLAS otherwise picks its kernels, and the blocking that orders their sums, by the
// processor it finds when it is loaded: the same optimisation then ended a few units in the
// last place apart on two AMD EPYC servers (one took the AVX-512 kernels, the other the Zen
// ones). Every x86-64 processor with fused multiply-add runs the Haswell kernels, as it runs the
// methods' mathematical functions, which make the same choice. Once per process; safe to call
// again.
void fix_blas_kernels();

}  // namespace qor::runtime

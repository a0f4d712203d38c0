// PROC LINPROG's way to its solver: the library libqorclp (Clp), opened from the directory of
// the runtime's own library on the first solve and kept for the rest of the process. It is not
// linked to the runtime because Clp's LAPACK may start threads when it is loaded: threads started
// before qor blocks the ending signals could take them, and the run would end without removing
// WORK and its staging files.
#include "runtime/procs/linprog_solve.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "runtime/core/blas_kernels.h"

namespace qor::runtime {

namespace {

using clp_solve_fn = void (*)(const LpProgramme*, long, LpSolution*);

constexpr const char* kLibrary = "libqorclp.so";

struct SolverLibrary {
    clp_solve_fn solve = nullptr;
    std::string failure;   // why it could not be opened
};

const SolverLibrary& solver_library() {
    static SolverLibrary library;
    static std::once_flag opened;
    std::call_once(opened, [] {
        Dl_info self{};
        std::string path = kLibrary;
        if (dladdr(reinterpret_cast<void*>(&lp_outcome_word), &self) && self.dli_fname) {
            std::string own = self.dli_fname;
            size_t slash = own.rfind('/');
            if (slash != std::string::npos) path = own.substr(0, slash + 1) + kLibrary;
        }
        fix_blas_kernels();   // Clp's LAPACK is OpenBLAS's
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            library.failure = "the solver library " + path + " could not be opened: " + (why ? why : "unknown error");
            return;
        }
        library.solve = reinterpret_cast<clp_solve_fn>(dlsym(handle, "qor_clp_solve"));
        if (!library.solve) library.failure = "the solver library " + path + " has no entry qor_clp_solve";
    });
    return library;
}

}  // namespace

const char* lp_outcome_word(LpOutcome outcome) {
    switch (outcome) {
        case LpOutcome::Successful: return "SUCCESSFUL";
        case LpOutcome::Infeasible: return "INFEASIBLE";
        case LpOutcome::Unbounded: return "UNBOUNDED";
        case LpOutcome::IterationLimit: return "ITERLIMIT";
        case LpOutcome::Failed: break;
    }
    return "FAILED";
}

LpSolution solve_lp(const LpProgramme& programme, long max_iterations) {
    LpSolution solution;
    const SolverLibrary& library = solver_library();
    if (!library.solve) {
        solution.detail = library.failure;
        return solution;
    }
    library.solve(&programme, max_iterations, &solution);
    return solution;
}

}  // namespace qor::runtime

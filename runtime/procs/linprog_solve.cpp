// PROC LINPROG's way to its solver, and the host's mixed-integer service (xlpmip,
// host/mixed_integer.h): the library libqorclp (Clp and Cbc), opened from the directory of the
// runtime's own library on the first solve and kept for the rest of the process. It is not
// linked to the runtime because Clp's LAPACK may start threads when it is loaded: threads started
// before qor blocks the ending signals could take them, and the run would end without removing
// WORK and its staging files.
#include "runtime/procs/linprog_solve.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "host/mixed_integer.h"
#include "runtime/core/blas_kernels.h"

namespace qor::runtime {

namespace {

using clp_solve_fn = void (*)(const LpProgramme*, long, LpSolution*);
using cbc_solve_fn = void (*)(const qor_mip_problem*, qor_mip_result*);

constexpr const char* kLibrary = "libqorclp.so";

struct SolverLibrary {
    clp_solve_fn solve = nullptr;
    cbc_solve_fn solve_mixed = nullptr;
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
        library.solve_mixed = reinterpret_cast<cbc_solve_fn>(dlsym(handle, "qor_cbc_solve"));
        if (library.solve && !library.solve_mixed)
            library.failure = "the solver library " + path + " has no entry qor_cbc_solve";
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

int xlpmip(const qor_mip_problem* problem, qor_mip_result* result) {
    using qor::runtime::solver_library;
    result->status = QOR_MIP_FAILED;
    result->objective = result->bound = result->seconds = 0.0;
    result->detail[0] = '\0';
    const qor_mip_problem& p = *problem;
    bool sound = p.columns > 0 && p.rows >= 0 && p.cost && p.column_lower && p.column_upper && p.whole &&
                 p.row_start && p.row_lower && p.row_upper && result->point && p.row_start[0] == 0;
    for (int32_t i = 0; sound && i < p.rows; ++i) sound = p.row_start[i + 1] >= p.row_start[i];
    for (int64_t e = 0; sound && e < p.row_start[p.rows]; ++e)
        sound = p.column_index && p.value && p.column_index[e] >= 0 && p.column_index[e] < p.columns &&
                std::isfinite(p.value[e]);
    // Every number a solver reads must be one it can hold: a lower bound of +infinity (or an upper
    // of -infinity) or a cost that is not finite is no programme, and Clp faults on it.
    for (int32_t j = 0; sound && j < p.columns; ++j)
        sound = std::isfinite(p.cost[j]) && !std::isnan(p.column_lower[j]) && !std::isnan(p.column_upper[j]) &&
                p.column_lower[j] != HUGE_VAL && p.column_upper[j] != -HUGE_VAL;
    for (int32_t i = 0; sound && i < p.rows; ++i)
        sound = !std::isnan(p.row_lower[i]) && !std::isnan(p.row_upper[i]) && p.row_lower[i] != HUGE_VAL &&
                p.row_upper[i] != -HUGE_VAL;
    if (!sound) {
        std::snprintf(result->detail, sizeof result->detail, "the programme handed over is malformed");
        return 1;
    }
    const auto& library = solver_library();
    if (!library.solve_mixed) {
        std::snprintf(result->detail, sizeof result->detail, "%s", library.failure.c_str());
        return 0;
    }
    library.solve_mixed(problem, result);
    return 0;
}

// The deterministic functions' one-number forms and the dispatch of their lane forms: SLEEF's
// deterministic variants ("finz", the same bits at every width on every processor with fused
// multiply-add) for exp, log and pow, and the normal law of normal_lanes.h over them. A lane
// form runs the kernel of the widest instruction set the processor has, else the one-number
// form lane by lane: the bits are the same either way.
#include "host/deterministic_math.h"

#include <sleef.h>

#include <cmath>

#include "host/missing.h"
#include "runtime/math/lane_kernels.h"
#include "runtime/math/normal_lanes.h"

// The one-number FMA variants, which sleef.h declares only to code compiled for FMA: they are
// called only on a processor that has it.
extern "C" {
double Sleef_finz_expd1_u10purecfma(double);
double Sleef_finz_logd1_u10purecfma(double);
double Sleef_finz_powd1_u10purecfma(double, double);
}

static_assert(__builtin_bit_cast(unsigned long long, qor::math::lanes::kMissing) == qor::kMissingTop,
              "the normal law's missing value is the host's '.'");

namespace {

// What the processor offers, asked once. A processor without fused multiply-add (x86-64 before
// 2013) runs SLEEF's FMA-free deterministic variants, whose last bits may differ from the
// FMA ones; every width and tier still agrees there, because every lane form then runs the
// one-number form.
struct Processor {
    bool fma;
    bool avx2;
    bool avx512;
};

Processor ask_processor() {
    __builtin_cpu_init();
    bool fma = __builtin_cpu_supports("fma");
    bool avx2 = fma && __builtin_cpu_supports("avx2");
    return {fma, avx2, avx2 && __builtin_cpu_supports("avx512f")};
}

const Processor kProcessor = ask_processor();

struct ScalarOps {
    using V = double;
    static double splat(double c) { return c; }
    static double exp(double x) { return kProcessor.fma ? Sleef_finz_expd1_u10purecfma(x) : Sleef_cinz_expd1_u10purec(x); }
    static double log(double x) {
        if (x != x) return x;   // as the lanes: a NaN unchanged, one NaN for a negative number
        if (x < 0.0) return qor::math::lanes::kLogOfNegative;
        return kProcessor.fma ? Sleef_finz_logd1_u10purecfma(x) : Sleef_cinz_logd1_u10purec(x);
    }
    static double sqrt(double x) { return std::sqrt(x); }
    static double fabs(double x) { return std::fabs(x); }
    // Correctly rounded with or without the instruction, so the same bits as the lanes' fma.
    static double fma(double a, double b, double c) { return std::fma(a, b, c); }
    static double select(bool m, double a, double b) { return m ? a : b; }
    static bool any(bool m) { return m; }
    static bool all(bool m) { return m; }
};

using Unary = double (*)(double);
using Kernel = void (*)(const double*, double*);

// n lanes through the widest kernel of at most that width, else one value at a time.
inline void run_lanes(int n, const double* x, double* out, Unary one, Kernel four, Kernel eight) {
    if (n == 8 && kProcessor.avx512) {
        eight(x, out);
    } else if (kProcessor.avx2) {
        for (int i = 0; i < n; i += 4) four(x + i, out + i);
    } else {
        for (int i = 0; i < n; ++i) out[i] = one(x[i]);
    }
}

}  // namespace

double qmexp(double x) { return ScalarOps::exp(x); }
double qmlog(double x) { return ScalarOps::log(x); }
double qmpow(double x, double y) {
    return kProcessor.fma ? Sleef_finz_powd1_u10purecfma(x, y) : Sleef_cinz_powd1_u10purec(x, y);
}
double qmprbnrm(double x) { return qor::math::lanes::normal_cdf<ScalarOps>(x); }
double qmdnsnrm(double x) { return qor::math::lanes::normal_density<ScalarOps>(x); }
double qmprobit(double p) { return qor::math::lanes::normal_quantile<ScalarOps>(p); }

using namespace qor::math;

void qmexp4(const double* x, double* out) { run_lanes(4, x, out, qmexp, exp_avx2, exp_avx512); }
void qmexp8(const double* x, double* out) { run_lanes(8, x, out, qmexp, exp_avx2, exp_avx512); }
void qmlog4(const double* x, double* out) { run_lanes(4, x, out, qmlog, log_avx2, log_avx512); }
void qmlog8(const double* x, double* out) { run_lanes(8, x, out, qmlog, log_avx2, log_avx512); }
void qmprbnrm4(const double* x, double* out) { run_lanes(4, x, out, qmprbnrm, normal_cdf_avx2, normal_cdf_avx512); }
void qmprbnrm8(const double* x, double* out) { run_lanes(8, x, out, qmprbnrm, normal_cdf_avx2, normal_cdf_avx512); }
void qmdnsnrm4(const double* x, double* out) {
    run_lanes(4, x, out, qmdnsnrm, normal_density_avx2, normal_density_avx512);
}
void qmdnsnrm8(const double* x, double* out) {
    run_lanes(8, x, out, qmdnsnrm, normal_density_avx2, normal_density_avx512);
}
void qmprobit4(const double* p, double* out) {
    run_lanes(4, p, out, qmprobit, normal_quantile_avx2, normal_quantile_avx512);
}
void qmprobit8(const double* p, double* out) {
    run_lanes(8, p, out, qmprobit, normal_quantile_avx2, normal_quantile_avx512);
}

void qmpow4(const double* x, const double* y, double* out) {
    if (kProcessor.avx2) {
        pow_avx2(x, y, out);
        return;
    }
    for (int i = 0; i < 4; ++i) out[i] = qmpow(x[i], y[i]);
}
void qmpow8(const double* x, const double* y, double* out) {
    if (kProcessor.avx512) {
        pow_avx512(x, y, out);
        return;
    }
    qmpow4(x, y, out);
    qmpow4(x + 4, y + 4, out + 4);
}

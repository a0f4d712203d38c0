// How the historical and series generators move a factor's base value by an observed change
// ratio, with the guards against underflow and overflow, and what they make of a value that
// cannot be computed (simulation_generators.h).
#include "common/numeric/linalg.h"
#include "engine/analyses/simulation/simulation_generators.h"
#include "host/missing.h"

int rsasim_uncomputed(double b, int32_t mode, double* out) {
    *out = mode == RSKADJUST_BASE ? b : qor::missing();
    return 1;
}

int rsasim_scaled_ratio(double b, double r, double s, int32_t mode, double* out) {
    if (s != 1) {
        int error = 0;
        r = zpower(r, s, &error);
        if (error != 0 || qor::is_missing(r)) return rsasim_uncomputed(b, mode, out);
    }
    if (r > 1 && b > kRskRatioLargest / r) return rsasim_uncomputed(b, mode, out);
    *out = b * r;
    return 0;
}

// The model fit tests' data: the rates history and a simultaneous pair, made by the same integer
// generator as tests/reference/model_fit_reference.py.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/missing.h"

namespace {

// The reference script's generator: a 64-bit congruential stream, normals as 12 uniforms less 6.
struct Generator {
    uint64_t state;
    double uniform() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1p-53;
    }
    double normal() {
        double total = 0.0;
        for (int i = 0; i < 12; ++i) total += uniform();
        return total - 6.0;
    }
};

struct History {
    std::vector<double> r, s, w, r2;   // r2: r two observations back
    std::vector<double> y1, y2, x1, x2;   // a simultaneous pair and its exogenous variables
    History() {
        Generator rates{20261212};
        double rate = 0.04, log_s = std::log(100.0);
        for (int t = 0; t < 500; ++t) {
            const double z1 = rates.normal(), z2 = rates.normal();
            if (t > 0) {
                rate = 0.01 + 0.75 * rate + 0.002 * z1;
                log_s = log_s + 0.0004 + 0.01 * (0.5 * z1 + std::sqrt(0.75) * z2);
            }
            r.push_back(rate);
            s.push_back(std::exp(log_s));
            w.push_back(1.0 + (t % 3));
        }
        for (size_t t = 0; t < r.size(); ++t) r2.push_back(t < 2 ? qor::make_missing() : r[t - 2]);
        // y1 = a + b y2 + f x1 + e1, y2 = c + g y1 + d x2 + e2 solved for y1 and y2
        Generator pair{777};
        const double a = 1.0, b = 0.4, f = 0.8, c = -0.5, g = 0.3, d = 1.2;
        for (int t = 0; t < 500; ++t) {
            const double z1 = pair.normal(), z2 = pair.normal(), z3 = pair.normal(), z4 = pair.normal();
            const double u1 = 1.0 + 0.5 * z1, u2 = 2.0 + 0.5 * z2, e1 = 0.3 * z3, e2 = 0.1 * z3 + 0.2 * z4;
            const double left = a + f * u1 + e1, right = c + d * u2 + e2, det = 1.0 - b * g;
            y1.push_back((left + b * right) / det);
            y2.push_back((right + g * left) / det);
            x1.push_back(u1);
            x2.push_back(u2);
        }
    }
};

}  // namespace

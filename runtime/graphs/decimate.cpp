// Decimation of a long series per pixel column: of each unbroken run of points falling in one
// column, the first, last, lowest and highest are kept, so the drawn line covers exactly the
// vertical extent the full data covers in that column, and its ends join the neighbours as before.
#include <algorithm>
#include <cmath>
#include "runtime/graphs/graph_internal.h"

using qor_graphs::present;

std::vector<std::size_t> qor_graph_decimate(const std::vector<double>& x, const std::vector<double>& y,
                                            double x_min, double x_max, int columns, std::size_t maxpoints) {
    const std::size_t count = std::min(x.size(), y.size());
    std::vector<std::size_t> kept;
    if (count <= maxpoints || columns < 1 || !(x_max > x_min)) {
        kept.resize(count);
        for (std::size_t k = 0; k < count; ++k) kept[k] = k;
        return kept;
    }
    const double per_unit = columns / (x_max - x_min);
    const auto column_of = [&](double value) {
        const double at = std::floor((value - x_min) * per_unit);
        return static_cast<long>(std::clamp(at, 0.0, static_cast<double>(columns - 1)));
    };
    // the run being gathered: points of one column with no gap between them
    bool open = false;
    long run_column = 0;
    std::size_t first = 0, last = 0, lowest = 0, highest = 0;
    bool gap_written = true;  // a leading gap needs no break
    const auto close_run = [&]() {
        if (!open) return;
        std::size_t picks[4] = {first, lowest, highest, last};
        std::sort(picks, picks + 4);
        for (std::size_t k = 0; k < 4; ++k) {
            if (k == 0 || picks[k] != picks[k - 1]) kept.push_back(picks[k]);
        }
        open = false;
    };
    for (std::size_t k = 0; k < count; ++k) {
        if (!present(x[k]) || !present(y[k])) {
            close_run();
            if (!gap_written) kept.push_back(k);  // one missing point marks the break
            gap_written = true;
            continue;
        }
        gap_written = false;
        const long column = column_of(x[k]);
        if (open && column != run_column) close_run();
        if (!open) {
            open = true;
            run_column = column;
            first = lowest = highest = k;
        }
        last = k;
        if (y[k] < y[lowest]) lowest = k;
        if (y[k] > y[highest]) highest = k;
    }
    close_run();
    return kept;
}

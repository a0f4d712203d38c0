// Render speed of a long series: one density-shaped SVG frame of 10^6 points (decimated per
// pixel column, written as text) against the least work any such drawing needs, one tight pass
// that finds each pixel column's lowest and highest value. The two sides run interleaved; the
// ratio of their medians is printed with the machine's load. The envelopes are cross-checked.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/graphs.h"

namespace {

constexpr std::size_t kPoints = 1000000;
constexpr int kColumns = 780;  // the main plot's pixel columns (docs/graphs.md)

struct Data {
    std::vector<double> x, y;
};

const Data& data() {
    static const Data d = [] {
        Data out;
        out.x.resize(kPoints);
        out.y.resize(kPoints);
        for (std::size_t k = 0; k < kPoints; ++k) {
            const double x = -6.0 + 12.0 * static_cast<double>(k) / (kPoints - 1);
            out.x[k] = x;
            out.y[k] = 0.97 * std::exp(-0.5 * x * x) * (1.0 + 0.05 * std::sin(37.0 * x));
        }
        return out;
    }();
    return d;
}

// The frame as the caller hands it over (filled once; the render reads it).
const qor_graph_density& density_graph() {
    static const qor_graph_density graph = [] {
        qor_graph_density g;
        g.header.titles = {"Distribution of P/L"};
        g.scaled = data().x;
        g.density = data().y;
        g.markers = {{"VaR", -1.645}};
        return g;
    }();
    return graph;
}

std::string render() { return qor_graph_svg_density(density_graph(), {}); }

// The reference: per pixel column over [x_min, x_max], the lowest and highest y.
void column_envelope(double x_min, double x_max, std::vector<double>* low, std::vector<double>* high) {
    const Data& d = data();
    low->assign(kColumns, INFINITY);
    high->assign(kColumns, -INFINITY);
    const double per_unit = kColumns / (x_max - x_min);
    for (std::size_t k = 0; k < kPoints; ++k) {
        long c = static_cast<long>((d.x[k] - x_min) * per_unit);
        c = c < 0 ? 0 : (c >= kColumns ? kColumns - 1 : c);
        if (d.y[k] < (*low)[c]) (*low)[c] = d.y[k];
        if (d.y[k] > (*high)[c]) (*high)[c] = d.y[k];
    }
}

void BM_RenderMillionPoints(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(render());
}
BENCHMARK(BM_RenderMillionPoints)->Unit(benchmark::kMillisecond);

void BM_ColumnEnvelope(benchmark::State& state) {
    std::vector<double> low, high;
    for (auto _ : state) {
        column_envelope(-6, 6, &low, &high);
        benchmark::DoNotOptimize(low.data());
    }
}
BENCHMARK(BM_ColumnEnvelope)->Unit(benchmark::kMillisecond);

// The decimated series keeps exactly the reference's envelope (the density axis runs -6 to 6).
bool envelopes_agree() {
    std::vector<double> low, high, kept_low(kColumns, INFINITY), kept_high(kColumns, -INFINITY);
    column_envelope(-6, 6, &low, &high);
    const Data& d = data();
    const double per_unit = kColumns / 12.0;
    for (std::size_t k : qor_graph_decimate(d.x, d.y, -6, 6, kColumns, QOR_GRAPH_MAXPOINTS_DEFAULT)) {
        long c = static_cast<long>((d.x[k] + 6) * per_unit);
        c = c < 0 ? 0 : (c >= kColumns ? kColumns - 1 : c);
        kept_low[c] = std::min(kept_low[c], d.y[k]);
        kept_high[c] = std::max(kept_high[c], d.y[k]);
    }
    return kept_low == low && kept_high == high;
}

void print_ratio() {
    std::vector<double> ours, reference;
    std::vector<double> low, high;
    for (int round = 0; round < 15; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(render());
        ours.push_back(bench::seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        column_envelope(-6, 6, &low, &high);
        benchmark::DoNotOptimize(low.data());
        reference.push_back(bench::seconds_since(t0));
    }
    const double o = bench::median(ours), r = bench::median(reference);
    std::printf("render of 10^6 points %.2f ms, per-column envelope pass %.2f ms, ratio %.2f (envelopes %s; %s)\n",
                o * 1e3, r * 1e3, o / r, envelopes_agree() ? "agree" : "DIFFER", bench::machine_line().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    print_ratio();
    benchmark::Shutdown();
    return 0;
}

// The finish phase of delta-normal value at risk (rsadvr4 over the cells' areas): 10,000 cells of
// 500 factors, each with an unconditional and four conditional quadratic forms, against the same
// forms computed through BLAS dspmv and a dot product (single-threaded OpenBLAS), each category's
// form over its own packed block of the matrix. Prints the ratio; the results must agree.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "common/numeric/zisub.h"
#include "engine/analyses/delta_normal/delta_normal.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"

#ifdef QOR_HAVE_LAPACK
extern "C" {
void dspmv_(const char* uplo, const int* n, const double* alpha, const double* ap, const double* x, const int* incx,
            const double* beta, double* y, const int* incy);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
}
#endif

namespace {

constexpr int kFactors = 500;
constexpr int kCategories = 4;
int g_cells = 10000;

struct Book {
    std::vector<double> matrix;      // packed lower triangle by rows (= upper by columns)
    std::vector<double> deltas;      // per cell, kFactors each
    std::vector<uint8_t> masks;      // per category, kFactors each
};

// A covariance matrix A A' / n + I (positive definite), deltas in [-100, 100], categories of
// consecutive factors.
Book make_book() {
    Book b;
    std::mt19937_64 random(20261211);
    std::uniform_real_distribution<double> uniform(-1, 1);
    std::vector<double> a(static_cast<size_t>(kFactors) * kFactors);
    for (double& x : a) x = uniform(random);
    b.matrix.resize(static_cast<size_t>(kFactors) * (kFactors + 1));
    for (int i = 0; i < kFactors; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = i == j ? 1.0 : 0.0;
            for (int k = 0; k < kFactors; ++k) s += a[static_cast<size_t>(i) * kFactors + k] * a[static_cast<size_t>(j) * kFactors + k] / kFactors;
            b.matrix[static_cast<size_t>(zisub(i, j))] = s * 1e-4;
        }
    b.deltas.resize(static_cast<size_t>(g_cells) * kFactors);
    for (double& d : b.deltas) d = 100 * uniform(random);
    b.masks.assign(static_cast<size_t>(kCategories) * kFactors, 0);
    for (int c = 0; c < kCategories; ++c)
        for (int i = c * kFactors / kCategories; i < (c + 1) * kFactors / kCategories; ++i)
            b.masks[static_cast<size_t>(c) * kFactors + i] = 1;
    return b;
}

// The cells as the aggregation holds them: n deltas, then 1 + kCategories results, written byte
// for byte.
constexpr int kResults = 1 + kCategories;
constexpr size_t kCellBytes = 8 * (kFactors + kResults);

std::vector<unsigned char> make_cells(const Book& b) {
    std::vector<unsigned char> cells(static_cast<size_t>(g_cells) * kCellBytes);
    for (int cell = 0; cell < g_cells; ++cell)
        std::memcpy(cells.data() + static_cast<size_t>(cell) * kCellBytes, b.deltas.data() + static_cast<size_t>(cell) * kFactors,
                    kFactors * sizeof(double));
    return cells;
}

// The finish phase of the run over every cell, with the run's work area of a covariance set of
// kFactors factors and kCategories conditional categories; ALPHA 0.05, no horizon.
void ours(const Book& b, std::vector<unsigned char>& cells, std::vector<double>& out) {
    static RSKCON con{};
    static RSKRUNBLOCK run_block{};
    con.run_block = &run_block;
    RSKANALYSIS analysis{};
    analysis.evaluation_date = qor::missing();
    analysis.more_dates = qor::missing();
    std::vector<double> weights(kFactors);
    std::vector<char> names(static_cast<size_t>(kCategories) * kRskCategoryNameWidth, ' ');
    RSKDVRWORK w{};
    w.n = kFactors;
    w.open_type = RSKMDS_COVARIANCE;
    w.matrix = const_cast<double*>(b.matrix.data());
    w.weights = weights.data();
    w.results = kResults;
    w.conditional = kCategories;
    w.multi = 1;
    w.category_names = names.data();
    w.category_masks = const_cast<uint8_t*>(b.masks.data());
    RSKANLPROC run{};
    run.analysis = &analysis;
    run.work = &w;
    for (int cell = 0; cell < g_cells; ++cell) {
        unsigned char* area = cells.data() + static_cast<size_t>(cell) * kCellBytes;
        rsadvr4(&con, &run, area);
        std::memcpy(out.data() + static_cast<size_t>(cell) * kResults, area + 8 * kFactors, kResults * sizeof(double));
    }
}

#ifdef QOR_HAVE_LAPACK
// A category's block of the packed matrix: its factors and their packed covariance, set up once
// before the timing, as the matrix itself is.
struct Block {
    std::vector<int> factors;
    std::vector<double> packed;
};

std::vector<Block> category_blocks(const Book& b) {
    std::vector<Block> blocks(kCategories);
    for (int c = 0; c < kCategories; ++c) {
        Block& block = blocks[static_cast<size_t>(c)];
        for (int i = 0; i < kFactors; ++i)
            if (b.masks[static_cast<size_t>(c) * kFactors + i]) block.factors.push_back(i);
        const int k = static_cast<int>(block.factors.size());
        block.packed.resize(static_cast<size_t>(k) * (k + 1) / 2);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j <= i; ++j)
                block.packed[static_cast<size_t>(zisub(i, j))] = b.matrix[static_cast<size_t>(zisub(block.factors[static_cast<size_t>(i)], block.factors[static_cast<size_t>(j)]))];
    }
    return blocks;
}

// The same forms: y = C d by dspmv, then d'y, over the whole matrix and over each category's block
// with the category's deltas gathered.
void reference(const Book& b, const std::vector<Block>& blocks, std::vector<double>& out) {
    const int one = 1;
    const double alpha = 1, beta = 0;
    std::vector<double> x(kFactors), y(kFactors);
    for (int cell = 0; cell < g_cells; ++cell) {
        const double* d = b.deltas.data() + static_cast<size_t>(cell) * kFactors;
        double* r = out.data() + static_cast<size_t>(cell) * kResults;
        const int n = kFactors;
        dspmv_("U", &n, &alpha, b.matrix.data(), d, &one, &beta, y.data(), &one);
        double s2 = ddot_(&n, d, &one, y.data(), &one);
        r[0] = s2 < 0 ? 0 : 1.6448536269514722 * std::sqrt(s2);
        for (int c = 0; c < kCategories; ++c) {
            const Block& block = blocks[static_cast<size_t>(c)];
            const int k = static_cast<int>(block.factors.size());
            for (int i = 0; i < k; ++i) x[static_cast<size_t>(i)] = d[block.factors[static_cast<size_t>(i)]];
            dspmv_("U", &k, &alpha, block.packed.data(), x.data(), &one, &beta, y.data(), &one);
            s2 = ddot_(&k, x.data(), &one, y.data(), &one);
            r[1 + c] = s2 < 0 ? 0 : 1.6448536269514722 * std::sqrt(s2);
        }
    }
}
#endif

// The best wall time of three runs of work(), and in *processor the best processor time: on a
// loaded machine the processor times compare the two sides better than the wall times do.
template <class Work>
double best_of_three(Work work, double* processor) {
    *processor = 1e30;
    return bench::best_seconds(3, [&] {
        const double t0 = bench::thread_cpu_seconds();
        work();
        *processor = std::min(*processor, bench::thread_cpu_seconds() - t0);
    });
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QOR_HAVE_LAPACK
    // The reference runs on one thread, as ours does: OpenBLAS reads this when it is loaded.
    const char* threads = std::getenv("OPENBLAS_NUM_THREADS");
    if ((threads == nullptr || std::strcmp(threads, "1") != 0) && std::getenv("QOR_BENCH_PINNED") == nullptr) {
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        setenv("QOR_BENCH_PINNED", "1", 1);
        execv("/proc/self/exe", argv);
    }
#endif
    if (argc > 1) g_cells = std::max(1, std::atoi(argv[1]));
    const Book book = make_book();
    std::vector<unsigned char> cells = make_cells(book);
    std::vector<double> mine(static_cast<size_t>(g_cells) * kResults);
    double ours_cpu = 0;
    const double ours_seconds = best_of_three([&] { ours(book, cells, mine); }, &ours_cpu);
    std::printf("%s\n", bench::machine_line().c_str());
    std::printf("delta-normal finish phase: %d cells, %d factors, 1 + %d forms each: ours %.3f s (processor %.3f s)\n",
                g_cells, kFactors, kCategories, ours_seconds, ours_cpu);
#ifdef QOR_HAVE_LAPACK
    const std::vector<Block> blocks = category_blocks(book);
    std::vector<double> theirs(mine.size());
    double reference_cpu = 0;
    const double reference_seconds = best_of_three([&] { reference(book, blocks, theirs); }, &reference_cpu);
    double worst = 0;
    for (size_t k = 0; k < mine.size(); ++k) worst = std::max(worst, std::fabs(mine[k] - theirs[k]) / (1 + std::fabs(theirs[k])));
    const bool agree = worst < 1e-9;
    std::printf("BLAS dspmv + ddot: %.3f s (processor %.3f s); ratio ours / BLAS %.2f, processor time %.2f (target 1.5); "
                "results agree: %s (%.1e)\n",
                reference_seconds, reference_cpu, ours_seconds / reference_seconds, ours_cpu / reference_cpu,
                agree ? "yes" : "NO", worst);
    return agree ? 0 : 1;
#else
    std::printf("BLAS not found: nothing to compare\n");
    return 0;
#endif
}

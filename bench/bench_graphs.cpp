// Graph speed over a long group: opening a density graph on a SIMDENS-shaped member of 10^6
// rows in one BY group (the navigator's build, the fill of the display lists) and drawing it
// through its display frame into SVG text, against one plain sequential read of the same
// member's rows into columns (the rows both sides saw cross-checked); the whole report of that
// group (PROC GRAPHREPORT's open, fill, navigation table, drawing and page write) against one
// open, fill and render of it; and the page of 2,000 groups against the page of 500, in bytes per
// group. The timed sides run interleaved; each ratio is printed with the machine's load.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "component/graphics/graph_engine.h"
#include "component/report/graph_report.h"
#include "component/report/report_frame_programs.h"
#include "host/dataset.h"
#include "runtime/storage/libraries.h"

namespace {

// Times three things against a SIMDENS-shaped member in a temporary library: opening, filling and
// drawing a density graph of one 10^6-row group against a plain in-order read of the same rows;
// the whole report of that group against one open, fill and render; and the report page's bytes
// per group at 2,000 groups against 500. main writes the member once, runs the registered
// benchmarks, then the three print functions, which interleave their timed sides and print median
// ratios with the machine line. open_fill_render and sequential_read both return a `seen` (row
// count and Profit sum), so their results can be cross-checked.
constexpr long kRows = 1000000;
// Eight characters, blank-padded, because every libref field here is filled with an 8-byte memcpy.
constexpr const char* kLibref = "GBENCH  ";

// Any failure ends the process with status 1 at once, so main's clearing of the library and
// removal of the temporary directory do not run.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_graphs: %s failed\n", what);
        std::exit(1);
    }
}

// length is strlen(name) and the rest of text is blanks; for "SIMDENS" that gives length 7
// followed by blank padding.
qor_member_name member_name(const char* name) {
    qor_member_name m{};
    m.length = static_cast<int16_t>(std::strlen(name));
    std::memset(m.text, ' ', sizeof m.text);
    std::memcpy(m.text, name, std::strlen(name));
    return m;
}

// A numeric variable always gets 8 as its source length, whatever `length` says; a character
// variable gets its declared length.
void define(qor_putlist* put, const char* name, int type, int length, void* source) {
    qor_var_desc d;
    xvnamei(&d);
    d.name_length = static_cast<int16_t>(std::strlen(name));
    std::memcpy(d.name, name, std::strlen(name));
    d.type = static_cast<int16_t>(type);
    d.length = length;
    // The loops below change the bound locals and then call xyvput with no values, so `source`
    // must stay alive and in place until xvputt.
    xvputd(put, &d, source, type == QOR_VAR_NUMERIC ? 8 : length, nullptr);
}

// SIMDENS of one desk: the P/L grid, its percentage, a normal density and its distribution.
void write_member() {
    qor_open_request r{};
    std::memcpy(r.libref, kLibref, 8);
    r.member = member_name("SIMDENS");
    std::memset(r.member_type, ' ', 8);
    r.mode = QOR_OPEN_OUTPUT;
    qor_dataset* ds = nullptr;
    check(xoopen(&ds, &r) == 0, "open SIMDENS for output");
    qor_putlist* put = nullptr;
    // 6 matches the six define calls that follow.
    xvputi(ds, 6, &put);
    char desk[8], result[16];
    double profit = 0, pct = 0, pdf = 0, cdf = 0;
    define(put, "desk", QOR_VAR_CHARACTER, 8, desk);
    define(put, "ResultName", QOR_VAR_CHARACTER, 16, result);
    define(put, "Profit", QOR_VAR_NUMERIC, 8, &profit);
    define(put, "PLPct", QOR_VAR_NUMERIC, 8, &pct);
    define(put, "PDF", QOR_VAR_NUMERIC, 8, &pdf);
    define(put, "CDF", QOR_VAR_NUMERIC, 8, &cdf);
    xvpute(put);
    // desk "A" and result "1. mc: 1. P/L" are blank-padded and never change, so all 10^6 rows
    // share one BY value.
    std::memset(desk, ' ', 8);
    desk[0] = 'A';
    std::memset(result, ' ', 16);
    std::memcpy(result, "1. mc: 1. P/L", 13);
    qor_obs_request q{};
    q.dataset = ds;
    for (long i = 0; i < kRows; ++i) {
        // x runs from -6 at i = 0 to 6 at i = kRows - 1, so Profit runs from -15,000 to 15,000.
        const double x = -6.0 + 12.0 * static_cast<double>(i) / (kRows - 1);
        profit = 2500.0 * x;
        pct = x;
        pdf = std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI);
        cdf = 0.5 * std::erfc(-x / std::sqrt(2.0));
        xyvput(put, 0);
        check(xoadd(&q) == 0, "add a row");
    }
    xvputt(put);
    check(xoclose(ds, 0) == 0, "close SIMDENS");
}

// SIMDENS of `groups` results (the BY variable ResultName), `rows` rows each, in library `libref`
// (8 characters, blank-padded).
void write_grouped_member(const char* libref, int groups, int rows) {
    qor_open_request r{};
    std::memcpy(r.libref, libref, 8);
    r.member = member_name("SIMDENS");
    std::memset(r.member_type, ' ', 8);
    r.mode = QOR_OPEN_OUTPUT;
    qor_dataset* ds = nullptr;
    check(xoopen(&ds, &r) == 0, "open a grouped SIMDENS for output");
    qor_putlist* put = nullptr;
    // 5 matches the five define calls; this member has no desk variable.
    xvputi(ds, 5, &put);
    char result[16];
    double profit = 0, pct = 0, pdf = 0, cdf = 0;
    define(put, "ResultName", QOR_VAR_CHARACTER, 16, result);
    define(put, "Profit", QOR_VAR_NUMERIC, 8, &profit);
    define(put, "PLPct", QOR_VAR_NUMERIC, 8, &pct);
    define(put, "PDF", QOR_VAR_NUMERIC, 8, &pdf);
    define(put, "CDF", QOR_VAR_NUMERIC, 8, &cdf);
    xvpute(put);
    qor_obs_request q{};
    q.dataset = ds;
    for (int g = 0; g < groups; ++g) {
        char text[17];
        // g = 0 gives "00001. mc: P/L" (14 characters), padded to 16; the zero padding keeps text
        // order equal to group order up to 99,999 groups.
        std::snprintf(text, sizeof text, "%05d. mc: P/L", g + 1);
        std::memset(result, ' ', sizeof result);
        std::memcpy(result, text, std::strlen(text));
        for (int i = 0; i < rows; ++i) {
            // rows must be at least 2, since rows - 1 is the divisor.
            const double x = -4.0 + 8.0 * i / (rows - 1);
            // A slope of 1000 + g makes each group's Profit values differ from the others.
            profit = (1000.0 + g) * x;
            pct = x;
            pdf = std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI);
            cdf = 0.5 * std::erfc(-x / std::sqrt(2.0));
            xyvput(put, 0);
            check(xoadd(&q) == 0, "add a grouped row");
        }
    }
    xvputt(put);
    check(xoclose(ds, 0) == 0, "close a grouped SIMDENS");
}

// PROC GRAPHREPORT's work for one GRAPH statement: the graph drawn group by group with its
// navigation table, every SVG file and the page written. The page's size in bytes.
std::size_t whole_report(const char* libref, const std::filesystem::path& dir, int maxgroups) {
    // The pool holds the report's work and is destroyed only after the page text has been built
    // from it.
    qor_pool* pool = xmpoolc(65536, 65536, 0);
    report_request request;
    request.out = (dir / "report.html").string();
    request.svgdir = (dir / "svg").string();
    request.title = "bench";
    request.maxgroups = maxgroups;
    report_statement statement;
    statement.libref = libref;
    statement.member = "SIMDENS";
    report_output out;
    out.stem = "simdens";
    check(report_result_graph(pool, request, statement, 1, &out) == 0, "the report's graph");
    // The SVG directory is created only after report_result_graph succeeds and before any of its
    // files are written.
    std::filesystem::create_directories(request.svgdir);
    std::string error;
    for (const report_svg_file& file : out.files)
        check(qor_graph_write_file(file.path, file.text, &error) == 0, "an SVG file written");
    qor_graph_page page;
    page.title = request.title;
    // The page carries just this one section, so the returned size is that of one GRAPH
    // statement's page.
    page.sections.push_back(std::move(out.section));
    const std::string html = qor_graph_html(page);
    check(qor_graph_write_file(request.out, html, &error) == 0, "the page written");
    xmpoold(pool);
    return html.size();
}

// What a side saw, compared in print_ratio: the row count and the sum of Profit.
struct seen {
    long rows = 0;
    double profit_sum = 0;
};

// Ours: open (navigator built, display filled), draw through the display frame.
seen open_fill_render(std::size_t* svg_bytes) {
    qor_pool* pool = xmpoolc(65536, 65536, 0);
    qor_list* dispvars = nullptr;
    qor_list* byvars = nullptr;
    qor_list* ccvars = nullptr;
    slnewl(&dispvars, pool, 84);
    slnewl(&byvars, pool, 84);
    slnewl(&ccvars, pool, 84);
    // dispvars and byvars are filled from the SIMDENS description; ccvars stays as created.
    check(graph_descriptions(pool, RSKG_SIMDENS, dispvars, byvars) == RSKG_OK, "descriptions");
    rskgraf* graph = nullptr;
    check(rskgint(pool, &graph) == RSKG_OK, "graph object");
    graph_selection member{};
    member.length = 7;
    std::memset(member.text, ' ', sizeof member.text);
    std::memcpy(member.text, "SIMDENS", 7);
    // The member is passed as a blank-padded text with length 7, and the last argument is an
    // 8-character blank-padded field like the librefs.
    check(rskgopn(pool, 1, graph, kLibref, &member, nullptr, dispvars, ccvars, byvars, RSKG_SIMDENS, "USD     ") ==
              RSKG_OK,
          "open the density graph");
    check(rskgdpy(pool, 0, graph) == RSKG_OK, "display frame");
    std::string_view svg;
    // Only the size of the SVG text is kept; the view is not used after the graph is torn down
    // below.
    slgnc(graph->display, "SVG", &svg);
    *svg_bytes = svg.size();
    seen s;
    s.rows = slcnt(graph->coords);
    // Rows are counted from coords' count; a row without a readable PROFIT still counts but adds
    // nothing to the sum.
    for (int r = 1; r <= s.rows; ++r) {
        qor_list* row = nullptr;
        double value = 0;
        if (slitml(graph->coords, r, &row) == 0 && slgnd(row, "PROFIT", &value) == 0) s.profit_sum += value;
    }
    // Teardown runs graph first, then the lists, and the pool last, since every earlier object was
    // made in it.
    rskgdpt(pool, 0, graph);
    rskgtrm(pool, graph);
    for (qor_list* l : {dispvars, byvars, ccvars}) sldel(l, 0);
    xmpoold(pool);
    return s;
}

// The reference: every row read once, in order, into columns.
seen sequential_read() {
    qor_open_request r{};
    std::memcpy(r.libref, kLibref, 8);
    r.member = member_name("SIMDENS");
    std::memset(r.member_type, ' ', 8);
    r.mode = QOR_OPEN_INPUT;
    qor_dataset* ds = nullptr;
    check(xoopen(&ds, &r) == 0, "open SIMDENS for input");
    char desk[8], result[16];
    double values[4];
    qor_getlist* get = nullptr;
    // Positions 1 to 6 follow the order write_member defined: desk, ResultName, then Profit,
    // PLPct, PDF and CDF into values[0..3].
    xvgeti(ds, 6, &get);
    xvgetd(get, 1, desk, 8);
    xvgetd(get, 2, result, 16);
    for (int k = 0; k < 4; ++k) xvgetd(get, 3 + k, &values[k], 8);
    xvgete(get);
    std::vector<double> columns[4];
    for (auto& c : columns) c.reserve(kRows);
    qor_obs_request q{};
    q.dataset = ds;
    // Any nonzero return from xoget ends the read, whether end of data or an error.
    while (xoget(&q, QOR_GET_NEXT) == 0) {
        xyvget(get, 0);
        for (int k = 0; k < 4; ++k) columns[k].push_back(values[k]);
    }
    xvgett(get);
    xoclose(ds, 0);
    seen s;
    s.rows = static_cast<long>(columns[0].size());
    // Column 0 is Profit, the same variable open_fill_render sums.
    for (double v : columns[0]) s.profit_sum += v;
    return s;
}

void BM_OpenFillRender(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(open_fill_render(&bytes));
}
// Held at three iterations because each one opens or reads 10^6 rows.
BENCHMARK(BM_OpenFillRender)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SequentialRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sequential_read());
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void print_ratio() {
    std::vector<double> ours, reference;
    seen a, b;
    std::size_t bytes = 0;
    // Alternating the sides in each round spreads load changes over both; a and b keep only the
    // last round's results.
    for (int round = 0; round < 5; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        a = open_fill_render(&bytes);
        ours.push_back(bench::seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        b = sequential_read();
        reference.push_back(bench::seconds_since(t0));
    }
    // Profit is symmetric about 0, so its sum is near 0 and the relative term is tiny; the
    // absolute 1e-6 is what admits rounding differences.
    const bool agree = a.rows == b.rows && std::fabs(a.profit_sum - b.profit_sum) <= 1e-6 * std::fabs(b.profit_sum) + 1e-6;
    const double o = bench::median(ours), r = bench::median(reference);
    std::printf("graph of 10^6 rows (open, fill, render: %.0f ms, SVG %zu bytes), sequential read %.0f ms, ratio %.2f "
                "(rows %s; %s)\n",
                o * 1e3, bytes, r * 1e3, o / r, agree ? "agree" : "DIFFER", bench::machine_line().c_str());
}

// The whole report of the 10^6-row group against one open, fill and render of it.
void print_report_ratio(const std::filesystem::path& dir) {
    std::vector<double> report, single;
    std::size_t bytes = 0, page = 0;
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        // Each round writes into the same "whole" directory, overwriting the previous round's
        // files.
        page = whole_report("GBENCH", dir / "whole", 500);
        report.push_back(bench::seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        open_fill_render(&bytes);
        single.push_back(bench::seconds_since(t0));
    }
    const double o = bench::median(report), r = bench::median(single);
    std::printf("whole report of one 10^6-row group (open, fill, navigation table, render, files: %.0f ms, page %zu "
                "bytes) against one open, fill and render (%.0f ms): ratio %.2f, target 1.5 (%s)\n",
                o * 1e3, page, r * 1e3, o / r, bench::machine_line().c_str());
}

// The page of 2,000 groups against the page of 500: bytes per group.
void print_page_growth(const std::filesystem::path& dir) {
    // Each library gets its own directory under dir; the grouped members below use their
    // blank-padded uppercase librefs.
    for (const char* name : {"gbench5", "gbench20"}) {
        std::filesystem::create_directories(dir / name);
        check(qor::runtime::assign_library(name, (dir / name).string(), "") == 0, "library");
    }
    // 500 × 40 = 20,000 rows and 2,000 × 40 = 80,000 rows.
    write_grouped_member("GBENCH5 ", 500, 40);
    write_grouped_member("GBENCH20", 2000, 40);
    const auto t0 = std::chrono::steady_clock::now();
    // 3,000 is more than either member's group count.
    const std::size_t small = whole_report("GBENCH5", dir / "page500", 3000);
    const std::size_t large = whole_report("GBENCH20", dir / "page2000", 3000);
    for (const char* name : {"gbench5", "gbench20"}) qor::runtime::clear_library(name);
    // For example, 500,000 bytes over 500 groups is 1,000 a group and 2,400,000 over 2,000 is
    // 1,200, a ratio of 1.2, the printed target.
    const double per_small = static_cast<double>(small) / 500, per_large = static_cast<double>(large) / 2000;
    std::printf("page of 2,000 groups: %.0f bytes a group, of 500: %.0f bytes a group: ratio %.3f, target 1.2 "
                "(both reports %.1f s; %s)\n",
                per_large, per_small, per_large / per_small, bench::seconds_since(t0), bench::machine_line().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_graphs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    check(qor::runtime::assign_library("gbench", dir.string(), "") == 0, "library");
    // Frames are registered before anything opens or draws a graph, and the member is written
    // before any benchmark reads it.
    register_graph_frames();
    write_member();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    print_ratio();
    print_report_ratio(dir);
    print_page_growth(dir);
    benchmark::Shutdown();
    // The library is cleared before its directory is removed.
    qor::runtime::clear_library("gbench");
    std::filesystem::remove_all(dir);
    return 0;
}

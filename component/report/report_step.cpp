// The step of PROC GRAPHREPORT: its statements read, each GRAPH and YIELDCURVE drawn into a
// section of the page and its SVG files, each NAVIGATE run headless, then the SVG files and the
// page written, each under a temporary name renamed into place. A graph that cannot be drawn is
// left out with its reason and the step ends with code 1; the page still holds the others.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "component/report/graph_report.h"
#include "host/kernel.h"
#include "host/parser.h"
#include "host/print.h"

namespace {

struct pool_guard {
    qor_pool* pool = xmpoolc(65536, 65536, 0);
    ~pool_guard() {
        if (pool != nullptr) xmpoold(pool);
    }
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The stem of a graph's SVG files: its member's name, with the library's before it when another
// graph of the step already took that name.
std::string stem_of(const report_statement& statement, std::set<std::string>* taken) {
    std::string stem = lower(statement.member);
    if (taken->count(stem) != 0) stem = lower(statement.libref) + "_" + stem;
    for (int n = 2; taken->count(stem) != 0; ++n) stem = lower(statement.libref + "_" + statement.member) + "_" + std::to_string(n);
    taken->insert(stem);
    return stem;
}

// Makes the directory a file goes into; false after logging.
bool make_directory_of(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    return true;   // a failure shows when the file is written, with the file's name
}

// Writes one file through the shared writer: a target that is not a regular file is refused as
// every step that replaces files refuses it, and is left as it was.
bool write_file(const std::string& path, const std::string& text) {
    make_directory_of(path);
    std::string error;
    const int failed = qor_graph_write_file(path, text, &error);
    if (failed == 2) xpslog("%1zPROC GRAPHREPORT: %s.", error.c_str());
    else if (failed != 0)
        xpmlog(598, 7406, static_cast<int>(path.size()), path.c_str(), static_cast<int>(error.size()), error.c_str());
    return failed == 0;
}

}  // namespace

int graph_report_step() {
    pool_guard pool;
    if (pool.pool == nullptr) {
        xpmlog(598, 7019);
        xexit(1);
    }
    report_request request;
    if (!read_report_request(pool.pool, &request)) xexit(QOR_PARSE_SYNTAX_ERROR);
    int code = 0;
    qor_graph_page page;
    page.title = request.title;
    std::set<std::string> stems;
    int graphs = 0, groups = 0, files = 0;
    for (const report_statement& statement : request.statements) {
        if (statement.what == report_statement::kind::navigate) {
            if (report_navigate(pool.pool, statement) != 0) code = 1;
            continue;
        }
        const int number = graphs + 1;
        report_output out;
        out.stem = stem_of(statement, &stems);
        int drawn;
        if (statement.what == report_statement::kind::yield_curve)
            drawn = report_yield_curve(request, statement, number, &out);
        else if (statement.member == "ALGAPS")
            drawn = report_gap_graph(request, statement, number, &out);
        else
            drawn = report_result_graph(pool.pool, request, statement, number, &out);
        const std::string name = report_member_name(statement);
        if (out.section.groups.empty()) {
            xpmlog(598, 7403, number, static_cast<int>(name.size()), name.c_str());
            code = 1;
            continue;
        }
        if (drawn != 0) code = 1;
        bool written = true;
        for (const report_svg_file& file : out.files) written = write_file(file.path, file.text) && written;
        if (!written) code = 1;
        const std::string& first = out.files.front().path;
        const std::string& last = out.files.back().path;
        xpmlog(598, 7401, number, static_cast<int>(name.size()), name.c_str(), static_cast<int>(out.section.groups.size()),
               static_cast<int>(first.size()), first.c_str(), static_cast<int>(last.size()), last.c_str());
        ++graphs;
        groups += static_cast<int>(out.section.groups.size());
        files += static_cast<int>(out.files.size());
        page.sections.push_back(std::move(out.section));
    }
    if (graphs == 0 && !request.statements.empty() &&
        request.statements.size() ==
            static_cast<size_t>(std::count_if(request.statements.begin(), request.statements.end(), [](const report_statement& s) {
                return s.what == report_statement::kind::navigate;
            }))) {
        // NAVIGATE alone writes no page.
        if (code != 0) xexit(code);
        return 0;
    }
    if (!write_file(request.out, qor_graph_html(page))) xexit(1);
    xpmlog(598, 7400, static_cast<int>(request.out.size()), request.out.c_str(), graphs, groups, files);
    if (code != 0) xexit(code);
    return 0;
}

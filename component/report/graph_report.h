// PROC GRAPHREPORT: the result graphs of a run drawn into one HTML page and an SVG file per BY
// group. The step's request as read from its statements, the pieces each statement adds to the
// page, and the entry the module's procedure node calls. The statements are described in
// docs/graphs.md ("Report").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/graphs.h"
#include "host/pool.h"

// The procedure entry: parses the step, draws every graph, writes the page; ends the step with
// its code (0, or 1 when a graph was left out or a file could not be written; 22 for syntax).
int graph_report_step();

// One statement after PROC GRAPHREPORT.
struct report_statement {
    enum class kind { graph, yield_curve, navigate } what = kind::graph;
    int line = 0;
    std::string libref;                // upper case, at most 8 characters
    std::string member;                // upper case
    std::string x, y, label;           // YIELDCURVE X= Y= LABEL=
    std::vector<std::string> actions;  // NAVIGATE ACTIONS=
    int variable = 0;                  // NAVIGATE VAR=
    int value = 0;                     // NAVIGATE VALUE=
};

struct report_request {
    std::string out;      // the page
    std::string svgdir;   // the SVG files; empty: beside the page
    std::string title;
    std::size_t maxpoints = QOR_GRAPH_MAXPOINTS_DEFAULT;
    int maxgroups = 500;
    std::vector<report_statement> statements;
};

// Reads the step into the request: false after logging a syntax or option error.
bool read_report_request(qor_pool* pool, report_request* request);

// What drawing one statement produced: its page section and the SVG files to write beside it.
struct report_svg_file {
    std::string path;
    std::string text;
};
struct report_output {
    std::string stem;   // the SVG files' name before "_<group>.svg"
    qor_graph_section section;
    std::vector<report_svg_file> files;
};

// Draws every BY group of a result member (PLCURVE, PLSURF, SIMDENS, SIMSTAT, SIMRFIM,
// SIMTIME) into out; 0, or 1 after logging why the graph is left out.
int report_result_graph(qor_pool* pool, const report_request& request, const report_statement& statement,
                        int graph_number, report_output* out);
// Draws the cash-flow gaps of an ALGAPS member per class cell and A/L type; 0 or 1 as above.
int report_gap_graph(const report_request& request, const report_statement& statement, int graph_number,
                     report_output* out);
// Draws a yield curve from the X= and Y= columns of a data set; 0 or 1 as above.
int report_yield_curve(const report_request& request, const report_statement& statement, int graph_number,
                       report_output* out);
// Runs the NAVIGATE actions over a result member headless, logging each move; 0 or 1.
int report_navigate(qor_pool* pool, const report_statement& statement);

// A graph's fill record (graph_object.h) for the time of a report's moves: one entry per group of
// the open graph, none filled yet; attached to the graph when made, taken off when it goes.
struct rskgraf;
struct report_fill_record {
    rskgraf* graph;
    std::vector<int32_t> entries;
    explicit report_fill_record(rskgraf* shown);
    ~report_fill_record();
    report_fill_record(const report_fill_record&) = delete;
    report_fill_record& operator=(const report_fill_record&) = delete;
};

// The path of SVG file `group` of a graph: <svgdir>/<member>_<group>.svg (member lower case).
std::string report_svg_path(const report_request& request, const std::string& member, int group);
// The member's name as the log shows it: LIBREF.MEMBER.
std::string report_member_name(const report_statement& statement);

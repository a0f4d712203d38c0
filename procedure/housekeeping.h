// The housekeeping statements of a ZOZU step: debugging and tracing, options, currencies,
// search paths and files, preparing, printing and deleting objects.
#pragma once
#include <functional>
#include <string>

#include "engine/tables/control_structure.h"
#include "host/parser.h"

namespace zozu {

int debug_stmt(RSKCON* con, statement_node* node);
int trace_stmt(RSKCON* con, statement_node* node);
int setoptions_stmt(RSKCON* con, statement_node* node);
int currencies_stmt(RSKCON* con, statement_node* node);
int setpath_stmt(RSKCON* con, statement_node* node);
int findfile_stmt(RSKCON* con, statement_node* node);
int use_stmt(RSKCON* con, statement_node* node);
int print_stmt(RSKCON* con, statement_node* node);
int delete_stmt(RSKCON* con, statement_node* node);
int filter_stmt(RSKCON* con, statement_node* node);
int import_stmt(RSKCON* con, statement_node* node);

// Applies a statement's run options (the four lists from the run-options field) to an option
// record. Unknown options are reported (670/1152) and skipped; rskopts reports refused values.
// Always 0.
int get_options(RSKCON* con, const statement_node* node, RSKOPTREC* record);

// One entry of a statement's run-option list: its upper-cased name (NO taken off a flag turned
// off) and its value as the option's form gives it.
struct RunOption {
    std::string name;
    int int_value = 0;
    double real_value = 0;
    std::string text;
};
// Calls `visit` for each entry of the statement's run-option list, in the order written.
void for_each_run_option(const statement_node* node, const std::function<void(const RunOption&)>& visit);

// Whether a run-option name is one of the project's cash-flow settings, which PROJECT keeps as
// project items (project_cashflow_options.cpp) and get_options passes over.
bool is_project_cashflow_option(const std::string& name);
// Sets the project's cash-flow settings from the statement's run-option list: the bucket grid
// (CFBUCKET=, a time grid; 670/1140 when the item is refused, a warning 670/1152-like note when
// the grid is not there), relative or absolute buckets, the distribution and the largest flow
// count. The largest code met.
int get_project_cashflow_options(RSKCON* con, const statement_node* node, RSKPROJECT* project);

}  // namespace zozu

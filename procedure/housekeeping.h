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
int convert_stmt(RSKCON* con, statement_node* node);

// Applies a statement's run options (the four lists from the run-options field) to an option
// record. Unknown options are reported (670/1152) and skipped; rskopts reports refused values.
// 0, or 1 when an option's word was refused (reported, the option left as it was).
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
// Whether a run-option name sets the project's netting (NETSET, NETSETS), which get_options passes over.
bool is_project_netting_option(const std::string& name);

// The enumerated run options and their words (option_words.cpp). Whether a word written alone
// (PREREPORT, NONE) is one of the table's words.
bool is_option_word(const std::string& word);
// Whether the option takes words (CUBE, KERNEL, PSDMETHOD, MDDBSTYLE).
bool is_worded_option(const std::string& name);
// The value of `word` (or of a whole number) for the option: 0, or 1 after a message naming the
// words it takes.
int option_word_value(const std::string& name, const std::string& word, int* value);
// The option and value of a word written alone: 0; 1 after a message when the word belongs to
// several options; -1 when it is no option's word.
int option_of_word(const std::string& word, std::string* option, int* value);
// Sets the project's cash-flow settings from the statement's run-option list: the bucket grid
// (CFBUCKET=, a time grid; 670/1140 when the item is refused, a warning 670/1152-like note when
// the grid is not there), relative or absolute buckets, the distribution and the largest flow
// count. The largest code met.
int get_project_cashflow_options(RSKCON* con, const statement_node* node, RSKPROJECT* project);

}  // namespace zozu

// The data sets a step names for writing and for reading, read from its text, so that the step
// that reads what a failed step did not write can say so once instead of failing on each read.
// Names are always two levels here ("WORK.BOOK").
#pragma once
#include <string>
#include <vector>

namespace qor::runtime {

// Names in upper case, two levels ("WORK.BOOK"); a whole library of results as "LIB.*".
struct StepDataSets {
    std::vector<std::string> written;   // DATA statement, OUT=, CREATE TABLE/VIEW; OUT= with OUTPATH=: LIB.*
    std::vector<std::string> read;      // DATA=, SET, MERGE, FROM and JOIN
};

StepDataSets step_data_sets(const std::string& step_text, bool data_step);

// Whether data set `name` is `written` or a member of the library `written` names as "LIB.*".
bool names_data_set(const std::string& written, const std::string& name);

}  // namespace qor::runtime

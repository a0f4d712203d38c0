// The model editor's viewers without a window: the table viewer prints a data set's
// observations, the series viewer one variable by the identifier (or the observation number),
// both on the print file.
#pragma once
#include <string>

// Prints every observation of data set `name` ("library.member"). false when it cannot be
// read (the reason on the log).
bool print_data_table(const std::string& name);

// Prints `variable` of data set `name` against `identifier` (_OBS_: the observation number),
// under a title. false when the data set or a variable cannot be read.
bool print_series(const std::string& name, const std::string& variable, const std::string& identifier,
                  const std::string& title);

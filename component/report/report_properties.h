// What a report reads from the catalog PROPERS of a result library: the class variables of the
// run's cross-classification (entry BYVARS) and the currency of its results (entry GENERAL).
#pragma once
#include <string>

#include "host/lists.h"

// Fills `descriptions` with one sublist per class variable (NAME, LABEL, TYPE, FORMAT). A run
// without a cross-classification stores no entry: that is no class variable and 0. 1 after
// logging when the entry is there but cannot be read.
int read_class_variables(const std::string& libref, qor_list* descriptions);
// The results' currency, blank-padded to 8 characters (blanks when the library records none).
void result_currency(const std::string& libref, char currency[8]);

// A stored model's specification and fit results shown without opening the editor: mdledrs
// (the specification) and mdleddc (one result table, named by an editor command word).
#pragma once
#include <string_view>

#include "modeleditor/model_state.h"

// Prints the specification of model `name` (MODSPEC, else MODPARMS) of library.catalog to the
// log. 0; -3 no specification can be read; -4 it cannot be shown.
int mdledrs(model_control* control, std::string_view libref, std::string_view catalog, std::string_view name);

// Prints the result table of the last fit that an editor word names (PARMEST, RESIDERR,
// PARMCOV, TESTS, ESTIMATE: tables 1 to 5) from MODOUT, else from MODPARMS, to the print file;
// another editor word prints the whole list to the log. 0; -5 the word is not the editor's; -3
// nothing stored; -4 the table cannot be shown.
int mdleddc(model_control* control, std::string_view libref, std::string_view catalog, std::string_view name,
            std::string_view command, std::string_view argument);

// The option text of the optimisation's nonlinear solves: the items of the step's last NLOPTIONS
// statement written out as "NAME=value NAME ..." for the bridge's option parser.
#pragma once
#include <string>
#include <vector>
#include "host/parser.h"

// The text of the NLOPTIONS node's option list (operand fields 40 to 43: names, value types,
// numbers, texts), in the order written; "" for a null node or an empty list.
std::string rsaport_option_text(const statement_node* node);

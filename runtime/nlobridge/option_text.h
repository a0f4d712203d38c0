// The bridge's option parser: the option text "NAME=value NAME ..." built from NLOPTIONS,
// and the defaults that start and reset give the option record.
#pragma once
#include "host/nlo_bridge.h"

namespace qor::nlo {

// The option record's defaults (technique not chosen, limits and tolerances of the solver).
void default_options(qor_nlo_options* options);

// Applies every option of the text to the handle's options, all or nothing: the first option
// that is unknown or has a bad value is logged, named in handle->message, and answers 1.
int parse_option_text(qor_nlo_handle* handle, const char* text);

// The technique of a technique name (QUANEW, QN, NEWRAP, ...); -1 when it is not one, 0 for
// NONE (the caller chooses).
int technique_of_name(const char* upper_name);

}  // namespace qor::nlo

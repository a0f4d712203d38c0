// The bridge's entries, in the order of its entry table (host/nlo_bridge.h says what each does).
#pragma once
#include "host/nlo_bridge.h"

namespace qor::nlo {

int bridge_start(qor_nlo_handle* handle);
int bridge_reset(qor_nlo_handle* handle);
int bridge_parse_options(qor_nlo_handle* handle, const char* text);
int bridge_initialise(qor_nlo_handle* handle);
int bridge_run(qor_nlo_handle* handle);
int bridge_release(qor_nlo_handle* handle);

}  // namespace qor::nlo

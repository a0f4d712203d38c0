// Start-up and termination of an engine instance. They set up and release every family of the
// model, so they stand above all of them.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

// Creates a control structure in *out: 0; 1 after a message, with everything made so far
// released and *out null. Ends the step (xexit) when the host cannot give what the engine
// cannot run without: 1008 function manager, 9999 code submission, 1012 tables or modules.
int rskinit(RSKCON** out, int client_kind, uint32_t function_manager, uint32_t manager);
// Undoes rskinit and releases the control structure; a null pointer is ignored. 0, or 1 when the
// AUTOSAVE save of the environment failed (the save reported why).
int rskterm(RSKCON* con);

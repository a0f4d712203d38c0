// Submitting the host-language lines that analyses generate after a run (the gap sort, the
// optimisation value sort): one line at a time, the last one running them all.
#pragma once

#include "engine/tables/control_structure.h"

// The line that closes any open comment, quoted string and step before generated code.
constexpr const char* kRsaCodePrologue = "/* '; /* \"; /* */ ; run; options nosyntaxcheck replace obs=max;";

// Queues one line of generated code; `last` runs the queued lines with the host options NOTES
// and SOURCE on only while debugging (restored afterwards). 0, or the submission's code.
int rsa_submit_line(RSKCON* con, const char* text, int last);

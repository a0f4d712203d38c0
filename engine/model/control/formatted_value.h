// A value as one of the session's formats (DATE, DATETIME) writes it, for messages.
#pragma once
#include "engine/tables/control_structure.h"

// `value` written with `format` (at `default_width` when the format has no width of its own),
// leading blanks dropped; the number itself when the format is not set, the value is missing
// or the format cannot write it. Answers the length of the NUL-ended text.
int rsk_formatted(const RSKFORMAT& format, double value, int default_width, char (&text)[40]);

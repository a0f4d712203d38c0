// Where the step's last project run left its results on disk, kept per control structure until
// the step ends: a step whose environment save at its end is refused names them in its last lines,
// so that a batch running several projects into one library can tell whose results are there.
#pragma once

struct RSKCON;

// Records "project NAME were written to library REF at PATH" (the text after "The results of ")
// for the control structure; a later run of the step replaces it.
void rsk_note_results_written(const RSKCON* con, const char* text);
// The recorded text, or null when no run of the step left results; forget drops it.
const char* rsk_results_written(const RSKCON* con);
void rsk_forget_results_written(const RSKCON* con);

// PROC MDLE: the model editor driven by statements (docs/procedures.md).
#pragma once

// The procedure entry of the module: reads the step's PROC MDLE statement and the statements
// after it, runs the editor (or the compile or the fit) and ends the step with its code.
int mdle_procedure();

// A model routine that climbs to the run.
#include "engine/run/run.h"
int model(RECORD* r) { return run(r); }

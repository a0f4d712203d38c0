// The description of an environment that GetEnvInfo answers and ViewEnvInfo answers for the
// environment it views.
#pragma once
#include "component/services/service_context.h"

// Appends to `out` the description of the environment in use (the real one while a working copy
// is current): NAME ... OUTPATH, RISKCONTEXT, TEMPNAME ... TEMPOUTPATH, INHERIT, COMPLETE and its
// rights. false when an item cannot be made.
bool describe_environment(RSKSVCCTX* c, qor_list* out);

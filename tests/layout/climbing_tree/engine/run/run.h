// The run, on the top floor.
#pragma once
#include "engine/tables/record.h"
int run(RECORD* r);

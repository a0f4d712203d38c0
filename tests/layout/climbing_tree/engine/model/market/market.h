// The market family, above control.
#pragma once
#include "engine/model/control/control.h"

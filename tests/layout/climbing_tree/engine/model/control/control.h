// Control of the model, climbing to a family above it.
#include "engine/model/market/market.h"

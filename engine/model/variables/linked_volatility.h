// The volatility variable linked to a risk factor: a VOLATILITY-role variable whose RFNAME= names
// the factor. Analyses that shift by volatility multiples and methods reading `x.VOL` take the
// factor's volatility from it when the run's volatility data give the factor none.
#pragma once
#include "engine/tables/variable_record.h"

// The linked volatility variable of `factor`, or null (none, or an array: an array has none).
RSKVARIABLE* rsk_linked_volatility(const RSKVARIABLE* factor);

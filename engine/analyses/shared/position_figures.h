// What a position adds to its cell: only what it has where it has a value. A position without a
// base value adds nothing to any figure of its cell, which counts it among its missing positions
// (the position loop keeps that); a figure the position has in a market state (a bucket amount,
// an exposure, a duration, any output variable) counts only where its value in that state is
// present, and beside a missing value it is missing, so that the cell's figure for that state is
// missing as its value is. A cell with no valued position has every figure missing
// (engine/run/unvalued_cells.h). Every per-position phase that adds state figures into a cell
// takes them through this one rule.
#pragma once
#include "host/missing.h"

// The figure a position with `value` in a state adds for that state: the figure itself where the
// value is present, else missing.
inline double rsk_valued_figure(double value, double figure) {
    return qor::is_missing(value) ? qor::missing() : figure;
}

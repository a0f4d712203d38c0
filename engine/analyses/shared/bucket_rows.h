// What the rows of an analysis a cash-flow analysis borrows (a scenario or a simulation) need of
// the cash-flow run: the dates of the gap buckets, whether an output variable is a bucket amount,
// and the base-case value of an output variable in a cell.
#pragma once
#include <cstdint>

#include "engine/tables/control_structure.h"

struct RSKANALYSIS;
struct RSKANLPROC;
struct RSKVARIABLE;

// The run's gap bucket count (0 without buckets).
int32_t rsa_bucket_count(const RSKCON* con);
// The bucket dates seen from `date` into out (rsa_bucket_count values): for buckets given by
// intervals, date 0 is `date` and date i is `date` advanced by bucket i's interval ("Same"
// alignment); otherwise the run's cut points. The count written.
int32_t rsa_bucket_dates(const RSKCON* con, double date, double* out);
// The date a cash-flow analysis that borrows a scenario, or takes partial durations, values its
// states at: its EVALDATE (its own, or the one it took from the analysis it borrows) when above 0;
// else `base` advanced by MOREDATE intervals of its interval when MOREDATE is given (a date-time
// interval works on seconds); else `base`.
double rsa_cashflow_state_date(const RSKANALYSIS* analysis, double base);
// Whether the variable is one of the run's two gap bucket variables (simple and cumulative).
bool rsa_is_bucket_variable(const RSKCON* con, const RSKVARIABLE* variable);
// Whether the variable is an output a cash-flow analysis of the run marked (durations,
// convexities, bucket amounts, the cash-flow sum): each position carries it in its pricing row.
bool rsa_is_cashflow_output(const RSKCON* con, const RSKVARIABLE* variable);
// The base-case value of element `element` (0-based; 0 for a plain variable) of an output
// variable in the cell whose analysis area `area` of `run` is: the positions' base values summed
// as the run sums them. Missing when the run keeps no such output in its cells.
double rsa_cell_output_base(const RSKCON* con, const RSKANLPROC* run, const void* area, const RSKVARIABLE* variable,
                            int32_t element);

// Market data sets: the routines that open, read, position and close one (engine/files/market_data_*).
#pragma once
#include "engine/tables/market_data_set_records.h"

// Opens a market data set for `open_type`. `names`: the definitions to search (explicit names,
// no message when none matches), or null for the run's market data list and then the
// environment's. `interval` (may be null) is the interval wanted; `factors` (may be null) the
// risk factors to look for, else all of the environment. 0; 1 invalid open type; 2 no matching
// definition or a required column missing; 4 interval mismatch; 99 open, type or binding failure.
int rskmdso(RSKCON* con, mds* md, int open_type, RSKANALYSIS* analysis, const RSKNAMECELL* names,
            const interval_spec* interval, const RSKVARLINK* factors);
// Releases the get list and closes the data set when present. Always safe. 0.
int rskmdsc(RSKCON* con, mds* md);
// Reads one market state for the open type (current values, the series at `date`, standard
// deviations, or the covariance or correlation matrix). 0, 1 end of data or failure, 99.
int rskmdsr(RSKCON* con, mds* md, double date);
// Positions a time series before the first observation on or after `date` (the first one when
// missing), or rewinds a scenario data set. 0; 2 nothing on or after the date; 99.
int rskmds0(RSKCON* con, mds* md, double date);
// Reads the next observation of a time series or scenario data set; *date_out (may be null)
// gets its date. 0; 1 end of data; 3 gap; 5 missing or non-increasing DATE; 99.
int rskmds1(RSKCON* con, mds* md, double* date_out);
// Moves forward to the first observation whose stored DATE is on or after `date` and reads it;
// *date_out (may be null) gets its DATE. 0; 1 end of data; 99.
int rskmds2(RSKCON* con, mds* md, double date, double* date_out);
// Reads the next scenario: *date_out and *horizon_out (each may be null) get its DATE and
// _HORIZON_ (missing when absent). 0; 1 end of data; 99.
int rskmds3(RSKCON* con, mds* md, double* date_out, double* horizon_out);
// Gives an analysis without an interval of its own the interval of the market data it names
// (DATA=), as opening them does: for a run that reads its states or prices back and so opens no
// data, whose horizons must be dated as the run that made the states dated them. Says nothing.
void rskmd_take_named_interval(RSKCON* con, RSKANALYSIS* analysis);
// Marks the risk factors that the "Current" data set of the listed definitions holds (null: the
// run's list, then the environment's). 0, 2 none found, or the open code.
int rskmdsl(RSKCON* con, const RSKNAMECELL* names);

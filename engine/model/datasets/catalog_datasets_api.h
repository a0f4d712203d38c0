// The readers and writers of the catalog data sets of definitions, and the variables listing.
// Each takes the library reference, the member and the name used in messages ("LIBREF.MEMBER"
// when null) and returns 0, or 1 after its messages.
#pragma once
#include "engine/tables/control_structure.h"

// READVARS: variables from their data set.
int rskvarr(RSKCON* con, const char* libref, const char* member, const char* dsname);
// WRITEVARS: the user variables to a data set.
int rskvarw(RSKCON* con, const char* libref, const char* member, const char* dsname);
// READARRAYS: array risk factors from their data set.
int rskaryr(RSKCON* con, const char* libref, const char* member, const char* dsname);
// WRITEARRAYS: the array risk factors to a data set.
int rskaryw(RSKCON* con, const char* libref, const char* member, const char* dsname);
// Reads the reference pairs of risk factors.
int rskrefr(RSKCON* con, const char* libref, const char* member, const char* dsname);
// Writes the reference pairs of risk factors.
int rskrefw(RSKCON* con, const char* libref, const char* member, const char* dsname);
// Reads the categories of risk factors.
int rskcatr(RSKCON* con, const char* libref, const char* member, const char* dsname);
// Writes the categories of risk factors.
int rskcatw(RSKCON* con, const char* libref, const char* member, const char* dsname);

// Lists one variable, or without one the groups of the selection (0 all, 1 system, 2 risk
// factors and arrays, 3 instrument, 6 reference, 7 output, 8 project, 9 states). 0.
int rskvarp(RSKCON* con, RSKVARIABLE* variable, int selection);

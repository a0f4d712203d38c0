// The variable an analysis' output-variable list names: the variable of that name, or for a name
// of the form base_n (digits after the last "_") that no variable has, element n of the array
// variable base.
#pragma once
#include <cstdint>

#include "engine/tables/control_structure.h"

struct RSKVARIABLE;

// The variable and, in *element, 0 for the variable itself or the element number (from 1) that
// a base_n name selects; null when neither is found (an element number beyond the array's
// count included).
RSKVARIABLE* rsa_output_variable(RSKCON* con, const RSKNAMEREC& name, int32_t* element);

// Projects: the named set of everything one run needs, with its own copy of the options; look-up,
// definition, items, the check before a run, clearing, release and listing.
#pragma once
#include <cstdint>
#include "engine/model/names/name_records.h"
#include "engine/model/options/engine_options.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/projects_records.h"

// The project object (catalog object of kind 30) of that name, or null; rssofiq loads it.
RSKCATOBJ* rskprj(RSKCON* con, const RSKNAMEREC* name);
// Defines or redefines a project as rskanld does (kind 30); then copies the current options into
// it. 0, or 1 (no memory: 598/2797 once and the error flag; a catalog refusal).
int rskprjd(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, const RSKNAMEREC* catalog_argument,
            RSKCATOBJ* object);
// Adds one item. A named object that is not in the environment gives a warning and is stored all
// the same. 0; 1 for an unknown item type or no memory.
int rskprja(RSKCON* con, RSKPROJECT* project, int item, const RSKNAMEREC* name, double date);
// Checks before a run that every object the project names exists and loads. 0, or 1 after every
// missing object has been reported.
int rskprj0(RSKCON* con, RSKPROJECT* project);
// Gives the name lists back and zeroes the record. 0.
int rskprjc(RSKCON* con, RSKPROJECT* project);
// Clears the record and gives it back to the project free list. 0.
int rskprjf(RSKCON* con, RSKPROJECT* project);
// Lists the project. 0.
int rskprjp(RSKCON* con, RSKPROJECT* project);
// Removing a project from a run is not written: an internal-error line and 1.
int rskprjr(RSKCON* con, RSKPROJECT* project);

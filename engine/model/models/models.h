// Models and model specifications: the environment keeps no record of its own for them. Their
// contents are catalog entries that the model editor writes (docs/formats.md, "Model entry
// sets"), and the object tables hold the catalog header of each, as for every catalog object.
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

constexpr uint32_t kRskModelSpecKind = 6;   // any other kind code is a model

// The catalog header of the model (any kind but 6) of that name, or null.
RSKCATOBJ* rskmod(RSKCON* con, const RSKNAMEREC* name);
// The catalog header of the model specification of that name, or null.
RSKCATOBJ* rskmsp(RSKCON* con, const RSKNAMEREC* name);
// Defines a model or model specification (length < 0: NUL-terminated name) in the current
// environment: an existing header is kept and only its description renewed. *out (may be null)
// receives the header. 0, or 1 after a message.
int rskmodd(RSKCON* con, const char* name, int length, uint32_t kind, const RSKNAMEREC* description,
            RSKCATOBJ** out);
// Lists the model specifications (kind 6) or the models (any other kind). 0.
int rskmodp(RSKCON* con, uint32_t kind);

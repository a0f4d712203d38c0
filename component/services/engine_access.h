// What the services read of the engine's control structure and environments, in the forms the
// replies need: names as texts, the environment in use, the object tables of a kind.
#pragma once
#include <string>
#include <string_view>

#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

// The text of a name record (empty for null).
std::string_view svc_name(const RSKNAMEREC& name);
std::string_view svc_name(const RSKOBJNAME& name);
std::string_view svc_name(const RSKPATHNAME& name);

// The environment a client works in: the real one while a working copy is current, else the
// current one; null before any is open.
RSKENV* svc_described_environment(RSKCON* con);

// A name record over a text (the text must outlive the record).
RSKNAMEREC svc_name_record(std::string_view text);

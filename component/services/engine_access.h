// What the services read of the engine's control structure and environments, in the forms the
// replies need: names as texts, the environment in use, the object tables of a kind.
#pragma once
#include <functional>
#include <string>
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

// The catalog objects of one kind (RSKTAB_*) of the environment in use, its own first, then
// those of the environments it inherits from; an object defined in more than one is visited
// once, as the nearest defines it. `visit` answers false to stop; the result is false when it
// stopped. Objects are RSKCATOBJ records (the type's name and the object kept by the catalog).
// The object of that name in table `table` of the current environment; null for an empty name,
// no environment or no such object.
RSKCATOBJ* svc_find_object(RSKCON* con, std::string_view name, int table);
bool svc_each_object(RSKCON* con, int table, const std::function<bool(std::string_view name, RSKCATOBJ* object)>& visit);

// The name, and the description (when there is one) from column 20, or two blanks after a name
// of 19 or more characters: the form of the lists that show a name with its description.
std::string svc_name_with_description(std::string_view name, const RSKPROPS& properties);

// The catalog entry that holds a catalog object, LIBREF.CATALOG.MEMBER.TYPE, of the environment
// that holds it; for the environment in use, of the one the client opened (not its working
// copy). Empty when the object has no environment.
std::string svc_object_entry(RSKCON* con, const RSKCATOBJ* object);
// The same for an object of kind `kind` stored under `member` in `environment`.
std::string svc_entry_name(RSKCON* con, const RSKENV* environment, std::string_view member, int32_t kind);

// The three-level name of a report of the report index: its environment's library reference, its
// application and its type without trailing blanks, joined by "." (at most 200 characters).
struct RSKREPINDEX;
std::string svc_report_index_name(const RSKREPINDEX* entry);
// What a report name answers as a report, in the order CheckReportKind tries them: a report object
// (0), a web report (3), an entry of the report index (1, with its three-level name in *entry_name),
// or none (-1).
int svc_report_class(RSKCON* con, std::string_view name, std::string* entry_name);

// Finds the directory of an output as the run made it: under the path its definition names
// (OUTPATH, relative to the directory the server runs in, nested or absolute), else under its
// environment's directories. True with output->path set to it; false when there is none.
struct RSKOUTOBJ;
bool svc_output_directory(RSKCON* con, const RSKCATOBJ* object, RSKOUTOBJ* output);

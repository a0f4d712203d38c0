// The specification list of a model (entries MODSPEC and MODPARMS) and its output list (MODOUT):
// the skeleton every specification has, and reading and writing these lists as catalog entries.
#pragma once
#include <string>
#include <string_view>

#include "catalog/model_entry_codes.h"

struct qor_catalog;
struct qor_list;

// The sublists of a specification's skeleton, as mdlesmk finds or makes them. The handles
// belong to the top list (they live while it holds them).
struct model_spec_lists {
    qor_list* modspec = nullptr;
    qor_list* estimates = nullptr;
    qor_list* data_options = nullptr;
    qor_list* outvars = nullptr;
    qor_list* parameters = nullptr;
    qor_list* interval = nullptr;
};

// Finds each sublist of the skeleton by name or makes it: MODSPEC at `position` of the top list
// (1-based, or -1 for the end), ESTIMATES in it, DATA_OPTIONS, PARM and INTERVAL in ESTIMATES,
// OUTVARS in MODSPEC; a new INTERVAL names the interval WEEKDAY. 0, or -999 when a list cannot
// be made (what was made stays in the top list).
int mdlesmk(qor_list* top, int position, model_spec_lists* out);

// Reads the entry `name`.`type` of an open catalog into `list` (its items replaced), with the
// entry's description when `description` is given. 0; -985 no such entry; -991 the entry cannot
// be opened or sized; -990 the list cannot be read or is empty (`list` unchanged).
int read_spec(qor_catalog* catalog, std::string_view name, std::string_view type, qor_list* list,
              std::string* description);

// Writes `list` as the entry `name`.`type` of a catalog open for update, with a description.
// 0, or -988 (the entry is as it was).
int write_spec(qor_catalog* catalog, std::string_view name, std::string_view type, const qor_list* list,
               std::string_view description);

// Reads the first sublist of the entry `name`.`type` (MODSPEC, MODPARMS or MODOUT only, else
// -998) of catalog library.catalog into `target` (its items replaced), and the description when
// asked. 0; -991 the catalog or entry cannot be opened (421/3008 or 421/3170 on the log, the
// text in `message` when given); -990 no list; -999 the copy failed.
int mdlerds(std::string_view libref, std::string_view catalog, std::string_view name, std::string_view type,
            qor_list* target, std::string* description, std::string* message);

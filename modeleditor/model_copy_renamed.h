// A model copied under new variable names (mdlemap), and the statements of a stored program read
// back as lines (mdlem2l) or written as a new SOURCE entry (mdlemam), with the renaming of names
// in model source text that they share.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modeleditor/model_state.h"

using model_renames = std::vector<std::pair<std::string, std::string>>;   // old name, new name (upper case)

// Renames whole names in model source lines: a name is renamed when it equals an old name
// (ignoring case) and is not part of a longer name, not after a point (the name of an EQ.
// equation), not inside a quoted label and not inside a comment (comments may span lines). The
// lines are as long as their new names make them.
std::vector<std::string> rename_source_names(const std::vector<std::string>& lines, const model_renames& renames);

// The rename pairs of a rename list: every item a sublist with non-empty character items OLD and
// NEW; a pair whose names are equal ignoring case is left out. false for an item of another form.
bool read_renames(const qor_list* list, model_renames* out);

// Appends every statement line of the stored program of the request (its member type: MODEL) to
// `target` as character items. 0; -1 with 421/3109 logged and 421/3102 in the control's message
// when the program is missing or cannot be read.
int mdlem2l(const model_request& request, model_control* control, qor_list* target);

// Writes the stored program's lines, renamed, as the SOURCE entry `name` of the open catalog
// (records written one a line). 0 or -1.
int mdlemam(model_control* control, const model_request& request, qor_catalog* catalog, std::string_view name,
            std::string_view description, const model_renames& renames);

// Copies the model of `source` to library.catalog.name with its names renamed by `rename_list`:
// the source text (its SOURCE, else its program's lines) renamed, checked, and the
// specification's roles and parameters renamed, MODELFILE naming the target's program; SOURCE
// and the specification written in one transaction. 0; -991 a catalog cannot be opened
// (421/3008); -998 a rename item of another form; -985 no specification; -993 no text; -996
// the renamed text does not check; -988 the target cannot be written.
int mdlemap(model_control* control, const model_request& source, std::string_view libref, std::string_view catalog,
            std::string_view name, std::string_view type, std::string_view description, const qor_list* rename_list);

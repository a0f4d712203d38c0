// The model state: what one operation on a model (compile, fit, an editor session) holds: its
// catalog, the names and existence of its entries, its specification and output lists, its data
// sets and residual data set, its interval, the editor's packets and flags. Built from a request
// by mdleint, emptied by mdlerst, its lists written back by mdlewrs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modeleditor/data_set_names.h"
#include "catalog/model_entry_codes.h"
#include "modeleditor/specification_list.h"

struct RSKCON;
struct qor_catalog;
struct qor_list;

// The caller's control record: a flag word and the message the caller shows the user.
struct model_control {
    uint32_t flags = 0;            // kModelNoUpdate: the catalog could not be opened for update
    char message[200] = {};        // the text of the last failure (set 421), NUL-terminated
};
enum : uint32_t { kModelNoUpdate = 0x800 };

// What the caller asks for.
struct model_request {
    char mode = 'E';               // 'B' browse, 'C' compile, 'F' fit; anything else edits
    std::string libref, catalog, name;
    std::string type = "MODSPEC";  // MODSPEC, or MODPARMS (any other type means MODPARMS)
    std::string description;
    qor_catalog* open_catalog = nullptr;   // the caller's open of the catalog, when it has one
    std::string env_libref, env_name;       // the environment a task's model is saved into
    int32_t task_id = 0;                    // non-zero: the editor runs for that environment's task
};

// One data set of the specification: DATA=, SDATA=, OUT= or OUTS=.
struct model_data_slot {
    std::string name, path;        // as DATA_OPTIONS holds them (resolved names written back)
    model_dataset_ref ref;
    // Input slots: 0 resolved, 1 not. Output slots: 0 resolved as output, 255 only as input,
    // 1 not at all.
    uint8_t unresolved = 1;
};

// The entries of the set the state tracks: SOURCE, MODEL, the specification and MODOUT.
enum ModelStateEntry { kStateSource = 0, kStateModel = 1, kStateSpecification = 2, kStateOutput = 3 };

struct model_state {
    // The catalog and the model.
    qor_catalog* catalog = nullptr;
    bool owns_catalog = false;     // opened by the state (catswitch), closed by mdlerst
    std::string libref, catalog_name, model;
    char mode = 'E';
    int32_t task_id = 0;           // the request's task (TASK_ID of the editor's option list)
    std::string description;       // up to 256 characters
    std::string interval;          // up to 20 characters; empty means WEEKDAY
    struct entry {
        std::string type;          // SOURCE, MODEL, MODSPEC or MODPARMS, MODOUT
        std::string name;          // library.catalog.model.type
        bool exists = false;
    } entries[4];
    // The lists: the specification (whole, and its skeleton's sublists), the output list, the
    // compiled model's variables, and a work list holding an empty TXTSPEC.
    qor_list* specification = nullptr;
    model_spec_lists parts;
    qor_list* output = nullptr;
    qor_list* variables = nullptr;
    qor_list* work = nullptr;
    // The data sets and the residual data set.
    model_data_slot data[4];       // DATA=, SDATA=, OUT=, OUTS=
    std::string residual;
    bool residual_missing = true;
    // The editor's packets from the request list.
    std::vector<std::string> packets;   // each up to 200 characters
    std::string current;                // up to 84
    std::string kind;                   // up to 32
    // Flags.
    bool needs_check = true;       // cleared by a clean check of the source
    bool editor_flags[2] = {true, true};
    bool variables_unassigned = true;
    bool unsaved = false;          // set by a clean check and every change, cleared by a save
    bool save_prompt = true;       // set by every check and change
    std::string collected[2];      // message collectors, up to 1024 characters each
};

// Frees what the state holds (lists, a catalog it opened) and resets every field. 0.
int mdlerst(model_state* state);

// Builds the state for a request: the entry names and whether they exist, the specification
// (read, or a new skeleton), the output list, the data sets resolved, the residual data set, the
// interval; with a request list, its PACKETS, CURRENT and KIND. A state without a catalog (the
// catalog cannot be opened) stays empty and 0 is returned. 0, or -999 (421/3014 in the control's
// message) when memory runs out; what was built is then freed.
int mdleint(RSKCON* con, model_control* control, const model_request& request, const qor_list* request_list,
            model_state* state);

// When the request names another library or catalog than the state's (library ignoring case,
// catalog ignoring case and blanks), closes the old catalog and opens the new one for update. 0,
// or -1 with 421/3008 in the control's message.
int catswitch(model_control* control, model_state* state, const model_request& request);

// Writes the specification (with the state's description) and, when it has items, the output
// list into their entries, both in one transaction. 0; 1 with 421/3115 in the control's message
// (421/3430 on the log), the specification's exists flag cleared.
int mdlewrs(model_control* control, model_state* state);

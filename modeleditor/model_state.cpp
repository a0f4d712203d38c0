// Building, resetting and writing back the model state of one operation on a model.
#include "modeleditor/model_state.h"

#include <cctype>
#include <cstdio>
#include <new>

#include "host/catalog.h"
#include "host/files.h"
#include "host/lists.h"
#include "host/print.h"
#include "catalog/model_entry_set.h"
#include "modeleditor/staged_save.h"

namespace {

// For each data slot, the item in DATA_OPTIONS that holds its name and the one that holds its
// path. The row order matches state->data: slots 0 and 1 are inputs, and 2 and 3 are outputs.
constexpr const char* kDataItems[4][2] = {
    {"DATA=", "DATAPATH"}, {"SDATA=", "SDATAPATH"}, {"OUT=", "OUTPATH"}, {"OUTS=", "OUTSPATH"}};

// Strips leading blanks and trailing blanks or NULs before upper-casing, so " mods\0" becomes
// "MODS".
std::string upper_trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Keeps at most `longest` characters; shorter text is unchanged.
std::string cut(std::string_view text, size_t longest) { return std::string(text.substr(0, longest)); }

// The message of set 421 into the control's buffer (sized by the buffer itself).
void to_control(model_control* control, int number, int a_length = 0, const char* a = nullptr, int b_length = 0,
                const char* b = nullptr) {
    if (control != nullptr) xpmstr(control->message, sizeof control->message, 421, number, a_length, a, b_length, b);
}

// Returns null when slnewl gives id 0. The list is freed with sldel.
qor_list* new_list() {
    qor_list* list = nullptr;
    return slnewl(&list, nullptr, 84) == 0 ? nullptr : list;
}

void free_list(qor_list** list) {
    if (*list != nullptr) sldel(*list, 0);
    *list = nullptr;
}

// For example, "work", "mods " and "m1" with type MODEL give "WORK.MODS.M1.MODEL".
std::string entry_name(const model_state& state, std::string_view type) {
    return upper_trimmed(state.libref) + "." + upper_trimmed(state.catalog_name) + "." +
           upper_trimmed(state.model) + "." + std::string(type);
}

// The packets, CURRENT and KIND of the request list.
void read_request_list(const qor_list* request_list, model_state* state) {
    // Missing items leave their fields as they are, and packet items that are not strings are
    // skipped.
    if (request_list == nullptr) return;
    qor_list* packets = nullptr;
    if (slgnl(request_list, "PACKETS", &packets) == 0 && packets != nullptr) {
        for (int i = 1; i <= slcnt(packets); ++i) {
            std::string text;
            if (slstrng(packets, i, &text) == 0) state->packets.push_back(cut(text, 200));
        }
    }
    std::string_view text;
    if (slgnc(request_list, "CURRENT", &text) == 0) state->current = cut(text, 84);
    if (slgnc(request_list, "KIND", &text) == 0) state->kind = cut(text, 32);
}

// Resolves each data set of DATA_OPTIONS and writes the resolved names back.
void resolve_data_sets(RSKCON* con, model_state* state) {
    // Every named slot is first resolved as input. Output slots are then tried as output: success
    // replaces the name and ref, while success only as input marks the slot 255. Names go back
    // into DATA_OPTIONS only when a resolution succeeded.
    for (int slot = 0; slot < 4; ++slot) {
        model_data_slot& data = state->data[slot];
        std::string_view text;
        if (slgnc(state->parts.data_options, kDataItems[slot][0], &text) == 0) data.name = upper_trimmed(text);
        if (slgnc(state->parts.data_options, kDataItems[slot][1], &text) == 0) data.path = std::string(text);
        if (data.name.empty()) continue;
        const bool input_slot = slot < 2;
        int rc = mdledat(con, true, &data.name, data.path, &data.ref);
        if (input_slot) {
            data.unresolved = rc >= 0 ? 0 : 1;
        } else {
            std::string as_output = data.name;
            model_dataset_ref output_ref;
            const int out_rc = mdledat(con, false, &as_output, data.path, &output_ref);
            if (out_rc >= 0) {
                data.unresolved = 0;
                data.name = as_output;
                data.ref = output_ref;
                rc = out_rc;
            } else {
                data.unresolved = rc >= 0 ? 255 : 1;
            }
        }
        if (rc >= 0) {
            slsnc(state->parts.data_options, kDataItems[slot][0], data.name);
            slsnc(state->parts.data_options, kDataItems[slot][1], data.path);
        }
    }
}

int build(RSKCON* con, model_control* control, const model_request& request, const qor_list* request_list,
          model_state* state) {
    // The entry names are set before the catalog opens, so they are set even when no catalog can
    // be opened.
    state->mode = request.mode;
    state->task_id = request.task_id;
    state->libref = upper_trimmed(request.libref);
    state->catalog_name = upper_trimmed(request.catalog);
    state->model = upper_trimmed(request.name);
    state->description = cut(request.description, 256);
    const std::string spec_type = upper_trimmed(request.type) == "MODSPEC" ? "MODSPEC" : "MODPARMS";
    const char* types[4] = {"SOURCE", "MODEL", spec_type.c_str(), "MODOUT"};
    for (int i = 0; i < 4; ++i) {
        state->entries[i].type = types[i];
        state->entries[i].name = entry_name(*state, types[i]);
    }
    read_request_list(request_list, state);

    if (request.open_catalog != nullptr) {
        state->catalog = request.open_catalog;
    } else if (catswitch(control, state, request) != 0) {
        return 0;   // no catalog: the state stays empty
    }
    for (model_state::entry& entry : state->entries)
        entry.exists = xlmfind(state->catalog, state->model, entry.type) == 0;

    state->specification = new_list();
    state->output = new_list();
    state->variables = new_list();
    state->work = new_list();
    if (state->specification == nullptr || state->output == nullptr || state->variables == nullptr ||
        state->work == nullptr)
        return kMdleNoMemory;
    qor_list* text_spec = new_list();
    if (text_spec == nullptr) return kMdleNoMemory;
    // The temporary list is deleted whether or not the insert succeeded.
    const int inserted = slinsl(state->work, slid(text_spec), QOR_SL_APPEND, "TXTSPEC");
    sldel(text_spec, 0);
    if (inserted != 0) return kMdleNoMemory;

    if (state->entries[kStateSpecification].exists) {
        const int rc = read_spec(state->catalog, state->model, spec_type, state->specification, nullptr);
        if (rc == kMdleNoMemory) return rc;
        // A specification that cannot be read is reported but is not fatal. mdlesmk then works on
        // whatever the list holds.
        if (rc != 0) {
            to_control(control, 3111);
            xpmlog(421, 3111);
        }
    }
    if (mdlesmk(state->specification, 1, &state->parts) != 0) return kMdleNoMemory;
    // MODELFILE always names this state's MODEL entry.
    if (slsnc(state->parts.modspec, "MODELFILE", state->entries[kStateModel].name) != 0) return kMdleNoMemory;
    if (slsrchn(state->parts.modspec, "MODELPATH") == 0 && slsnc(state->parts.modspec, "MODELPATH", "") != 0)
        return kMdleNoMemory;
    if (state->entries[kStateOutput].exists) {
        const int rc = read_spec(state->catalog, state->model, "MODOUT", state->output, nullptr);
        if (rc == kMdleNoMemory) return rc;
        if (rc != 0) {
            to_control(control, 3113);
            xpmlog(421, 3113);
        }
    }
    resolve_data_sets(con, state);
    state->residual = outres_name(state->catalog_name, state->model);
    // RESID_DATA is the library and the residual name joined by a point. The residual counts as
    // missing when xdfxst2 finds no DATA member of that name.
    if (slsnc(state->parts.data_options, "RESID_DATA", upper_trimmed(state->libref) + "." + state->residual) != 0)
        return kMdleNoMemory;
    state->residual_missing =
        xdfxst2(state->libref.c_str(), state->residual.c_str(), static_cast<int>(state->residual.size()), "DATA") != 0;
    std::string_view interval;
    if (slgnc(state->parts.interval, "INTERVAL", &interval) == 0) state->interval = cut(interval, 20);
    return 0;
}

}  // namespace

// A null state is accepted. A catalog that the caller supplied (owns_catalog false) is left open.
// Resetting every field makes a second call harmless.
int mdlerst(model_state* state) {
    if (state == nullptr) return 0;
    free_list(&state->specification);
    free_list(&state->output);
    free_list(&state->variables);
    free_list(&state->work);
    if (state->owns_catalog && state->catalog != nullptr) xlclose(state->catalog, 0);
    *state = model_state{};
    return 0;
}

int catswitch(model_control* control, model_state* state, const model_request& request) {
    const std::string libref = upper_trimmed(request.libref), catalog = upper_trimmed(request.catalog);
    // Names are compared after upper-casing and trimming. The same catalog, already open, is kept.
    if (state->catalog != nullptr && libref == state->libref && catalog == state->catalog_name) return 0;
    if (state->owns_catalog && state->catalog != nullptr) xlclose(state->catalog, 0);
    state->catalog = nullptr;
    state->owns_catalog = false;
    state->libref = libref;
    state->catalog_name = catalog;
    // On failure the state keeps the new names but has no catalog, and owns_catalog is false.
    if (xlopen(libref, catalog, QOR_CO_UPDATE, &state->catalog) != 0) {
        state->catalog = nullptr;
        to_control(control, 3008, static_cast<int>(libref.size()), libref.data(), static_cast<int>(catalog.size()),
                   catalog.data());
        return -1;
    }
    state->owns_catalog = true;
    return 0;
}

int mdleint(RSKCON* con, model_control* control, const model_request& request, const qor_list* request_list,
            model_state* state) {
    // Resetting first means a reused state holds nothing from an earlier model.
    mdlerst(state);
    int rc = 0;
    // Allocation failures in strings and vectors become kMdleNoMemory. Any non-zero code frees
    // everything built and reports 3014.
    try {
        rc = build(con, control, request, request_list, state);
    } catch (const std::bad_alloc&) {
        rc = kMdleNoMemory;
    }
    if (rc != 0) {
        mdlerst(state);
        to_control(control, 3014);
        xpmlog(421, 3014);
    }
    return rc;
}

int mdlewrs(model_control* control, model_state* state) {
    int rc = 0;
    try {
        model_save_stage stage;
        mdle_stage_begin(&stage, state->libref, state->catalog_name, state->model);
        const model_state::entry& spec = state->entries[kStateSpecification];
        rc = mdle_stage_list(&stage, spec.type, state->specification, state->description);
        // MODOUT is staged only when the output list has items, so an empty output list leaves
        // that entry untouched.
        if (rc == 0 && slcnt(state->output) > 0) rc = mdle_stage_list(&stage, "MODOUT", state->output, {});
        if (rc == 0) rc = mdle_commit(stage);
    } catch (const std::bad_alloc&) {
        rc = -1;
    }
    if (rc != 0) {
        to_control(control, 3115);
        xpmlog(421, 3430);
        // After a failed save the specification counts as not existing, even if it existed before.
        state->entries[kStateSpecification].exists = false;
        return 1;
    }
    state->entries[kStateSpecification].exists = true;
    if (slcnt(state->output) > 0) state->entries[kStateOutput].exists = true;
    return 0;
}

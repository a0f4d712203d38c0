// The graph services: a client puts one result data set of a run on view as a graph (P/L curve,
// P/L surface, simulation density, statistics, risk-factor importance, simulation over time),
// reads the display lists the graph engine fills, moves through BY groups and cross-class cells,
// chooses the simulation part shown and closes it. A context holds one graph object; its lists
// live in the control structure's general pool and are ended with the context.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "component/graphics/graph_engine.h"
#include "component/report/report_properties.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/control_structure.h"
#include "host/kit.h"
#include "host/print.h"

namespace {

rskgraf* graph_of(RSKSVCCTX* context) { return static_cast<rskgraf*>(context->graphics); }

qor_pool* graph_pool(RSKSVCCTX* context) { return context->control->general_pool; }

void drop_graph(RSKSVCCTX* context) {
    rskgtrm(graph_pool(context), graph_of(context));
    context->graphics = nullptr;
}

// Opens the graph once the previous one is gone; false after the failure's message.
bool open_graph(RSKSVCCTX* c, const char* datasetName, const char* labelOptional) {
    const std::string name = datasetName ? datasetName : "";
    const char* parts[3] = {};
    int lengths[3] = {};
    if (znamdiv(name.data(), static_cast<int>(name.size()), parts, lengths) != 2 || lengths[0] > 8 ||
        lengths[1] > kSimPartMax) {
        svc_fail(c, "ERROR: cannot find data set %*s.", static_cast<int>(name.size()), name.data());
        return false;
    }
    const std::string libref(parts[0], static_cast<size_t>(lengths[0]));
    const std::string member(parts[1], static_cast<size_t>(lengths[1]));
    const int kind = graph_member_kind(member) > 0 ? graph_member_kind(member) : -1;
    if (kind < 0) {
        svc_fail(c, "ERROR: Invalid dataset or plot action not yet defined for this type of dataset.");
        return false;
    }

    // The label is a field of 256 characters: a longer one is cut, and the reply says so.
    graph_label label{};
    const std::string label_text = labelOptional ? labelOptional : "";
    label.length = static_cast<int16_t>(std::min<size_t>(label_text.size(), kGraphTextMax));
    std::memcpy(label.text, label_text.data(), static_cast<size_t>(label.length));
    if (label_text.size() > static_cast<size_t>(kGraphTextMax))
        svc_note(c, "NOTE: The graph label is cut to its first %d characters.", kGraphTextMax);

    qor_pool* pool = graph_pool(c);
    rskgraf* graph = nullptr;
    const int made = rskgint(pool, &graph);
    c->graphics = graph;
    qor_list* dispvars = svc_new_list(c);
    qor_list* byvars = dispvars ? svc_new_list(c) : nullptr;
    qor_list* ccvars = byvars ? svc_new_list(c) : nullptr;
    if (made != RSKG_OK || ccvars == nullptr) {
        svc_fail(c, "ERROR: error in creating list.");
        return false;
    }
    // A run without a cross-classification stores no BYVARS entry: no class variables.
    if (read_class_variables(libref, ccvars) != 0) {
        svc_fail(c, "Error in reading cross classifications from catalog.");
        return false;
    }
    if (graph_descriptions(pool, kind, dispvars, byvars) != RSKG_OK) {
        svc_fail(c, "ERROR: in creating exclude and display lists for dataset plot.");
        return false;
    }
    char currency[8];
    result_currency(libref, currency);

    char libref_field[8];
    std::memset(libref_field, ' ', sizeof libref_field);
    std::memcpy(libref_field, libref.data(), libref.size());
    graph_selection member_field{};
    member_field.length = static_cast<int16_t>(member.size());
    std::memset(member_field.text, ' ', sizeof member_field.text);
    std::memcpy(member_field.text, member.data(), member.size());
    const int rc = rskgopn(pool, 0, graph, libref_field, &member_field, &label, dispvars, ccvars, byvars, kind,
                           currency);
    // A first group without a plotted value is still an open graph that can be moved on.
    if (rc != RSKG_OK && rc != RSKG_EMPTY_ROWS) {
        svc_fail(c, "Error: cannot open dataset.");
        return false;
    }
    return true;
}

}  // namespace

void svc_end_graph(RSKSVCCTX* context) {
    if (context != nullptr && context->control != nullptr) drop_graph(context);
}

const char* rskuvq_OpenGraphDataset(RSKSVCCTX* context, const char* datasetName, const char* labelOptional,
                                    uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        drop_graph(c);
        // After any failure no data set is open: the half-made graph goes with it.
        if (!open_graph(c, datasetName, labelOptional)) drop_graph(c);
        return nullptr;
    });
}

const char* rskuvq_GetGraphList(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list_id id = 0;
        qor_list* data = nullptr;
        if (rskggl(graph_pool(c), graph_of(c), &id) != RSKG_OK || (data = slistp(id)) == nullptr) {
            svc_fail(c, "Error:No valid data set assigned");
            return nullptr;
        }
        return data;
    });
}

const char* rskuvq_UpdateGraphSimpart(RSKSVCCTX* context, const char* simulationPart, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list_id id = 0;
        qor_list* data = nullptr;
        if (rskggl(graph_pool(c), graph_of(c), &id) != RSKG_OK || (data = slistp(id)) == nullptr) {
            svc_fail(c, "Error: unable to get graph list");
            return nullptr;
        }
        qor_list* display = nullptr;
        if (slgnl(data, "DISPLAY", &display) != 0) {
            svc_fail(c, "Error: unable to read display list");
            return nullptr;
        }
        if (display == nullptr) {
            svc_fail(c, "Error: unable to  read display list");
            return nullptr;
        }
        if (slsnc(display, "SIMPART", simulationPart ? simulationPart : "") != 0) {
            svc_fail(c, "%1zMemory error.");
            return nullptr;
        }
        return data;
    });
}

const char* rskuvq_UpdateGraph(RSKSVCCTX* context, const char* actionName, int32_t byVarIndex, int32_t byValueIndex,
                               uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        // Nothing open (never opened, or closed): the engine has no graph to move.
        if (graph_of(c) == nullptr || graph_of(c)->main_list == nullptr) {
            svc_fail(c, "Error in rskgupd");
            return nullptr;
        }
        char text[512];
        graph_message message{static_cast<uint16_t>(sizeof text), 0, text};
        const std::string action = actionName ? actionName : "";
        const int rc = rskgupd(graph_pool(c), 0, graph_of(c), action.data(), static_cast<int>(action.size()),
                               byVarIndex, byValueIndex, &message);
        std::string said(text, message.length);
        while (!said.empty() && said.back() == ' ') said.pop_back();
        if (rc != RSKG_OK) {
            // The engine's reason (at the last group, no such variable ...) goes to the log.
            if (!said.empty()) xpslog("%s", said.c_str());
            svc_fail(c, "Error in rskgupd");
            return nullptr;
        }
        if (!said.empty()) svc_note(c, "%s", said.c_str());
        return nullptr;
    });
}

const char* rskuvq_CloseGraphDataset(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        rskgcls(graph_pool(c), graph_of(c));
        return nullptr;
    });
}

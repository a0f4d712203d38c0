// The display frames of a graph: starting the frame of a display kind, the selector and the
// yield curve with their parameter lists (which graph object, which list tree, which frame),
// running the yield-curve frame to its end, and the graph actions that open and end a graph's
// frames. The frames are programs the host runs (host/frames.h).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "component/graphics/graph_engine.h"
#include "host/print.h"

namespace {

constexpr int kStartListFlags = 71;
constexpr int kRunListFlags = 84;
constexpr uint32_t kFrameStarting = 0x40000;
constexpr int kNotStarted = 9999;
constexpr size_t kWorkArea = 2336;
constexpr char kLibrary[8] = {'Q', 'O', 'R', 'H', 'E', 'L', 'P', ' '};
constexpr char kType[8] = {'F', 'R', 'A', 'M', 'E', ' ', ' ', ' '};

qor_frame_name frame_name(std::string_view text) {
    qor_frame_name name{};
    name.length = static_cast<int16_t>(std::min<size_t>(text.size(), sizeof name.text));
    if (name.length > 0) std::memcpy(name.text, text.data(), static_cast<size_t>(name.length));
    return name;
}

// The frame of a display kind; empty for another kind.
std::string_view display_entry(int display_kind) {
    switch (display_kind) {
    case GRAPH_KIND_PL_CURVE: return "BYDSPPLC";
    case GRAPH_KIND_PL_SURFACE: return "BYDSPPLS";
    case GRAPH_KIND_DENSITY: return "BYDSPPDF";
    case GRAPH_KIND_SIMULATION: return "BYDSPSIM";
    default: return {};
    }
}

// The items every parameter list ends with: library, catalog, entry and type (the last two
// under the environment's cached names). Non-zero when an insert failed.
int add_frame_items(qor_frame_environment* environment, qor_list* list, std::string_view entry) {
    const char* entry_name = afcache(environment, QOR_FRAME_NAME_ENTRY);
    const char* type_name = afcache(environment, QOR_FRAME_NAME_TYPE);
    return (slinsc(list, "QORHELP", QOR_SL_APPEND, "LIBNAME") != 0) + (slinsc(list, "RSKGRAF", QOR_SL_APPEND, "CATALOG") != 0) +
           (slinsc(list, entry, QOR_SL_APPEND, entry_name != nullptr ? entry_name : "") != 0) +
           (slinsc(list, "FRAME", QOR_SL_APPEND, type_name != nullptr ? type_name : "") != 0);
}

// The frame block of the current task (the main task's in a batch run).
qor_frame_block* current_frame() { return fmtskf(fmtskg(0)); }

// Starts a frame with its parameter list and records the task in `target`'s item `id_item`.
int start_frame(qor_frame_block* frame, std::string_view entry, qor_list_id parameters, bool work_area,
                qor_list* target, const char* id_item, int32_t* out) {
    if (frame == nullptr) {
        slfree(parameters, 0);
        return kNotStarted;
    }
    frame->flags |= kFrameStarting;
    const qor_frame_name catalog = frame_name("RSKGRAF");
    const qor_frame_name name = frame_name(entry);
    static char area[kWorkArea];
    std::memset(area, 0, sizeof area);
    // The started frame keeps the list, whatever the outcome.
    fmctsk2(frame, kLibrary, &catalog, &name, kType, 0x41, 0, 0x43, 0x20, work_area ? area : nullptr, parameters);
    const int32_t task = fmtskn(frame->task);
    if (out != nullptr) *out = task;
    if (task == 0 || target == nullptr || slid(target) == 0) return kNotStarted;
    return slsni(target, id_item, task) != 0 ? static_cast<int>(RSKG_LIST_FAILED) : static_cast<int>(RSKG_OK);
}

// Ends a frame task a graph holds, if it is still active, and forgets it.
void end_task(int32_t* task) {
    if (*task != 0 && fmtskc(*task)) fmtskb(*task);
    *task = 0;
}

}  // namespace

int rskgbyg(qor_frame_environment* environment, int32_t /*parent*/, int32_t object_id, qor_list* main_list,
            int display_kind, int subkind, int32_t* out) {
    const std::string_view entry = display_entry(display_kind);
    qor_list* list = nullptr;
    const qor_list_id id = slnewl(&list, nullptr, kStartListFlags);
    if (id == 0 || list == nullptr) return RSKG_LIST_FAILED;
    int failed = (slinsd(list, object_id, QOR_SL_APPEND, "RSKGOBJ") != 0) +
                 (slinsd(list, slid(main_list), QOR_SL_APPEND, "BYNAV") != 0) +
                 (slinsd(list, subkind + 1, QOR_SL_APPEND, "TABNO") != 0) + add_frame_items(environment, list, entry);
    if (failed != 0) {
        slfree(id, 0);
        return RSKG_LIST_FAILED;
    }
    return start_frame(current_frame(), entry, id, true, main_list, "DISPLAYID", out);
}

int rskgbys(qor_frame_environment* environment, int32_t /*parent*/, int32_t object_id, qor_list* main_list,
            double share, int display_kind, qor_frame_task* task, int32_t* out) {
    const std::string_view entry = display_kind >= 1 && display_kind <= 4 ? "BYTABCC" : "";
    qor_list* list = nullptr;
    const qor_list_id id = slnewl(&list, nullptr, kStartListFlags);
    if (id == 0 || list == nullptr) return RSKG_LIST_FAILED;
    int failed = (slinsd(list, object_id, QOR_SL_APPEND, "RSKGOBJ") != 0) +
                 (slinsd(list, slid(main_list), QOR_SL_APPEND, "BYNAV") != 0) +
                 (slinsd(list, share, QOR_SL_APPEND, "SHARE") != 0) + add_frame_items(environment, list, entry);
    if (failed != 0) {
        slfree(id, 0);
        return RSKG_LIST_FAILED;
    }
    qor_frame_block* frame = task != nullptr ? fmtskf(task) : current_frame();
    return start_frame(frame, entry, id, false, main_list, "SELECTID", out);
}

int rskgycv(qor_frame_environment* environment, int32_t /*parent*/, int32_t object_id, qor_list* curve, int32_t* out) {
    qor_list* list = nullptr;
    const qor_list_id id = slnewl(&list, nullptr, kStartListFlags);
    if (id == 0 || list == nullptr) return RSKG_LIST_FAILED;
    int failed = (slinsd(list, object_id, QOR_SL_APPEND, "RSKGOBJ") != 0) +
                 (slinsd(list, slid(curve), QOR_SL_APPEND, "RSKGYLD") != 0) + add_frame_items(environment, list, "YLDCURVE");
    if (failed != 0) {
        slfree(id, 0);
        return RSKG_LIST_FAILED;
    }
    return start_frame(current_frame(), "YLDCURVE", id, true, curve, "DISPLAYID", out);
}

int rskgycm(qor_frame_environment* environment, int32_t /*parent*/, int32_t object_id, qor_list* curve,
            graph_message* message) {
    qor_list* list = nullptr;
    const qor_list_id id = slnewl(&list, nullptr, kRunListFlags);
    if (id == 0 || list == nullptr) return RSKG_LIST_FAILED;
    int failed = (slinsd(list, object_id, QOR_SL_APPEND, "RSKGOBJ") != 0) +
                 (slinsd(list, slid(curve), QOR_SL_APPEND, "RSKGYLD") != 0) + add_frame_items(environment, list, "YLDCURVE");
    if (failed != 0) {
        slfree(id, 0);
        return RSKG_LIST_FAILED;
    }
    uint32_t control[30] = {};
    control[6] = id;
    const qor_frame_name catalog = frame_name("RSKGRAF");
    const qor_frame_name entry = frame_name("YLDCURVE");
    int result = afxqf(kLibrary, &catalog, &entry, kType, current_frame(), 0, 0, control, 0, 0);
    if (result == 0) {
        // A frame that leaves no answer has not succeeded.
        int32_t rc = -1;
        slgni(list, "RC", &rc, -1);
        result = rc;
        if (message != nullptr && message->text != nullptr) {
            std::string_view text;
            message->length = 0;
            if (slgnc(list, "RC_MSG", &text) == 0 && !text.empty()) {
                const size_t copied = std::min<size_t>(text.size(), message->capacity);
                std::memcpy(message->text, text.data(), copied);
                message->length = static_cast<uint16_t>(copied);
            }
        }
    } else if (message != nullptr) {
        message->length = 0;
    }
    slfree(id, 0);
    return result;
}

int rskgdpy(qor_pool* pool, int32_t caller, rskgraf* graph) {
    if (graph == nullptr || graph->main_list == nullptr) return RSKG_NOT_OPEN;
    graph->display_caller = caller;
    if (bycopy(pool, graph->bygroup, graph->byselect) != 0 || bycopy(pool, graph->bygroup, graph->ccselect) != 0)
        return RSKG_LIST_FAILED;
    // A graph has one display: one still open from before is ended here, not left running
    // unreferenced, and the new one shows the graph as it stands now.
    end_task(&graph->display_task);
    static qor_frame_environment environment{};
    int32_t task = 0;
    int rc = rskgbyg(&environment, caller, graph->object_id, graph->main_list, graph->display_kind,
                     graph->active_nav, &task);
    graph->display_task = task;
    if (rc == kNotStarted) {
        // A display that did not start has not shown the graph.
        rcmsg(rc, 1);
        return RSKG_FAILED_REPLY;
    }
    return rc;
}

int rskgslr(qor_pool* pool, int32_t caller, rskgraf* graph, double argument) {
    if (graph == nullptr || graph->main_list == nullptr) return RSKG_NOT_OPEN;
    graph->select_caller = caller;
    if (bycopy(pool, graph->bygroup, graph->byselect) != 0 || bycopy(pool, graph->bygroup, graph->ccselect) != 0)
        return RSKG_LIST_FAILED;
    end_task(&graph->select_task);   // one selector per graph, as one display
    static qor_frame_environment environment{};
    int32_t task = 0;
    int rc = rskgbys(&environment, caller, graph->object_id, graph->main_list, argument, graph->display_kind, nullptr,
                     &task);
    graph->select_task = task;
    if (rc == kNotStarted) {
        rcmsg(rc, 1);
        return RSKG_FAILED_REPLY;
    }
    return rc;
}

int rskgslt(qor_pool*, int32_t, rskgraf* graph) {
    if (graph == nullptr) return RSKG_OK;
    if (fmtskc(graph->display_task)) fmtskk(graph->display_task, graph->select_caller);
    if (fmtskc(graph->select_task)) fmtskb(graph->select_task);
    graph->select_task = 0;
    return RSKG_OK;
}

int rskgdpt(qor_pool*, int32_t, rskgraf* graph) {
    if (graph == nullptr) return RSKG_OK;
    end_task(&graph->select_task);
    end_task(&graph->display_task);
    return RSKG_OK;
}

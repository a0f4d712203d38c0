// The graph engine's entry points: open a graph object on a result member, move it through its
// BY groups and cross-class selections, refill its display lists, close it. The object and its
// list tree are in graph_object.h; the navigator under it in by_group_navigator.h; titles and scales in
// graph_labels_scales.h. The display lists each kind fills are described in docs/graphs.md ("Graph engine").
#pragma once
#include <cstdint>
#include <string_view>

#include "component/graphics/graph_object.h"
#include "component/graphics/graph_labels_scales.h"
#include "host/frames.h"

// A reply message: the text of a numbered message of table 598, written by the engine.
struct graph_message {
    uint16_t capacity;
    uint16_t length;
    char* text;
};

// Codes of the engine beyond those of graph_object.h and by_group_navigator.h.
enum : int {
    RSKG_NOTHING = 100,          // a list entry or value the move needs is missing
    RSKG_NO_GROUP = 110,         // group number outside the groups
    RSKG_TOO_FEW_VARIABLES = 120,
    RSKG_BAD_MEMBER = 150,       // blank library or member; additional member absent
    RSKG_FAILED_REPLY = -1,      // failure reported into the reply message
    RSKG_UNKNOWN_ACTION = -9999,
    RSKG_NO_GROUP_DATA = 50,     // the group cannot be read or has no observations
    RSKG_EMPTY_ROWS = 51,        // filled, but no plotted value present
};

// Navigation targets of an action.
enum : int { RSKG_TARGET_SELECTION = 0, RSKG_TARGET_GROUPS = 1, RSKG_TARGET_GROUP_NUMBER = -1 };

// ---- Opening ---------------------------------------------------------------------------
// Fills the display and BY variable descriptions of a graph kind (1-6) into the caller's empty
// lists, as rskgopn takes them: 0, 100 for an unknown kind, -999 when a list failed.
int graph_descriptions(qor_pool* pool, int kind, qor_list* dispvars, qor_list* byvars);
// The graph kind 1-6 a result member's name stands for (case and trailing blanks ignored); 0 for
// any other name.
int graph_member_kind(std::string_view member);
// The group the graph stands on (1-based; 1 without navigation variables), 0 when it cannot be told.
int graph_current_group(rskgraf* graph);
// Opens the graph on libref.member as graph kind 1-6 (PLCURVE, PLSURF, SIMDENS, SIMSTAT,
// SIMRFIM, SIMTIME) with the caller's display, cross-class and BY variable descriptions and the
// currency of the results. A graph that was open before is closed first. The stripped lengths
// are written back into member and label.
int rskgopn(qor_pool* pool, int32_t object_id, rskgraf* graph, const char libref[8],
            graph_selection* member, graph_label* label, qor_list* display_vars,
            qor_list* cc_vars, qor_list* by_vars, int kind, const char currency[8]);

// Opens one more member (3 SIMDENS, 4 SIMSTAT, 5 SIMRFIM) beside the active one.
int open_add(qor_pool* pool, rskgraf* graph, int kind);

// The pseudo map of a simulation-over-time graph (PSEUDOMAP) from the member's descriptions.
int simtime_pseudomap(qor_pool* pool, rskgraf* graph, qor_list* descriptions);
// The selector text of one simulation part into buffer (size bytes, blank-filled); its length.
int simtime_pseudo(const char* analysis, int analysis_length, const char* simulation_case, int case_length,
                   const char* part, int part_length, const char* result, int result_length, int size,
                   char* buffer);

// ---- Navigation --------------------------------------------------------------------------
// Applies a named action ("BYNEXT", "SELPREV", "BYGROUP" ...) with a variable index (1-based;
// BYGROUP: the group number) and a value index (1-based); refills the display.
int rskgupd(qor_pool* pool, int32_t caller, rskgraf* graph, const char* action, int action_length,
            int variable, int value, graph_message* message);
int bycode(qor_pool* pool, rskgraf* graph, const char* action, int action_length, int variable,
           int value, int* target, graph_message* message);
int byaction(qor_pool* pool, int code, rskgraf* graph);
int mbynav1(rskgraf* graph, int variable, int code, int value_index, int64_t* observations,
            int* group, const char** by_line, int* by_line_length);
int byset(qor_pool* pool, rskgraf* graph);
int bysetgroup(qor_pool* pool, rskgraf* graph, int group);
int bytotal(qor_pool* pool, rskgraf* graph, int first);

// ---- Variables and group lists ----------------------------------------------------------
int bygroup(qor_pool* pool, const bynav_info* table, int count, qor_list* bygroup_list);
int bycopy(qor_pool* pool, qor_list* source, qor_list* destination);
int mbynavb(qor_pool* pool, rskgraf* graph);
int mbynavvd(qor_pool* pool, zbynav* nav, qor_list* descriptions, int mode);
int mbynavvb(qor_pool* pool, zbynav* nav, qor_list* names);
int mbynavve(zbynav* nav, qor_list* names);
int mbynavbs(qor_pool* pool, zbynav* nav);

// ---- Display fill ------------------------------------------------------------------------
// Refills the display lists of the current group; message (may be null) receives the reason of
// a failure.
int mbynavg(qor_pool* pool, rskgraf* graph, graph_message* message);
// Appends a new row list to a display's rows, named by its number right-aligned in `width`
// characters; null when a list failed (nothing appended then).
qor_list* append_display_row(qor_pool* pool, qor_list* rows, int64_t row, int width);
int mbynavg_plc(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords, double* scale);
int mbynavg_pls(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords,
                int32_t* nxvals, int32_t* nzvals, double* scale);
// The density display (kind 3): curve, statistics and limits, labelled bars.
int mbynavg_d(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords, double* scale);
int mbynavg_s(qor_pool* pool, zbynav* nav, qor_list* descriptions, double scale, qor_list* stats,
              qor_list* limits, char* dist_type, graph_label* part_label);
int mbynavg_h(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* vlist, qor_list* hlist);
// The simulation-over-time display (kind 4): statistics and paths of the part shown, and the
// sensitivity rows.
int mbynavg_stat(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords, qor_list* stats,
                 graph_selection* selection, graph_label* part_label, char* dist_type, double* scale);
int mbynavg_sens(qor_pool* pool, zbynav* nav, qor_list* descriptions, graph_selection* selection,
                 char* dist_type, qor_list* hlist, int32_t* nhvals, double* hmax);
int set_datalist(qor_pool* pool, qor_list* descriptions, int date_only, qor_list* data_list);
// The member a graph kind reads and the navigator slot that reads it; -1 (empty name) otherwise.
int getmem(int kind, graph_selection* member);

// ---- Display frames ----------------------------------------------------------------------
// Start the frame of a display kind (1-4; "BYDSPPLC", "BYDSPPLS", "BYDSPPDF", "BYDSPSIM"), the
// selector ("BYTABCC") or the yield curve ("YLDCURVE") with its parameter list, and leave the
// frame task's number in *out (and in DISPLAYID or SELECTID of the list): 0, -999 when the list
// could not be made, 9999 when no frame task started.
int rskgbyg(qor_frame_environment* environment, int32_t parent, int32_t object_id, qor_list* main_list,
            int display_kind, int subkind, int32_t* out);
int rskgbys(qor_frame_environment* environment, int32_t parent, int32_t object_id, qor_list* main_list,
            double share, int display_kind, qor_frame_task* task, int32_t* out);
int rskgycv(qor_frame_environment* environment, int32_t parent, int32_t object_id, qor_list* list, int32_t* out);
// Runs the yield-curve frame to its end: the frame's RC (a failure, -1, when it leaves none) and
// its RC_MSG in message (length 0 when none); afxqf's non-zero result; or -999.
int rskgycm(qor_frame_environment* environment, int32_t parent, int32_t object_id, qor_list* list,
            graph_message* message);
// Open the BY-group display or the selector of a graph, hand the display the selector's task
// and end the selector, end both. A frame that does not start is a failure (7019).
int rskgdpy(qor_pool* pool, int32_t caller, rskgraf* graph);
int rskgslr(qor_pool* pool, int32_t caller, rskgraf* graph, double argument);
int rskgslt(qor_pool* pool, int32_t caller, rskgraf* graph);
int rskgdpt(qor_pool* pool, int32_t caller, rskgraf* graph);

// Writes message `number` of table 598 into a reply message (nothing when it is null).
void graph_reply(graph_message* message, int number);

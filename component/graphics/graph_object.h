// The graph object: the state behind one graph of a result data set (its library member, the
// BY-group navigators that read it, and the tree of named lists that display code and callers
// read). Made once (rskgint), opened on a member, navigated, filled for display, closed
// (rskgcls) and destroyed (rskgtrm). Every list of the object lives in the caller's list pool.
//
// List tree, in insertion order:
//   root:    EXCLVARS DISPVARS CCVARS BYVARS BYINFO BYGRPINFO PSEUDOMAP BYGROUP BYSELECT CCSELECT
//            WIDGETS DISPLAY (an open appends LIBNAME, MEMNAME, DSLABEL and FRAME)
//   DISPLAY: DATALIST COORDS DATALIST2 HLIST VLIST STATS LIMITS
//   DATALIST holds COORDS again as DATA, DATALIST2 holds HLIST again as DATA.
#pragma once
#include <cstdint>

#include "component/graphics/by_group_navigator.h"
#include "host/lists.h"
#include "host/pool.h"

enum : int {
    RSKG_OK = 0,
    RSKG_NOT_OPEN = 180,          // rskggl: nothing open
    RSKG_LIST_FAILED = -999,      // making or inserting a list failed
};

// Graph kinds as opened and display kinds as drawn.
enum : int {
    RSKG_PLCURVE = 1, RSKG_PLSURF = 2, RSKG_SIMDENS = 3, RSKG_SIMSTAT = 4, RSKG_SIMRFIM = 5,
    RSKG_SIMTIME = 6,
};

constexpr int kGraphNavigators = 3;   // slot 0 P/L data or SIMDENS, 1 SIMSTAT, 2 SIMRFIM

struct rskgraf {
    char libref[8];
    int16_t member_length;
    char member[32];
    char dsinfo[QOR_DS_LABEL_MAX + 2];   // the data set label, filled by the navigator's open
    int32_t display_kind;
    int32_t graph_kind;
    int32_t active_nav;
    int32_t nav_var_count, by_var_count, cc_var_count;
    zbynav* navigators[kGraphNavigators];
    bynav_info* nav_var_tables[kGraphNavigators];
    bynav_keys* group_table;
    qor_list* main_list;
    qor_list* exclvars;
    qor_list* dispvars;
    qor_list* ccvars;
    qor_list* byvars;
    qor_list* byinfo;
    qor_list* bygrpinfo;
    qor_list* pseudomap;
    qor_list* widgets;
    char currency[8];
    qor_list* bygroup;
    qor_list* byselect;
    qor_list* ccselect;
    qor_list* display;
    qor_list* datalist;
    qor_list* datalist2;
    qor_list* coords;
    qor_list* stats;
    qor_list* limits;
    qor_list* hlist;
    qor_list* vlist;
    double scale;
    int32_t nhvals, nxvals, nzvals;
    char disttype;
    int16_t simpart_length;
    char simpart[32];
    int16_t distlabel_length;
    char distlabel[258];
    int32_t object_id;
    // The frame tasks showing the graph (0 when none) and the tasks that asked for them.
    int32_t display_task, select_task;
    int32_t display_caller, select_caller;
    // The code of the last display fill's routines (51: filled, but no value to draw).
    int32_t last_fill;
    // A caller's record of each group's fill (fill_record_count entries, group g at g - 1, each
    // RSKG_FILL_UNKNOWN until the group is filled), or null. With a record, a move fills a group
    // only the first time it reaches it and afterwards answers with the recorded outcome, the
    // display keeping what it showed: moves then cost the navigator's step (a caller that only
    // follows the moves, as a report's navigation table, draws nothing). Closing clears it.
    int32_t* fill_record;
    int32_t fill_record_count;
};

// An entry of a fill record for a group not filled yet.
constexpr int32_t RSKG_FILL_UNKNOWN = -2147483647 - 1;

// Makes a graph object with its empty list tree. On -999 *out still holds the record, for
// rskgtrm.
int rskgint(qor_pool* pool, rskgraf** out);
// Makes the list tree of an object whose tree is absent (new, or closed): 0 or -999.
int rskg_make_lists(qor_pool* pool, rskgraf* graph);
// Frees the list tree and closes the navigators; every handle is cleared (null allowed).
void rskgcls(qor_pool* pool, rskgraf* graph);
// Closes and frees the object (null allowed).
void rskgtrm(qor_pool* pool, rskgraf* graph);
// The root list's identifier: 0, or 180 (identifier 0, message 7060) when nothing is open.
int rskggl(qor_pool* pool, rskgraf* graph, qor_list_id* id);

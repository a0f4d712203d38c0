// The graph object: making, closing and destroying it, and handing out its root list.
#include "component/graphics/graph_object.h"

#include "host/frames.h"

#include <cstring>

#include "common/memory/pool_memory.h"
#include "component/graphics/graph_labels_scales.h"
#include "host/print.h"

namespace {

// The type every list of the tree is made with, passed to each slnewl call of this file.
constexpr int kListType = 84;
constexpr int kNothingOpenMessage = 7060;

// A new list inserted into parent under name; null when either step failed.
qor_list* new_sublist(qor_pool* pool, qor_list* parent, const char* name) {
    qor_list* list = nullptr;
    // An identifier of 0 or a null list pointer both count as failure.
    qor_list_id id = slnewl(&list, pool, kListType);
    if (id == 0 || list == nullptr) return nullptr;
    // When the insert fails, the new list is freed by its identifier before returning null, so
    // nothing made here is left outside the tree.
    if (slinsl(parent, id, QOR_SL_APPEND, name) != 0) {
        slfree(id, 0, pool);
        return nullptr;
    }
    return list;
}

// Only nulls the handles and frees nothing; rskgcls calls it after freeing the tree through the
// root, so that no handle names a freed list until rskg_make_lists sets them again.
void clear_handles(rskgraf* graph) {
    graph->main_list = nullptr;
    qor_list** handles[] = {
        &graph->exclvars, &graph->dispvars, &graph->ccvars,  &graph->byvars,   &graph->byinfo,
        &graph->bygrpinfo, &graph->pseudomap, &graph->widgets, &graph->bygroup, &graph->byselect,
        &graph->ccselect, &graph->display,  &graph->datalist, &graph->datalist2, &graph->coords,
        &graph->stats,    &graph->limits,   &graph->hlist,    &graph->vlist,
    };
    for (qor_list** handle : handles) *handle = nullptr;
}

}  // namespace

int rskg_make_lists(qor_pool* pool, rskgraf* graph) {
    qor_list* root = nullptr;
    if (slnewl(&root, pool, kListType) == 0 || root == nullptr) return RSKG_LIST_FAILED;
    // Set before any sublist is made, so rskgcls can free through this root even when a later step
    // returns -999 with part of the tree built.
    graph->main_list = root;
    struct named {
        qor_list** handle;
        const char* name;
    };
    // The order here is the insertion order of the root. Its 12 entries are the count rskgopn
    // takes for a fresh tree that no open has appended to.
    const named root_lists[] = {
        {&graph->exclvars, "EXCLVARS"}, {&graph->dispvars, "DISPVARS"}, {&graph->ccvars, "CCVARS"},
        {&graph->byvars, "BYVARS"},     {&graph->byinfo, "BYINFO"},     {&graph->bygrpinfo, "BYGRPINFO"},
        {&graph->pseudomap, "PSEUDOMAP"}, {&graph->bygroup, "BYGROUP"}, {&graph->byselect, "BYSELECT"},
        {&graph->ccselect, "CCSELECT"}, {&graph->widgets, "WIDGETS"},   {&graph->display, "DISPLAY"},
    };
    for (const named& n : root_lists)
        if ((*n.handle = new_sublist(pool, root, n.name)) == nullptr) return RSKG_LIST_FAILED;
    // These go under DISPLAY, the last root list, so the loop above must have set graph->display
    // first.
    const named display_lists[] = {
        {&graph->datalist, "DATALIST"}, {&graph->coords, "COORDS"}, {&graph->datalist2, "DATALIST2"},
        {&graph->hlist, "HLIST"},       {&graph->vlist, "VLIST"},   {&graph->stats, "STATS"},
        {&graph->limits, "LIMITS"},
    };
    for (const named& n : display_lists)
        if ((*n.handle = new_sublist(pool, graph->display, n.name)) == nullptr) return RSKG_LIST_FAILED;
    // The data lists show the coordinates and the bars a second time, as one shared list.
    if (slinsl(graph->datalist, slid(graph->coords), QOR_SL_APPEND, "DATA") != 0 ||
        slinsl(graph->datalist2, slid(graph->hlist), QOR_SL_APPEND, "DATA") != 0)
        return RSKG_LIST_FAILED;
    return RSKG_OK;
}

int rskgint(qor_pool* pool, rskgraf** out) {
    if (out == nullptr) return RSKG_LIST_FAILED;
    *out = static_cast<rskgraf*>(vmalcp_handler(pool, sizeof(rskgraf), QOR_ALLOC_ZERO));
    if (*out == nullptr) return RSKG_LIST_FAILED;
    // On -999 the record stays in *out with whatever part of the tree was made, for rskgtrm to
    // free.
    return rskg_make_lists(pool, *out);
}

void rskgcls(qor_pool* pool, rskgraf* graph) {
    if (graph == nullptr) return;
    // Frames showing the graph end with it: their parameter lists name its list tree.
    for (int32_t* task : {&graph->select_task, &graph->display_task}) {
        // Each frame task is ended with fmtskb only when fmtskc answers true, and it is zeroed
        // either way.
        if (fmtskc(*task)) fmtskb(*task);
        *task = 0;
    }
    // The whole tree is freed once through the root's identifier; the handles are cleared right
    // after.
    if (graph->main_list != nullptr) slfree(slid(graph->main_list), 0, pool);
    clear_handles(graph);
    for (int slot = 0; slot < kGraphNavigators; ++slot) {
        // The table pointer is cleared together with its navigator, so follow_active and
        // set_index_everywhere, which skip slots whose navigator is null, never read a table of a
        // closed one.
        zbynavc(graph->navigators[slot]);
        graph->navigators[slot] = nullptr;
        graph->nav_var_tables[slot] = nullptr;
    }
    graph->group_table = nullptr;
    // With the record gone, refill_after_move fills every group it reaches instead of answering a
    // recorded outcome.
    graph->fill_record = nullptr;
    graph->fill_record_count = 0;
}

void rskgtrm(qor_pool* pool, rskgraf* graph) {
    if (graph == nullptr) return;
    rskgcls(pool, graph);
    vmfree_handler(pool, graph, sizeof(rskgraf), QOR_FREE_SIZED);
}

int rskggl(qor_pool* /*pool*/, rskgraf* graph, qor_list_id* id) {
    // Zeroed first, so the caller sees identifier 0 on every failing path.
    if (id != nullptr) *id = 0;
    if (graph == nullptr || graph->main_list == nullptr) {
        xpmlog(kGraphMessageTable, kNothingOpenMessage);
        return RSKG_NOT_OPEN;
    }
    if (id != nullptr) *id = slid(graph->main_list);
    return RSKG_OK;
}

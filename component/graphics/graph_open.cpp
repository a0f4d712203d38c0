// Opening a graph: the graph object put on one result member of a graph kind, its navigators
// opened and built, the group lists written, the display filled once and the BY line set.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "component/graphics/graph_engine.h"
#include "host/files.h"
#include "host/print.h"

namespace {

// Longest BY line written to BYLINE, the same limit the moves use; a 250-character line keeps its
// first 200.
constexpr int kByLineShown = 200;

// Drops trailing blanks and NULs: "WORK    " with length 8 gives 4, and an all-blank field gives
// 0.
int stripped_length(const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

bool member_exists(const rskgraf* graph, const char* member) {
    // The 8-character library reference is copied and terminated at its stripped length, so
    // xdfxst2 gets it without padding.
    char libref[9];
    std::memcpy(libref, graph->libref, 8);
    libref[stripped_length(libref, 8)] = '\0';
    // An answer of 0 counts as the DATA member existing.
    return xdfxst2(libref, member, static_cast<int>(std::strlen(member)), "DATA") == 0;
}

// Opens a navigator on member of the graph's library into slot; its code.
int open_navigator(rskgraf* graph, int slot, const char* member, int length, char* info) {
    qor_member_name name{};
    // The name is blank-padded to its field with its length capped at 32, the form rskgopn also
    // keeps the member in.
    name.length = static_cast<int16_t>(std::min(length, 32));
    std::memset(name.text, ' ', sizeof name.text);
    std::memcpy(name.text, member, static_cast<size_t>(name.length));
    // The navigator is written into the slot. The active open passes dsinfo to receive the label;
    // added members pass null.
    return zbynavo(&graph->navigators[slot], graph->libref, &name, 0, info);
}

// The DISPVARS sublist of a member, or null.
qor_list* member_descriptions(rskgraf* graph, const char* member) {
    qor_list* list = nullptr;
    // Any failure of the lookup gives null, which callers refuse as too few variables.
    if (slgnl(graph->dispvars, member, &list) != 0) return nullptr;
    return list;
}

int failed_open(int code) {
    // Reports the code, then returns it unchanged, so callers can fail and return in one step.
    rcmsg(code, 1);
    return code;
}

// Sets BYLINE from the active navigator's current values and writes BYGROUP.
int set_by_line(qor_pool* pool, rskgraf* graph) {
    // Without navigation variables BYLINE gets a single blank and BYGROUP is not written.
    if (graph->nav_var_count <= 0) return slsnc(graph->display, "BYLINE", " ") != 0 ? RSKG_LIST_FAILED : RSKG_OK;
    zbynav* active = graph->navigators[graph->active_nav];
    const char* line = nullptr;
    int length = 0;
    // Repositions on the table's current indexes and takes the BY line the navigator composes for
    // that group.
    int rc = zbynavp(active, BYNAV_GROUP_BY_INDEX, nullptr, nullptr, &line, &length);
    // Being on the first or last group is a position, not a failure.
    if (rc != BYNAV_OK && rc != BYNAV_FIRST && rc != BYNAV_LAST) return failed_open(rc);
    // Clamped to 0..200; an empty line is written as " ", as the moves also do.
    std::string_view shown(line, static_cast<size_t>(std::clamp(length, 0, kByLineShown)));
    if (slsnc(graph->display, "BYLINE", shown.empty() ? std::string_view(" ") : shown) != 0)
        return RSKG_LIST_FAILED;
    return bygroup(pool, graph->nav_var_tables[graph->active_nav], graph->nav_var_count, graph->bygroup);
}

// Steps shared by every open routine: navigator, variables, groups (steps 1 to 5).
int open_active(qor_pool* pool, rskgraf* graph, qor_list* display_descriptions) {
    // The active slot is opened on the graph's own member, and its data set label goes into
    // dsinfo.
    int rc = open_navigator(graph, graph->active_nav, graph->member, graph->member_length, graph->dsinfo);
    if (rc != BYNAV_OK) return failed_open(rc);
    zbynav* nav = graph->navigators[graph->active_nav];
    // For every mbynavvd call, codes 0 and 1 pass and anything above 1 fails. BY and cross-class
    // variables are declared with flag 0, display variables with flag 1.
    rc = mbynavvd(pool, nav, graph->byvars, 0);
    if (rc > 1) return failed_open(rc);
    rc = mbynavvd(pool, nav, graph->ccvars, 0);
    if (rc > 1) return failed_open(rc);
    // A member without a DISPVARS sublist fails here, before any display variable is declared.
    if (display_descriptions == nullptr) return failed_open(RSKG_TOO_FEW_VARIABLES);
    rc = mbynavvd(pool, nav, display_descriptions, 1);
    if (rc > 1) return failed_open(rc);
    // Counts the whole DISPVARS list, not only the member's sublist. Every kind but SIMSTAT needs
    // at least two entries.
    if (graph->graph_kind != RSKG_SIMSTAT && slcnt(graph->dispvars) < 2)
        return failed_open(RSKG_TOO_FEW_VARIABLES);
    rc = mbynavb(pool, graph);
    // A member without BY variables is no failure.
    if (rc != RSKG_OK && rc != BYNAV_NO_BY) return failed_open(rc);
    return RSKG_OK;
}

// Goes to the first group and on to the totals of the cross-class variables (step 7).
int start_on_totals(qor_pool* pool, rskgraf* graph) {
    // The same condition rskgupd demands for BYTOTAL: cross-class variables and more than two
    // groups. With flag 1, bytotal first moves to the first group.
    if (graph->cc_var_count > 0 && graph->group_table != nullptr && graph->group_table->group_count > 2) {
        int rc = bytotal(pool, graph, 1);
        if (rc != RSKG_OK) return failed_open(rc);
    }
    return RSKG_OK;
}

// The order matters: navigator and groups, then the totals, then one fill (null message: no
// reply), then the date list, and last the BY line of the group reached.
int open_pl(qor_pool* pool, rskgraf* graph) {
    int rc = open_active(pool, graph, graph->dispvars);
    if (rc != RSKG_OK) return rc;
    if ((rc = start_on_totals(pool, graph)) != RSKG_OK) return rc;
    rc = mbynavg(pool, graph, nullptr);
    if (rc != RSKG_OK) return rc;
    // set_datalist runs only when checkdateformat answers nonzero, and its failure is returned as
    // -999.
    if (checkdateformat(pool, graph->dispvars) != 0 &&
        set_datalist(pool, graph->dispvars, 1, graph->datalist) != 0)
        return RSKG_LIST_FAILED;
    return set_by_line(pool, graph);
}

// The names the density display plots and labels (step 11).
int name_display_items(rskgraf* graph) {
    int failed = 0;
    qor_list* density = nullptr;
    // Only for the density display: the first four entries of the SIMDENS sublist name XVAR1,
    // XVAR2, YVAR and YVAR2 in turn. A missing entry or an empty NAME is skipped.
    if (graph->display_kind == GRAPH_KIND_DENSITY && slgnl(graph->dispvars, "SIMDENS", &density) == 0 &&
        density != nullptr) {
        const char* items[4] = {"XVAR1", "XVAR2", "YVAR", "YVAR2"};
        for (int i = 0; i < 4; ++i) {
            qor_list* description = nullptr;
            std::string_view name;
            if (slitml(density, i + 1, &description) != 0 || description == nullptr) continue;
            if (slgnc(description, "NAME", &name, "") == 0 && !name.empty())
                failed |= slsnc(graph->display, items[i], name);
        }
    }
    qor_list* bars = nullptr;
    // Applies to any display kind that has a SIMRFIM sublist. Its first two entries give the
    // horizontal and vertical bar variables.
    if (slgnl(graph->dispvars, "SIMRFIM", &bars) == 0 && bars != nullptr) {
        const char* names[2][2] = {{"HVAR", "HLABEL"}, {"VVAR", "VLABEL"}};
        for (int i = 0; i < 2; ++i) {
            qor_list* description = nullptr;
            std::string_view name, label;
            if (slitml(bars, i + 1, &description) != 0 || description == nullptr) continue;
            slgnc(description, "NAME", &name, "");
            slgnc(description, "LABEL", &label, "");
            // A bar without a label is labelled by its name: NAME "LOSS" with LABEL "" writes HVAR
            // and HLABEL both as "LOSS".
            if (label.empty()) label = name;
            if (!name.empty()) failed |= slsnc(graph->display, names[i][0], name);
            if (!label.empty()) failed |= slsnc(graph->display, names[i][1], label);
        }
    }
    // Any single failed write turns the whole result into -999.
    return failed != 0 ? static_cast<int>(RSKG_LIST_FAILED) : static_cast<int>(RSKG_OK);
}

}  // namespace

// Opens, declares and builds the navigator of slot over member; its code.
static int build_added(qor_pool* pool, rskgraf* graph, int slot, const std::string& name) {
    // Unlike the active open, only display variables are declared. The BY variables come from
    // BYINFO, and zbynavb fills this slot's variable table.
    int rc = open_navigator(graph, slot, name.data(), static_cast<int>(name.size()), nullptr);
    if (rc != BYNAV_OK) return rc;
    zbynav* nav = graph->navigators[slot];
    qor_list* descriptions = member_descriptions(graph, name.c_str());
    if (descriptions == nullptr) return RSKG_TOO_FEW_VARIABLES;
    rc = mbynavvd(pool, nav, descriptions, 1);
    if (rc > 1) return rc;
    // The same DISPVARS count as open_active, checked again for each added member.
    if (graph->graph_kind != RSKG_SIMSTAT && slcnt(graph->dispvars) < 2) return RSKG_TOO_FEW_VARIABLES;
    rc = mbynavvb(pool, nav, graph->byinfo);
    if (rc != RSKG_OK) return rc;
    int count = 0;
    rc = zbynavb(nav, &count, &graph->nav_var_tables[slot], nullptr);
    return rc == BYNAV_NO_BY ? static_cast<int>(RSKG_OK) : rc;
}

int open_add(qor_pool* pool, rskgraf* graph, int kind) {
    graph_selection member{};
    // getmem gives the member of the kind and its slot; a negative slot means no member for the
    // kind.
    int slot = getmem(kind, &member);
    if (slot < 0) return RSKG_BAD_MEMBER;
    std::string name(member.text, static_cast<size_t>(member.length));
    if (!member_exists(graph, name.c_str())) {
        // A member that is not in the library leaves its slot null, so every move skips it.
        graph->navigators[slot] = nullptr;
        return RSKG_BAD_MEMBER;
    }
    int rc = build_added(pool, graph, slot, name);
    if (rc != RSKG_OK) {
        // A member that cannot follow is left out whole, so that no move meets it half made.
        zbynavc(graph->navigators[slot]);
        graph->navigators[slot] = nullptr;
        graph->nav_var_tables[slot] = nullptr;
    }
    return rc;
}

// Opens a density graph: the member asked for drives, its siblings follow when they exist.
static int open_pdf(qor_pool* pool, rskgraf* graph) {
    // Looked up upper-cased in DISPVARS: a member given as "simdens" is found as "SIMDENS".
    std::string member(graph->member, static_cast<size_t>(graph->member_length));
    for (char& c : member)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    int rc = open_active(pool, graph, member_descriptions(graph, member.c_str()));
    if (rc != RSKG_OK) return rc;
    // The two kinds other than the graph's own are added; their codes are dropped.
    for (int kind : {RSKG_SIMDENS, RSKG_SIMSTAT, RSKG_SIMRFIM})
        if (kind != graph->graph_kind) open_add(pool, graph, kind);   // a missing sibling is no failure
    // The totals come after the siblings are opened, so the follow_active inside bytotal moves
    // them onto the same group.
    if ((rc = start_on_totals(pool, graph)) != RSKG_OK) return rc;
    rc = mbynavg(pool, graph, nullptr);
    if (rc != RSKG_OK) return rc;
    if ((rc = set_by_line(pool, graph)) != RSKG_OK) return rc;
    return name_display_items(graph);
}

// Opens a simulation-over-time graph on SIMSTAT (or SIMRFIM) with the other beside it.
static int open_sim(qor_pool* pool, rskgraf* graph) {
    // Only reached from the SIMTIME case of rskgopn, which has set the member to "SIMSTAT" or
    // "SIMRFIM".
    std::string member(graph->member, static_cast<size_t>(graph->member_length));
    int rc = open_active(pool, graph, member_descriptions(graph, member.c_str()));
    if (rc != RSKG_OK) return rc;
    open_add(pool, graph, graph->graph_kind == RSKG_SIMSTAT ? RSKG_SIMRFIM : RSKG_SIMSTAT);
    // The pseudo map walks the groups; the display starts on the first again.
    simtime_pseudomap(pool, graph, member_descriptions(graph, member.c_str()));
    // Skipped when there are no navigation variables; a failed move ends the open with
    // RSKG_NOTHING reported.
    if (graph->nav_var_count > 0 && byaction(pool, BYNAV_GROUP_FIRST, graph) != RSKG_OK)
        return failed_open(RSKG_NOTHING);
    if ((rc = start_on_totals(pool, graph)) != RSKG_OK) return rc;
    rc = mbynavg(pool, graph, nullptr);
    if (rc != RSKG_OK) return rc;
    if ((rc = set_by_line(pool, graph)) != RSKG_OK) return rc;
    return name_display_items(graph);
}

int rskgopn(qor_pool* pool, int32_t object_id, rskgraf* graph, const char libref[8],
            graph_selection* member, graph_label* label, qor_list* display_vars,
            qor_list* cc_vars, qor_list* by_vars, int kind, const char currency[8]) {
    // A null graph or member is refused before anything is closed.
    if (graph == nullptr || member == nullptr) return RSKG_BAD_MEMBER;
    // A graph opened before is closed first, so that no navigator or list of it is left behind
    // and no handle names a freed list.
    bool used = graph->main_list == nullptr || slcnt(graph->main_list) != 12;
    for (zbynav* nav : graph->navigators) used |= nav != nullptr;
    if (used) {
        rskgcls(pool, graph);
        if (rskg_make_lists(pool, graph) != RSKG_OK) return RSKG_LIST_FAILED;
    }
    // Counts and display values of an earlier open are reset even when the tree was fresh.
    graph->nav_var_count = graph->by_var_count = graph->cc_var_count = 0;
    graph->scale = 0;
    graph->nhvals = graph->nxvals = graph->nzvals = 0;
    graph->disttype = 0;
    graph->simpart_length = graph->distlabel_length = 0;
    graph->object_id = object_id;
    // LIBNAME is inserted stripped, while graph->libref keeps all 8 padded characters for the
    // navigator opens.
    int libref_length = stripped_length(libref, 8);
    if (libref_length == 0) return RSKG_BAD_MEMBER;
    if (slinsc(graph->main_list, std::string_view(libref, static_cast<size_t>(libref_length)),
               QOR_SL_APPEND, "LIBNAME") != 0)
        return RSKG_LIST_FAILED;
    std::memcpy(graph->libref, libref, 8);
    // The length is clamped to 0..32 before stripping, so a length of 40 reads at most 32
    // characters. The stripped length is written back into the caller's record.
    member->length = static_cast<int16_t>(stripped_length(member->text, std::clamp<int>(member->length, 0, 32)));
    if (member->length == 0) return RSKG_BAD_MEMBER;
    if (slinsc(graph->main_list, std::string_view(member->text, static_cast<size_t>(member->length)),
               QOR_SL_APPEND, "MEMNAME") != 0)
        return RSKG_LIST_FAILED;
    graph->member_length = member->length;
    std::memset(graph->member, ' ', sizeof graph->member);
    std::memcpy(graph->member, member->text, static_cast<size_t>(member->length));
    if (label != nullptr) {
        // Clamped to 0..kGraphTextMax and stripped; an all-blank label inserts no DSLABEL.
        label->length = static_cast<int16_t>(stripped_length(label->text, std::clamp<int>(label->length, 0, kGraphTextMax)));
        if (label->length > 0 &&
            slinsc(graph->main_list, std::string_view(label->text, static_cast<size_t>(label->length)),
                   QOR_SL_APPEND, "DSLABEL") != 0)
            return RSKG_LIST_FAILED;
    }
    std::memcpy(graph->currency, currency, 8);
    // Here a 0 from slcopy counts as failure, unlike the list calls above, where nonzero fails.
    if ((display_vars != nullptr && slcopy(display_vars, graph->dispvars) == 0) ||
        (by_vars != nullptr && slcopy(by_vars, graph->byvars) == 0) ||
        (cc_vars != nullptr && slcopy(cc_vars, graph->ccvars) == 0))
        return RSKG_LIST_FAILED;
    graph->graph_kind = kind;
    const char* frame = nullptr;
    // The kind sets the active slot (SIMSTAT 1, SIMRFIM 2, the others 0), the display kind and the
    // FRAME value.
    switch (kind) {
    case RSKG_PLCURVE: graph->active_nav = 0; graph->display_kind = GRAPH_KIND_PL_CURVE; frame = "PLC"; break;
    case RSKG_PLSURF: graph->active_nav = 0; graph->display_kind = GRAPH_KIND_PL_SURFACE; frame = "PLS"; break;
    case RSKG_SIMDENS: graph->active_nav = 0; graph->display_kind = GRAPH_KIND_DENSITY; frame = "PDF"; break;
    case RSKG_SIMSTAT: graph->active_nav = 1; graph->display_kind = GRAPH_KIND_DENSITY; frame = "PDF"; break;
    case RSKG_SIMRFIM: graph->active_nav = 2; graph->display_kind = GRAPH_KIND_DENSITY; frame = "PDF"; break;
    case RSKG_SIMTIME: {
        graph->display_kind = GRAPH_KIND_SIMULATION;
        frame = "SIM";
        // SIMSTAT is preferred when both members exist. graph_kind and the 7-character member then
        // become those of the member read, while display_kind stays SIMULATION, which routes to
        // open_sim.
        const char* read = member_exists(graph, "SIMSTAT") ? "SIMSTAT"
                         : member_exists(graph, "SIMRFIM") ? "SIMRFIM" : nullptr;
        // Neither member in the library gives 180, reported.
        if (read == nullptr) return failed_open(RSKG_NOT_OPEN);
        graph->graph_kind = std::strcmp(read, "SIMSTAT") == 0 ? RSKG_SIMSTAT : RSKG_SIMRFIM;
        graph->active_nav = graph->graph_kind == RSKG_SIMSTAT ? 1 : 2;
        graph->member_length = 7;
        std::memset(graph->member, ' ', sizeof graph->member);
        std::memcpy(graph->member, read, 7);
        break;
    }
    default:
        return failed_open(RSKG_NOT_OPEN);
    }
    int failed = slinsc(graph->main_list, frame, QOR_SL_APPEND, "FRAME");
    // Both writes are tried before either failure is checked; any failure is reported as
    // RSKG_NOTHING.
    failed |= set_widget_labels(pool, graph->display_kind, libref, member, label, graph->widgets);
    if (failed != 0) return failed_open(RSKG_NOTHING);
    int rc = RSKG_OK;
    // Display kinds up to GRAPH_KIND_PL_SURFACE open as P/L graphs, density as density, and the
    // rest as simulation over time.
    if (graph->display_kind <= GRAPH_KIND_PL_SURFACE) {
        rc = open_pl(pool, graph);
    } else if (graph->display_kind == GRAPH_KIND_DENSITY) {
        rc = open_pdf(pool, graph);
    } else {
        rc = open_sim(pool, graph);
    }
    // An internal error of the navigator is a failure like any other.
    return rc;
}

// Moving a graph through its BY groups and cross-class selections: named actions, moves applied
// to every open navigator so that the members of one graph stay on the same group, the refill
// and the BY line and group lists that follow a move.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/strings/fields.h"
#include "component/graphics/graph_engine.h"
#include "host/print.h"

namespace {

constexpr int kByLineShown = 200;

enum : int {
    kMsgFailure = 7019, kMsgEndReached = 7020, kMsgUnknownAction = 7040, kMsgNoValues = 7041,
    kMsgBadVariable = 7042, kMsgNoTotal = 7043, kMsgOneValue = 7045,
    kMsgFirstDone = 7050, kMsgAtFirst = 7051, kMsgPrevDone = 7052, kMsgTotalDone = 7053,
    kMsgNextDone = 7055, kMsgLastDone = 7056, kMsgAtLast = 7057, kMsgSetDone = 7058,
    kMsgAtValue = 7059, kMsgNoSuchGroup = 7064,
};

struct action_entry {
    const char* name;
    int code;
    int target;
};
constexpr action_entry kActions[] = {
    {"SELFIRST", 1, RSKG_TARGET_SELECTION}, {"SELLAST", 2, RSKG_TARGET_SELECTION},
    {"SELNEXT", 3, RSKG_TARGET_SELECTION},  {"SELPREV", 4, RSKG_TARGET_SELECTION},
    {"SELTOTAL", 5, RSKG_TARGET_SELECTION}, {"SELRESET", 6, RSKG_TARGET_SELECTION},
    {"SELSET", 7, RSKG_TARGET_SELECTION},   {"BYFIRST", 1, RSKG_TARGET_GROUPS},
    {"BYLAST", 2, RSKG_TARGET_GROUPS},      {"BYNEXT", 3, RSKG_TARGET_GROUPS},
    {"BYPREV", 4, RSKG_TARGET_GROUPS},      {"BYTOTAL", 5, RSKG_TARGET_GROUPS},
    {"BYRESET", 6, RSKG_TARGET_GROUPS},     {"BYSET", 7, RSKG_TARGET_GROUPS},
    {"BYGROUP", 8, RSKG_TARGET_GROUP_NUMBER},
};

std::string_view stripped(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    if (end == std::string_view::npos) return {};
    size_t begin = text.find_first_not_of(' ');
    return text.substr(begin, end + 1 - begin);
}

std::string_view value_text(const bynav_info& info, int index) {
    if (index < 0 || index >= info.value_count) return {};
    return stripped(std::string_view(info.values + static_cast<size_t>(index) * info.value_size,
                                     static_cast<size_t>(info.value_size)));
}

bool same_name(const bynav_info& a, const bynav_info& b) {
    return a.name_length == b.name_length && wzbcup(a.name, b.name, a.name_length) == 0;
}

zbynav* active_navigator(rskgraf* graph) { return graph->navigators[graph->active_nav]; }

// Puts every other open navigator on the active navigator's group, by the values of the
// navigation variables (members may hold different sets of groups, so their data order cannot be
// trusted to match). A navigator that cannot follow is reported and left where it is.
void follow_active(rskgraf* graph, const char* routine, int active_result) {
    const bynav_info* active = graph->nav_var_tables[graph->active_nav];
    for (int slot = 0; slot < kGraphNavigators; ++slot) {
        zbynav* other = graph->navigators[slot];
        bynav_info* table = graph->nav_var_tables[slot];
        if (slot == graph->active_nav || other == nullptr) continue;
        int result = BYNAV_OK;
        for (int k = 0; k < graph->nav_var_count && active != nullptr && table != nullptr; ++k) {
            std::string_view value = value_text(active[k], active[k].index);
            for (int m = 0; m < graph->nav_var_count; ++m) {
                if (!same_name(active[k], table[m])) continue;
                table[m].index = -1;
                for (int v = 0; v < table[m].value_count; ++v)
                    if (value_text(table[m], v) == value) table[m].index = v;
            }
        }
        result = graph->nav_var_count > 0
            ? zbynavp(other, BYNAV_GROUP_BY_INDEX, nullptr, nullptr, nullptr, nullptr)
            : zbynavp(other, BYNAV_GROUP_FIRST, nullptr, nullptr, nullptr, nullptr);
        if (result > BYNAV_LAST) {
            xebug("%s: data set not in synch %i: %i %i", routine, slot + 1, active_result, result);
        } else if (result == BYNAV_NOT_FOUND) {
            xebug("%s: data set not in synch %i: %i %i", routine, slot + 1, active_result, result);
            zbynav_restore(other);
        }
    }
}

// The entry of a named list item at a position of BYINFO, and its name.
bool byinfo_entry(rskgraf* graph, int position, std::string_view* name, qor_list** values) {
    qor_list* entry = nullptr;
    if (slni(graph->byinfo, position, name) != 0 || slitml(graph->byinfo, position, &entry) != 0 ||
        entry == nullptr)
        return false;
    return slgnl(entry, "VALUES", values) == 0 && *values != nullptr;
}

// Sets navigation variable k (0-based) to value index v in every open navigator's table; false
// when the index lies beyond the values of some table.
bool set_index_everywhere(rskgraf* graph, int k, int v) {
    for (int slot = 0; slot < kGraphNavigators; ++slot) {
        bynav_info* table = graph->nav_var_tables[slot];
        if (graph->navigators[slot] == nullptr || table == nullptr) continue;
        if (v < 0 || v >= table[k].value_count) return false;
    }
    graph->nav_var_tables[graph->active_nav][k].index = v;
    return true;
}

// Positions the active navigator on the current indexes and the others after it. A value
// combination without a group moves nothing: the navigators stay on the group shown.
int position_by_indexes(rskgraf* graph, const char* routine) {
    zbynav* active = active_navigator(graph);
    int result = zbynavp(active, BYNAV_GROUP_BY_INDEX, nullptr, nullptr, nullptr, nullptr);
    if (result == BYNAV_NOT_FOUND) {
        zbynav_restore(active);
        return BYNAV_NOT_FOUND;
    }
    if (result > BYNAV_LAST) return result;
    follow_active(graph, routine, result);
    return RSKG_OK;
}

// The display fill after a move. Without a fill record: the fill. With one: the first move to a
// group fills it and records the outcome (0, 51 filled without a value, else the failure); later
// moves to it answer that outcome, reply included, without filling (graph_object.h).
int refill_after_move(qor_pool* pool, rskgraf* graph, graph_message* message) {
    int32_t* recorded = nullptr;
    if (graph->fill_record != nullptr) {
        const int group = graph_current_group(graph);
        if (group >= 1 && group <= graph->fill_record_count) recorded = &graph->fill_record[group - 1];
    }
    if (recorded == nullptr || *recorded == RSKG_FILL_UNKNOWN) {
        const int filled = mbynavg(pool, graph, message);
        if (recorded != nullptr)
            *recorded = filled != RSKG_OK ? filled : graph->last_fill;   // 0 or 51 after a fill that went on
        return filled;
    }
    // As the fill would answer: a group without a value to draw is shown, with the fill's reply.
    if (*recorded == RSKG_EMPTY_ROWS) graph_reply(message, rcmsg(RSKG_EMPTY_ROWS, 0));
    return *recorded == RSKG_EMPTY_ROWS ? RSKG_OK : *recorded;
}

}  // namespace

void graph_reply(graph_message* message, int number) {
    if (message == nullptr || message->text == nullptr || message->capacity == 0) return;
    int length = xpmstr(message->text, message->capacity, kGraphMessageTable, number);
    message->length = static_cast<uint16_t>(std::clamp(length, 0, message->capacity - 1));
}

int bycode(qor_pool* /*pool*/, rskgraf* graph, const char* action, int action_length, int variable,
           int value, int* target, graph_message* message) {
    std::string_view name = stripped(std::string_view(action, static_cast<size_t>(std::max(action_length, 0))));
    const action_entry* found = nullptr;
    for (const action_entry& entry : kActions)
        if (name.size() == std::strlen(entry.name) && wzbcup(name.data(), entry.name, static_cast<int>(name.size())) == 0)
            found = &entry;
    if (found == nullptr) {
        graph_reply(message, kMsgUnknownAction);
        return RSKG_UNKNOWN_ACTION;
    }
    if (target != nullptr) *target = found->target;
    if (found->target != RSKG_TARGET_SELECTION) {
        if (found->code == 5 && graph->cc_var_count < 1) return RSKG_NOT_OPEN;
        return found->code;
    }
    int valno = 0, count = 0;
    int first_valno = 1, last_valno = 0;   // the variable's first and last value other than its total
    if (variable < 1 || variable > graph->nav_var_count) {
        if (found->code != 6) {
            graph_reply(message, kMsgBadVariable);
            return RSKG_NOT_OPEN;
        }
    } else {
        qor_list* entry = nullptr;
        std::string_view entry_name;
        qor_list* values = nullptr;
        if (slitml(graph->bygroup, variable, &entry) != 0 || entry == nullptr ||
            !byinfo_entry(graph, variable, &entry_name, &values)) {
            graph_reply(message, kMsgNoValues);
            return RSKG_NOT_OPEN;
        }
        int32_t number = 0;
        slgni(entry, "VALNO", &number, 0);
        valno = number;
        count = slcnt(values);
        if (count == 0 || valno > count) {
            graph_reply(message, kMsgNoValues);
            return RSKG_NOT_OPEN;
        }
        if (count == 1) {
            graph_reply(message, kMsgOneValue);
            return 0;
        }
        // The total ("+" sorts before the other values) is no step of first, previous, next and
        // last: a selection on the first desk is at the first value, whatever the total's place.
        last_valno = count;
        const bynav_info* table = graph->nav_var_tables[graph->active_nav];
        if (table != nullptr && table[variable - 1].value_count == count) {
            if (table[variable - 1].total == 0) first_valno = 2;
            if (table[variable - 1].total == count - 1) last_valno = count - 1;
        }
        // A value number the variable does not have: the navigator would take the move as an
        // internal error and stop answering for every later move of the graph.
        if (found->code == 7 && (value < 1 || value > count)) {
            graph_reply(message, kMsgNoValues);
            return RSKG_NOT_OPEN;
        }
        if (found->code == 5 && slsrchc(values, "+") == 0) {
            graph_reply(message, kMsgNoTotal);
            return 0;
        }
    }
    switch (found->code) {
    case 1:
        graph_reply(message, valno == first_valno ? kMsgAtFirst : kMsgFirstDone);
        return valno == first_valno ? 0 : 1;
    case 2:
        graph_reply(message, valno == last_valno ? kMsgAtLast : kMsgLastDone);
        return valno == last_valno ? 0 : 2;
    case 3:
        graph_reply(message, valno >= last_valno ? kMsgAtLast : kMsgNextDone);
        return valno >= last_valno ? 0 : 3;
    case 4:
        graph_reply(message, valno <= first_valno ? kMsgAtFirst : kMsgPrevDone);
        return valno <= first_valno ? 0 : 4;
    case 5: graph_reply(message, kMsgTotalDone); return 5;
    case 6: return 6;
    default: graph_reply(message, valno == value ? kMsgAtValue : kMsgSetDone); return valno == value ? 0 : 7;
    }
}

int byaction(qor_pool* /*pool*/, int code, rskgraf* graph) {
    const int before = graph_current_group(graph);
    int result = zbynavp(active_navigator(graph), code, nullptr, nullptr, nullptr, nullptr);
    if (result > BYNAV_LAST) return result;
    // Next from the last group or previous from the first: the navigator stays, and the move has
    // reached the end of the groups.
    if (((code == BYNAV_GROUP_NEXT && result == BYNAV_LAST) || (code == BYNAV_GROUP_PREV && result == BYNAV_FIRST)) &&
        before == graph_current_group(graph))
        return BYNAV_NOT_FOUND;
    follow_active(graph, "byaction", result);
    return RSKG_OK;
}

int mbynav1(rskgraf* graph, int variable, int code, int value_index, int64_t* observations,
            int* group, const char** by_line, int* by_line_length) {
    zbynav* active = active_navigator(graph);
    int result = zbynav1(active, variable, code, value_index, observations, group, by_line,
                         by_line_length);
    if (result == BYNAV_NOT_FOUND || result == BYNAV_NO_TOTAL) {
        zbynav_restore(active);   // stays on the group shown
        return BYNAV_NOT_FOUND;
    }
    if (result > BYNAV_LAST) return result;
    follow_active(graph, "mbynav1", result);
    return RSKG_OK;
}

int byset(qor_pool* /*pool*/, rskgraf* graph) {
    for (int pass = 0; pass < 2; ++pass) {
        qor_list* selected = pass == 0 ? graph->ccselect : graph->byselect;
        int count = pass == 0 ? graph->cc_var_count : graph->by_var_count;
        for (int i = 1; i <= count; ++i) {
            qor_list* entry = nullptr;
            std::string_view name;
            if (slitml(selected, i, &entry) != 0 || entry == nullptr || slni(selected, i, &name) != 0)
                return RSKG_NOTHING;
            int32_t valno = 0;
            if (slgni(entry, "VALNO", &valno, 0) != 0 || valno < 1) return RSKG_NOTHING;
            int position = slsrchn(graph->byinfo, name);
            if (position < 1 || position > graph->nav_var_count) return RSKG_NOTHING;
            if (!set_index_everywhere(graph, position - 1, valno - 1)) return RSKG_NOTHING;
        }
    }
    return position_by_indexes(graph, "byset");
}

int bysetgroup(qor_pool* /*pool*/, rskgraf* graph, int group) {
    if (graph->group_table == nullptr || group < 1 || group > graph->group_table->group_count)
        return RSKG_NO_GROUP;
    qor_list* entry = nullptr;
    if (slitml(graph->bygrpinfo, group, &entry) != 0 || entry == nullptr) return RSKG_NOTHING;
    for (int i = 1; i <= graph->nav_var_count; ++i) {
        std::string_view name;
        qor_list* values = nullptr;
        std::string_view value;
        if (!byinfo_entry(graph, i, &name, &values) || slgnc(entry, name, &value) != 0)
            return RSKG_NOTHING;
        int position = slsrchc(values, value);
        if (position < 1 || !set_index_everywhere(graph, i - 1, position - 1)) return RSKG_NOTHING;
    }
    return position_by_indexes(graph, "bysetgroup");
}

int bytotal(qor_pool* /*pool*/, rskgraf* graph, int first) {
    zbynav* active = active_navigator(graph);
    if (first != 0) {
        int result = zbynavp(active, BYNAV_GROUP_FIRST, nullptr, nullptr, nullptr, nullptr);
        if (result > BYNAV_LAST) return result;
        follow_active(graph, "bytotal", result);
    }
    int positions[256];
    int count = std::min(graph->cc_var_count, 256);
    for (int i = 0; i < count; ++i) {
        std::string_view name;
        if (slni(graph->ccvars, i + 1, &name) != 0) return RSKG_NOTHING;
        // CCVARS names the variables as the caller wrote them; BYINFO upper-cases them.
        std::string upper(stripped(name));
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        positions[i] = slsrchn(graph->byinfo, upper);
        if (positions[i] < 1) return RSKG_NOTHING;
        if (zbynavt(active, positions[i] - 1) == 0) return RSKG_OK;
    }
    int result = RSKG_OK;
    for (int i = 0; i < count; ++i) {
        result = zbynav1(active, positions[i] - 1, BYNAV_VALUE_TOTAL, 0, nullptr, nullptr, nullptr, nullptr);
        if (result > BYNAV_LAST) return result;
        if (result == BYNAV_NOT_FOUND) {
            zbynav_restore(active);
            return BYNAV_NOT_FOUND;
        }
    }
    follow_active(graph, "bytotal", result);
    return RSKG_OK;
}

int rskgupd(qor_pool* pool, int32_t /*caller*/, rskgraf* graph, const char* action, int action_length,
            int variable, int value, graph_message* message) {
    if (graph == nullptr || graph->nav_var_count == 0) return RSKG_OK;
    int target = RSKG_TARGET_SELECTION;
    int code = bycode(pool, graph, action, action_length, variable, value, &target, message);
    if (code == 0 || code == RSKG_NOT_OPEN || code == RSKG_UNKNOWN_ACTION) return RSKG_NOT_OPEN;
    // Only SELRESET passes bycode without a selector. It names no variable to reset: refused as
    // the other selection actions are, since a navigator handed a variable it does not have
    // stops answering for every later move of the graph.
    if (target == RSKG_TARGET_SELECTION && (variable < 1 || variable > graph->nav_var_count)) {
        graph_reply(message, kMsgBadVariable);
        return RSKG_NOT_OPEN;
    }
    const char* line = nullptr;
    int line_length = 0;
    if (target != RSKG_TARGET_SELECTION) {
        int result = RSKG_OK;
        if (code == 5) {
            if (graph->cc_var_count <= 0 || graph->group_table == nullptr ||
                graph->group_table->group_count <= 2) {
                graph_reply(message, kMsgFailure);
                return RSKG_FAILED_REPLY;
            }
            result = bytotal(pool, graph, 0);
        } else if (code == 7) {
            result = byset(pool, graph);
        } else if (code == 8) {
            result = bysetgroup(pool, graph, variable);
        } else {
            result = byaction(pool, code, graph);
        }
        if (result == BYNAV_NOT_FOUND) {
            // No further group, or none holds the chosen values: the graph stays where it was.
            graph_reply(message, kMsgEndReached);
            return RSKG_FAILED_REPLY;
        }
        if (result == RSKG_NO_GROUP) {
            // A group number outside the groups: said in the reply; the graph stays where it was.
            graph_reply(message, kMsgNoSuchGroup);
            return result;
        }
        if (result != RSKG_OK) {
            rcmsg(result, 1);
            graph_reply(message, kMsgFailure);
            return result;
        }
        // The BY line of the group reached, as the navigator composed it.
        line = zbynav_line(active_navigator(graph), &line_length);
    } else {
        int64_t observations = 0;
        int result = mbynav1(graph, variable - 1, code, value - 1, &observations, nullptr, &line,
                             &line_length);
        if (result == BYNAV_NOT_FOUND) {
            graph_reply(message, kMsgEndReached);
            return RSKG_FAILED_REPLY;
        }
        if (result != RSKG_OK || observations <= 0) {
            graph_reply(message, kMsgFailure);
            return RSKG_FAILED_REPLY;
        }
    }
    if (refill_after_move(pool, graph, message) != RSKG_OK) {
        graph_reply(message, kMsgFailure);
        return RSKG_FAILED_REPLY;
    }
    std::string_view shown(line != nullptr ? line : "", static_cast<size_t>(std::clamp(line_length, 0, kByLineShown)));
    int failed = slsnc(graph->display, "BYLINE", shown.empty() ? std::string_view(" ") : shown);
    failed |= bygroup(pool, graph->nav_var_tables[graph->active_nav], graph->nav_var_count, graph->bygroup);
    if (failed == 0 && code <= 6) {
        failed |= bycopy(pool, graph->bygroup, graph->byselect);
        failed |= bycopy(pool, graph->bygroup, graph->ccselect);
    }
    if (failed != 0) {
        graph_reply(message, kMsgFailure);
        return RSKG_FAILED_REPLY;
    }
    return RSKG_OK;
}

// Two questions every caller of the graph engine asks: which graph kind a result member's name
// stands for, and which group an open graph stands on.
#include <cctype>
#include <string>

#include "component/graphics/graph_engine.h"
#include "component/graphics/by_group_navigator.h"

int graph_member_kind(std::string_view member) {
    static const char* const kMembers[] = {"PLCURVE", "PLSURF", "SIMDENS", "SIMSTAT", "SIMRFIM", "SIMTIME"};
    std::string upper(member);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    while (!upper.empty() && upper.back() == ' ') upper.pop_back();
    for (int k = 0; k < 6; ++k)
        if (upper == kMembers[k]) return k + 1;
    return 0;
}

int graph_current_group(rskgraf* graph) {
    if (graph->nav_var_count <= 0) return 1;
    int group = 0;
    const int rc = zbynavp(graph->navigators[graph->active_nav], BYNAV_GROUP_BY_INDEX, nullptr, &group, nullptr,
                           nullptr);
    return rc == BYNAV_OK || rc == BYNAV_FIRST || rc == BYNAV_LAST ? group : 0;
}

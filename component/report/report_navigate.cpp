// The NAVIGATE statement of a report: a graph opened on a result member and moved through the
// actions given, as a page's buttons would move it, each move logged with its code, message,
// the group reached and its BY line. Nothing is drawn.
#include <cctype>
#include <cstring>
#include <string>

#include "component/graphics/graph_engine.h"
#include "component/report/graph_report.h"
#include "component/report/report_properties.h"
#include "host/print.h"

namespace {

constexpr int kListType = 84;

std::string trimmed(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// "BYGROUP 2" or "SELNEXT": the action and the number written after it (0 when none).
void split_action(const std::string& written, std::string* action, int* number) {
    size_t digits = written.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(written[digits - 1]))) --digits;
    *action = written.substr(0, digits);
    *number = digits < written.size() ? std::atoi(written.c_str() + digits) : 0;
}

}  // namespace

int report_navigate(qor_pool* pool, const report_statement& statement) {
    const std::string shown_name = report_member_name(statement);
    const int kind = graph_member_kind(statement.member);
    if (kind == 0) {
        xpmlog(598, 7404, static_cast<int>(shown_name.size()), shown_name.c_str());
        return 1;
    }
    qor_list* dispvars = nullptr;
    qor_list* byvars = nullptr;
    qor_list* ccvars = nullptr;
    rskgraf* graph = nullptr;
    struct release {
        qor_pool* pool;
        rskgraf*& graph;
        qor_list*& a;
        qor_list*& b;
        qor_list*& c;
        ~release() {
            rskgtrm(pool, graph);
            for (qor_list* list : {a, b, c})
                if (list != nullptr) sldel(list, 0);
        }
    } released{pool, graph, dispvars, byvars, ccvars};
    if (slnewl(&dispvars, pool, kListType) == 0 || slnewl(&byvars, pool, kListType) == 0 ||
        slnewl(&ccvars, pool, kListType) == 0 || graph_descriptions(pool, kind, dispvars, byvars) != RSKG_OK ||
        rskgint(pool, &graph) != RSKG_OK) {
        rcmsg(RSKG_LIST_FAILED, 1);
        return 1;
    }
    if (read_class_variables(statement.libref, ccvars) != 0) return 1;
    char currency[8];
    result_currency(statement.libref, currency);
    char libref[8];
    std::memset(libref, ' ', sizeof libref);
    std::memcpy(libref, statement.libref.data(), std::min<size_t>(statement.libref.size(), 8));
    graph_selection member{};
    member.length = static_cast<int16_t>(std::min<size_t>(statement.member.size(), kSimPartMax));
    std::memset(member.text, ' ', sizeof member.text);
    std::memcpy(member.text, statement.member.data(), static_cast<size_t>(member.length));
    int rc = rskgopn(pool, 1, graph, libref, &member, nullptr, dispvars, ccvars, byvars, kind, currency);
    if (rc != RSKG_OK && rc != RSKG_EMPTY_ROWS) {
        xpmlog(598, kGraphFailureMessage);
        return 1;
    }
    const int opened_on = graph_current_group(graph);
    xpmlog(598, 7417, static_cast<int>(shown_name.size()), shown_name.c_str(), opened_on);
    // Nothing is drawn: a group is filled the first time a move reaches it (for the fill's
    // answer), and later moves cost the navigator's steps (graph_object.h). The open filled the
    // group it stands on.
    report_fill_record fill_record(graph);
    if (opened_on >= 1 && opened_on <= graph->fill_record_count)
        fill_record.entries[static_cast<size_t>(opened_on - 1)] = graph->last_fill;
    for (const std::string& written : statement.actions) {
        std::string action;
        int number = 0;
        split_action(written, &action, &number);
        // BYGROUP takes its group and SEL actions their variable from the action (BYGROUP2) or VAR=.
        const int variable = number > 0 ? number : statement.variable;
        char text[512];
        graph_message message{static_cast<uint16_t>(sizeof text), 0, text};
        int code = rskgupd(pool, 0, graph, action.c_str(), static_cast<int>(action.size()), variable,
                           statement.value, &message);
        const std::string said = trimmed(std::string_view(text, message.length));
        std::string_view line;
        slgnc(graph->display, "BYLINE", &line);
        const std::string by_line = trimmed(line);
        xpmlog(598, 7405, static_cast<int>(written.size()), written.c_str(), code, graph_current_group(graph),
               static_cast<int>(said.size()), said.c_str(), static_cast<int>(by_line.size()), by_line.c_str());
    }
    return 0;
}

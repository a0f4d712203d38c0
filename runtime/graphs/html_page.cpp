// The report page: one HTML document holding every graph's groups as inline SVG (a hidden
// group's in a template, made live when it is shown), the values of
// each navigation variable once per graph with the shown group's marked, a navigation bar per
// graph, a selector bar per navigation variable, the navigation table the engine computed (in a
// compact form), and a small inline script that looks moves up in that table. The page refers
// to nothing outside itself.
#include <map>
#include <set>
#include "runtime/graphs/graph_internal.h"

using namespace qor_graphs;

namespace {

// An SVG document as an element of the page: without its XML declaration, and without the
// namespace attribute, which HTML implies for <svg> (so the page holds no address at all).
std::string inline_svg(const std::string& svg) {
    const std::size_t start = svg.find("<svg");
    if (start == std::string::npos) return std::string();
    std::string element = svg.substr(start);
    const std::string name_space = " xmlns=\"http://www.w3.org/2000/svg\"";
    const std::size_t at = element.find(name_space);
    if (at != std::string::npos && at < element.find('>')) element.erase(at, name_space.size());
    return element;
}

const char* const kStyle =
    "body{margin:0;font-family:'DejaVu Sans',Arial,sans-serif;background:#ffffff;color:#212529}"
    "header{height:64px;margin:0;padding:0 16px;box-sizing:border-box;overflow:hidden}"
    "header h1{margin:0;font-size:22px;line-height:64px}"
    "section.graph{margin:0 0 24px 0;padding:0 16px}"
    "div.bar{height:48px;box-sizing:border-box;overflow:hidden;display:flex;align-items:center;gap:8px}"
    "div.bar h2{font-size:16px;margin:0 16px 0 0}"
    "div.byline{height:24px;line-height:24px;font-size:13px;overflow:hidden;white-space:nowrap}"
    "div.group svg{display:block}"
    "ul.byvalues{margin:4px 0;padding:0;list-style:none;font-size:12px}"
    "ul.byvalues li{max-height:4.5em;overflow-y:auto;overflow-wrap:anywhere}"
    "span.value{margin-right:8px}span.current{font-weight:bold;text-decoration:underline}"
    "span.message{color:#c92a2a;font-size:12px}p.note{font-size:12px;color:#495057}"
    "div.selbar{height:32px;box-sizing:border-box;display:flex;align-items:center;gap:8px;font-size:12px}"
    "ol.navigation{display:none}";

// The script: a move looks up (graph, shown group, action) in the navigation table, shows the
// message, and shows the target group when there is one. Moves named in the address
// ("#moves=1/BYNEXT,1/BYLAST") are made on opening, so a link can name a state of the page.
// The table is read only when a move is made, so the page shows as fast as its charts draw.
const char* const kScript =
    "(function(){\n"
    "function show(section,group){\n"
    "  var own=[];\n"
    "  section.querySelectorAll('div.group').forEach(function(d){d.hidden=(d.dataset.group!==group);\n"
    "    if(d.hidden)return;\n"
    "    var kept=d.querySelector('template');if(kept)kept.replaceWith(kept.content);\n"
    "    own=d.dataset.values.split(' ');});\n"
    "  section.querySelectorAll('ul.byvalues li').forEach(function(li,v){\n"
    "    li.querySelectorAll('span.value').forEach(function(s,k){"
    "s.classList.toggle('current',String(k+1)===own[v]);});});\n"
    "  section.dataset.current=group;\n"
    "  section.querySelector('span.status').textContent='group '+group+' of '+section.dataset.groups;}\n"
    "function move(section,action){\n"
    "  var text=section.querySelector('span.message');\n"
    "  var at=(section.dataset.actions||'').split('|').indexOf(action);\n"
    "  var own=section.querySelector('div.group[data-group=\"'+section.dataset.current+'\"]');\n"
    "  var m=(at===-1||!own)?'-':(own.dataset.moves||'').split(' ')[at];\n"
    "  if(!m||m==='-'){text.textContent='';return;}\n"
    "  var parts=m.split('.'),said=section.querySelectorAll('ol.navigation li')[+parts[1]-1];\n"
    "  text.textContent=said?said.textContent:'';\n"
    "  if(+parts[0]>0)show(section,parts[0]);}\n"
    "document.querySelectorAll('section.graph').forEach(function(section){\n"
    "  section.querySelectorAll('button[data-action]').forEach(function(b){\n"
    "    b.addEventListener('click',function(){move(section,b.dataset.action);});});});\n"
    "var asked=/^#moves=(.*)$/.exec(decodeURIComponent(location.hash));\n"
    "if(asked)asked[1].split(',').forEach(function(step){\n"
    "  var parts=step.split('/');\n"
    "  var section=document.querySelector('section.graph[data-section=\"'+parts[0]+'\"]');\n"
    "  if(section)move(section,parts.slice(1).join('/'));});\n"
    "document.body.setAttribute('data-ready','1');\n"
    "})();\n";

// The navigation table of a section in a compact form, so that the page grows by a few bytes a
// move: the section names its actions once (separated by "|": an action may hold a blank), lists each distinct (code, message) once, and each
// group writes its moves in the order of those actions as "target.message" ("-": no such move).
struct compact_moves {
    std::vector<std::string> actions;                      // in order of first appearance
    std::vector<std::pair<int, std::string>> messages;     // (code, message), numbered from 1
    std::vector<std::string> of_group;                     // per group: its data-moves text
};

compact_moves moves_of(const qor_graph_section& section) {
    compact_moves table;
    std::map<std::string, std::size_t> action_numbers;
    std::map<std::pair<int, std::string>, std::size_t> message_numbers;
    for (const auto& group : section.groups)
        for (const auto& move : group.nav)
            if (action_numbers.emplace(move.action, table.actions.size()).second) table.actions.push_back(move.action);
    for (const auto& group : section.groups) {
        std::vector<std::string> tokens(table.actions.size(), "-");
        for (const auto& move : group.nav) {
            auto [at, added] =
                message_numbers.emplace(std::make_pair(move.code, move.message), table.messages.size() + 1);
            if (added) table.messages.emplace_back(move.code, move.message);
            tokens[action_numbers[move.action]] = std::to_string(move.target) + "." + std::to_string(at->second);
        }
        std::string text;
        for (const auto& token : tokens) text += (text.empty() ? "" : " ") + token;
        table.of_group.push_back(std::move(text));
    }
    return table;
}

std::string actions_text(const compact_moves& table) {
    std::string out;
    for (const auto& action : table.actions) out += (out.empty() ? "" : "|") + escape(action);
    return out;
}

std::string messages_list(const compact_moves& table) {
    std::string out = "<ol class=\"navigation\" hidden=\"hidden\">\n";
    for (const auto& [code, message] : table.messages)
        out += "<li data-code=\"" + std::to_string(code) + "\">" + escape(message) + "</li>\n";
    return out + "</ol>\n";
}

// The values of each navigation variable, each written once per section (the page grows with
// its groups, not with their square): the groups refer to them by number, and the values of the
// group shown are marked. The list wraps within the page and scrolls when it is long.
struct value_lists {
    std::vector<std::vector<std::string>> values;      // per variable, in order of first appearance
    std::vector<std::vector<std::size_t>> of_group;    // per group, per variable: 1-based value number
};

value_lists values_of(const qor_graph_section& section) {
    value_lists lists;
    lists.values.resize(section.by_names.size());
    std::vector<std::map<std::string, std::size_t>> numbers(section.by_names.size());
    for (const auto& group : section.groups) {
        std::vector<std::size_t> own(section.by_names.size(), 0);
        for (std::size_t v = 0; v < section.by_names.size() && v < group.by_values.size(); ++v) {
            auto [at, added] = numbers[v].emplace(group.by_values[v], lists.values[v].size() + 1);
            if (added) lists.values[v].push_back(group.by_values[v]);
            own[v] = at->second;
        }
        lists.of_group.push_back(std::move(own));
    }
    return lists;
}

std::string value_numbers(const std::vector<std::size_t>& own) {
    std::string out;
    for (std::size_t number : own) out += (out.empty() ? "" : " ") + std::to_string(number);
    return out;
}

std::string by_values(const qor_graph_section& section, const value_lists& lists, std::size_t shown) {
    if (section.by_names.empty()) return "";
    std::string out = "<ul class=\"byvalues\">\n";
    for (std::size_t v = 0; v < section.by_names.size(); ++v) {
        const std::size_t current = shown < lists.of_group.size() ? lists.of_group[shown][v] : 0;
        out += "<li data-variable=\"" + std::to_string(v + 1) + "\"><span class=\"name\">" +
               escape(section.by_names[v]) + ":</span> ";
        for (std::size_t k = 0; k < lists.values[v].size(); ++k) {
            out += std::string("<span class=\"value") + (k + 1 == current ? " current" : "") + "\">" +
                   escape(lists.values[v][k]) + "</span>";
        }
        out += "</li>\n";
    }
    return out + "</ul>\n";
}

// The selector bars: for each navigation variable whose moves the table holds, buttons First,
// Previous, Next, Last and Total (SELFIRST1 .. SELTOTAL1 for variable 1). They sit below the
// groups, so that the charts keep their place on the page.
std::string selector_bars(const qor_graph_section& section) {
    static const char* const kButtons[][2] = {{"SELFIRST", "First"}, {"SELPREV", "Previous"}, {"SELNEXT", "Next"},
                                              {"SELLAST", "Last"},   {"SELTOTAL", "Total"}};
    std::set<std::string> actions;
    for (const auto& group : section.groups)
        for (const auto& move : group.nav) actions.insert(move.action);
    std::string out;
    for (std::size_t v = 0; v < section.by_names.size(); ++v) {
        const std::string number = std::to_string(v + 1);
        bool any = false;
        for (const auto& button : kButtons) any |= actions.count(button[0] + number) > 0;
        if (!any) continue;
        out += "<div class=\"selbar\" data-variable=\"" + number + "\"><span class=\"name\">" +
               escape(section.by_names[v]) + ":</span>";
        for (const auto& button : kButtons)
            out += std::string("<button type=\"button\" data-action=\"") + button[0] + number + "\">" + button[1] +
                   "</button>";
        out += "</div>\n";
    }
    return out;
}

}  // namespace

std::string qor_graph_html(const qor_graph_page& page) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" +
                      escape(page.title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    out += "<header><h1>" + escape(page.title) + "</h1></header>\n";
    for (std::size_t s = 0; s < page.sections.size(); ++s) {
        const qor_graph_section& section = page.sections[s];
        const std::string id = std::to_string(s + 1);
        const std::size_t groups = section.groups.size();
        const int shown = section.first_shown >= 1 && static_cast<std::size_t>(section.first_shown) <= groups
                              ? section.first_shown : 1;
        const compact_moves moves = moves_of(section);
        out += "<section class=\"graph\" id=\"graph" + id + "\" data-section=\"" + id + "\" data-groups=\"" +
               std::to_string(groups) + "\" data-current=\"" + std::to_string(shown) + "\" data-actions=\"" +
               actions_text(moves) + "\">\n";
        out += "<div class=\"bar\"><h2>" + escape(section.heading) + "</h2>";
        static const char* const kButtons[][2] = {{"BYFIRST", "First"}, {"BYPREV", "Previous"}, {"BYNEXT", "Next"},
                                                  {"BYLAST", "Last"},   {"BYTOTAL", "Total"}};
        for (const auto& button : kButtons) {
            out += std::string("<button type=\"button\" data-action=\"") + button[0] + "\">" + button[1] + "</button>";
        }
        out += "<span class=\"status\">group " + std::to_string(groups == 0 ? 0 : shown) + " of " +
               std::to_string(groups) + "</span><span class=\"message\"></span></div>\n";
        const value_lists lists = values_of(section);
        for (std::size_t g = 0; g < groups; ++g) {
            const qor_graph_group& group = section.groups[g];
            out += "<div class=\"group\" data-group=\"" + std::to_string(g + 1) + "\" data-values=\"" +
                   value_numbers(lists.of_group[g]) + "\" data-moves=\"" + moves.of_group[g] + "\"" +
                   (static_cast<int>(g + 1) == shown ? "" : " hidden=\"hidden\"") + ">\n";
            out += "<div class=\"byline\">" + escape(group.byline) + "</div>\n";
            // A hidden group's chart is kept in a template: the browser parses it but builds no
            // live elements for it until the group is shown, so a page of thousands of groups
            // opens about as fast as one of a few.
            if (static_cast<int>(g + 1) == shown) {
                out += inline_svg(group.svg);
            } else {
                out += "<template>" + inline_svg(group.svg) + "</template>";
            }
            out += "</div>\n";
        }
        out += by_values(section, lists, static_cast<std::size_t>(shown - 1));
        out += selector_bars(section);
        out += messages_list(moves);
        if (!section.note.empty()) out += "<p class=\"note\">" + escape(section.note) + "</p>\n";
        out += "</section>\n";
    }
    out += std::string("<script>\n") + kScript + "</script>\n</body>\n</html>\n";
    return out;
}

// Listing of models and model specifications: a count line, then per entry its name and
// description and the print of its catalog entry (a model's estimates and their covariances).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/model/models/models.h"
#include "engine/tables/object_tables.h"
#include "host/lists.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr size_t kEntryNameMax = 84;

// A number as the shortest text that reads back to it; missing values as ".".
std::string number_text(double value) {
    if (qor::is_missing(value)) return ".";
    char buffer[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

void line(const std::string& text) { xpsout("%*s", static_cast<int>(text.size()), text.data()); }

// The unnamed character items of a sublist, in order.
std::vector<std::string> texts_of(const qor_list* list) {
    std::vector<std::string> out;
    for (int i = 1; list != nullptr && i <= slcnt(list); ++i) {
        std::string_view text;
        if (slitmc(list, i, &text) == 0) out.emplace_back(text);
    }
    return out;
}

// A packed lower triangle by rows, one row a line, each row named by its label.
void print_triangle(const char* heading, const qor_list* packed, const std::vector<std::string>& labels) {
    if (packed == nullptr || slcnt(packed) == 0) return;
    line(std::string("      ") + heading);
    int at = 1;
    for (size_t row = 0; at <= slcnt(packed); ++row) {
        char label[64];
        std::snprintf(label, sizeof label, "        %-16s",
                      row < labels.size() ? labels[row].c_str() : std::to_string(row + 1).c_str());
        std::string text = label;
        for (size_t column = 0; column <= row && at <= slcnt(packed); ++column, ++at) {
            double value = 0;
            slitmd(packed, at, &value);
            char cell[48];
            std::snprintf(cell, sizeof cell, " %24s", number_text(value).c_str());
            text += cell;
        }
        line(text);
    }
}

// The estimated model's parameter entry: method and observations, equations, the estimates, the
// innovations' covariance over the equations and the estimates' covariance when it was kept.
void print_parameters(const qor_list* entry) {
    qor_list* specification = nullptr;
    qor_list* estimates = nullptr;
    if (slgnl(entry, "MODSPEC", &specification) != 0 || specification == nullptr ||
        slgnl(specification, "ESTIMATES", &estimates) != 0 || estimates == nullptr) {
        line("      The entry holds no estimates.");
        return;
    }
    std::string_view method;
    double observations = qor::make_missing();
    std::string summary = "      Method: ";
    summary += slgnc(estimates, "METHOD", &method) == 0 && !method.empty() ? std::string(method) : std::string("none");
    slgnd(estimates, "NOBS", &observations);
    summary += "   Observations: " + number_text(observations);
    line(summary);
    qor_list* equations = nullptr;
    slgnl(estimates, "EQUATIONS", &equations);
    const std::vector<std::string> equation_names = texts_of(equations);
    std::string equation_line = "      Equations:";
    for (const std::string& name : equation_names) equation_line += " " + name;
    line(equation_line);
    qor_list* parameters = nullptr;
    std::vector<std::string> parameter_names;
    if (slgnl(estimates, "PARM", &parameters) == 0 && parameters != nullptr) {
        line("      Parameter                        Estimate");
        for (int i = 1; i <= slcnt(parameters); ++i) {
            std::string_view name;
            double value = qor::make_missing();
            slni(parameters, i, &name);
            slitmd(parameters, i, &value);
            parameter_names.emplace_back(name);
            char text[96];
            std::snprintf(text, sizeof text, "        %-16.*s %24s", static_cast<int>(name.size()), name.data(),
                          number_text(value).c_str());
            line(text);
        }
    }
    qor_list* covariance = nullptr;
    slgnl(estimates, "COVARIANCE", &covariance);
    print_triangle("Covariance of the innovations", covariance, equation_names);
    qor_list* covb = nullptr;
    slgnl(estimates, "COVB", &covb);
    print_triangle("Covariance of the estimates", covb, parameter_names);
}

// The model solver's print of "library.environment.model.MODPARMS" (a model's estimates) or of
// "...MODSPEC" (a specification): the entry in the catalog of the environment that defined it.
void print_solver_entry(const RSKCATOBJ* header, bool specs) {
    const RSKENV* environment = header->environment;
    const int symbol_length = environment != nullptr ? environment->symbol_length : 0;
    const RSKNAMEREC& member = header->member_name.name.length > 0 ? header->member_name.name : header->name.name;
    std::string name(environment != nullptr ? environment->symbol : "", static_cast<size_t>(symbol_length));
    name += ".";
    name.append(member.text, member.length);
    name += specs ? ".MODSPEC" : ".MODPARMS";
    qor_list* entry = nullptr;
    if (name.size() > kEntryNameMax || slnewl(&entry, nullptr, 84) == 0 || entry == nullptr) {
        line("      The entry " + name + " could not be read.");
        return;
    }
    if (slofile(entry, name, 'R') != 0) {
        line("      The entry " + name + " could not be read.");
    } else if (specs) {
        line("      Entry " + name + " (" + std::to_string(slcnt(entry)) + " items)");
    } else {
        print_parameters(entry);
    }
    sldel(entry, 0);
}

}  // namespace

int rskmodp(RSKCON* con, uint32_t kind) {
    if (con == nullptr || con->current_tables == nullptr) return 0;
    const bool specs = kind == kRskModelSpecKind;
    const RSKSYMTAB& table = con->current_tables->tables[specs ? RSKTAB_MODELSPECS : RSKTAB_MODELS];
    if (table.count == 0) {
        xpmout(598, specs ? 2276 : 2275);
        return 0;
    }
    xpmout(598, specs ? 2278 : 2277, static_cast<int>(table.count));
    // The table holds the catalog header of each entry the environment indexed or defined.
    for (const RSKSYMBOL* symbol = table.list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        const auto* header = static_cast<const RSKCATOBJ*>(symbol->object);
        if (header == nullptr) continue;
        xpmout(598, 2279, static_cast<int>(header->name.name.length), header->name.name.text,
               static_cast<int>(header->properties.description_length), header->properties.description);
        print_solver_entry(header, specs);
    }
    xpoflsh(0);
    return 0;
}

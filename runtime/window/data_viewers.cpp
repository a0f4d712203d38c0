// The host's viewer frames without a window (runtime/window/window_internal.h): the table viewer
// prints a data set's observations, the series viewer one variable by the identifier (or the
// observation number), both on the print file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/dataset.h"
#include "host/frames.h"
#include "host/lists.h"
#include "host/print.h"
#include "runtime/core/service_guard.h"
#include "runtime/window/window_internal.h"

namespace {

// Opens library.member for input; null when it cannot be (logged).
qor_dataset* open_input(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string libref = dot == std::string::npos ? "WORK" : name.substr(0, dot);
    const std::string member = dot == std::string::npos ? name : name.substr(dot + 1);
    qor_open_request request;
    std::memset(&request, 0, sizeof request);
    std::memset(request.libref, ' ', sizeof request.libref);
    std::memcpy(request.libref, libref.data(), std::min(libref.size(), sizeof request.libref));
    request.member.length = static_cast<int16_t>(std::min(member.size(), sizeof request.member.text));
    std::memcpy(request.member.text, member.data(), static_cast<size_t>(request.member.length));
    std::memset(request.member_type, ' ', sizeof request.member_type);
    request.mode = QOR_OPEN_INPUT;
    qor_dataset* dataset = nullptr;
    if (xoopen(&dataset, &request) != 0) {
        xpslog("%1zThe data set %s cannot be read.", name.c_str());
        return nullptr;
    }
    return dataset;
}

std::string value_text(qor_dataset* dataset, const qor_var_desc& desc) {
    if (desc.type == QOR_VAR_CHARACTER) {
        std::vector<char> text(static_cast<size_t>(std::max(desc.length, 1)) + 1, '\0');
        int length = 0;
        xvget1c(dataset, desc.number, text.data(), desc.length, &length);
        return std::string(text.data(), static_cast<size_t>(std::max(length, 0)));
    }
    double value = 0;
    xvget1f(dataset, desc.number, &value);
    if (!std::isfinite(value)) return ".";
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

// An open data set and the print destinations before a viewer chose the print file: closed and
// given back however the viewer ends, memory running out included.
struct viewer_hold {
    qor_dataset* dataset = nullptr;
    int previous = -1;   // -1: the destinations were not changed
    viewer_hold() = default;
    viewer_hold(const viewer_hold&) = delete;
    viewer_hold& operator=(const viewer_hold&) = delete;
    ~viewer_hold() {
        if (previous != -1) xpselec(0, previous);
        if (dataset != nullptr) xoclose(dataset, 0);
    }
};

// Prints every observation of data set `name` ("library.member"). false when it cannot be read.
bool print_data_table(const std::string& name) {
    viewer_hold hold;
    hold.dataset = open_input(name);
    qor_dataset* dataset = hold.dataset;
    if (dataset == nullptr) return false;
    int32_t count = 0;
    xoinfo(dataset, QOR_INFO_VARIABLES, &count);
    std::vector<qor_var_desc> variables(static_cast<size_t>(std::max(count, 0)));
    std::string header = "     Obs";
    for (int32_t i = 0; i < count; ++i) {
        xvname(dataset, i + 1, &variables[static_cast<size_t>(i)]);
        char field[48];
        std::snprintf(field, sizeof field, " %18s", variables[static_cast<size_t>(i)].name);
        header += field;
    }
    hold.previous = xpselec(0, -2);
    xpsout("Data set %s", name.c_str());
    xpsout("%s", header.c_str());
    qor_obs_request request{};
    request.dataset = dataset;
    for (long obs = 1; xoget(&request, QOR_GET_NEXT) == 0; ++obs) {
        char number[24];
        std::snprintf(number, sizeof number, "%8ld", obs);
        std::string line = number;
        for (const qor_var_desc& desc : variables) {
            char field[48];
            std::snprintf(field, sizeof field, " %18s", value_text(dataset, desc).c_str());
            line += field;
        }
        xpsout("%s", line.c_str());
    }
    xpskip(1);
    return true;
}

// Prints `variable` of data set `name` against `identifier` (_OBS_: the observation number)
// under a title. false when the data set or a variable cannot be read.
bool print_series(const std::string& name, const std::string& variable, const std::string& identifier,
                  const std::string& title) {
    viewer_hold hold;
    hold.dataset = open_input(name);
    qor_dataset* dataset = hold.dataset;
    if (dataset == nullptr) return false;
    qor_var_desc value_desc{}, id_desc{};
    int value_number = 0, id_number = 0;
    const bool by_obs = identifier == "_OBS_";
    if (xvfind(dataset, variable.c_str(), static_cast<int>(variable.size()), &value_number, 0) != 0 ||
        (!by_obs && xvfind(dataset, identifier.c_str(), static_cast<int>(identifier.size()), &id_number, 0) != 0)) {
        xpslog("%1zThe data set %s has no variable %s.", name.c_str(),
               value_number == 0 ? variable.c_str() : identifier.c_str());
        return false;
    }
    xvname(dataset, value_number, &value_desc);
    if (!by_obs) xvname(dataset, id_number, &id_desc);
    hold.previous = xpselec(0, -2);
    xpsout("%s", title.c_str());
    xpsout("%18s %18s", identifier.c_str(), variable.c_str());
    qor_obs_request request{};
    request.dataset = dataset;
    for (long obs = 1; xoget(&request, QOR_GET_NEXT) == 0; ++obs) {
        const std::string id = by_obs ? std::to_string(obs) : value_text(dataset, id_desc);
        xpsout("%18s %18s", id.c_str(), value_text(dataset, value_desc).c_str());
    }
    xpskip(1);
    return true;
}

std::string item_text(const qor_list* parameters, const char* name) {
    std::string_view value;
    return slgnc(parameters, name, &value) == 0 ? std::string(value) : std::string();
}

// The frame programs answer 1 when the data cannot be shown, memory running out included.
int table_viewer(qor_list* parameters, int32_t) try {
    return print_data_table(item_text(parameters, "DSNAME")) ? 0 : 1;
} catch (const std::exception& failure) {
    qor::runtime::service_failed("TBVIEWER", failure);
    return 1;
}

int series_viewer(qor_list* parameters, int32_t) try {
    const std::string name = item_text(parameters, "DSNAME"), variable = item_text(parameters, "VARNAME");
    std::string identifier = item_text(parameters, "IDNAME"), title = item_text(parameters, "TITLE");
    if (identifier.empty()) identifier = "_OBS_";
    if (title.empty()) title = "Series " + variable + " of " + name + " (interval " + item_text(parameters, "INTERVAL") + ")";
    return print_series(name, variable, identifier, title) ? 0 : 1;
} catch (const std::exception& failure) {
    qor::runtime::service_failed("TSVIEWER", failure);
    return 1;
}

}  // namespace

void register_viewer_frames() {
    qor_frame_register("TBVIEWER", table_viewer);
    qor_frame_register("TSVIEWER", series_viewer);
}

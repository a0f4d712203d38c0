// The publication of information maps over cubes: the block of settings a published map carries
// (the cube and map names, the project's information-map settings or their defaults, the host's
// METASERVER family verbatim) and its record in the result registry, which lists published maps.
#include "catalog/information_maps.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/tables/engine_options_records.h"
#include "engine/tables/projects_records.h"
#include "engine/tables/run_block.h"
#include "host/options.h"
#include "host/print.h"
#include "host/registry.h"

namespace {

// Copies exactly `length` bytes, which may hold no terminating NUL, then strips trailing blanks
// and NULs; a null pointer or a length of zero or less gives an empty string.
std::string trimmed(const char* text, int length) {
    if (text == nullptr || length <= 0) return {};
    std::string s(text, static_cast<size_t>(length));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

}  // namespace

// Pulls the cube and folder out of the block and hands the registry the map name, those two values
// and the whole block text. Returns 1 on a missing or empty name, a null block or a registry
// failure, which is logged with its code.
int create_information_map(RSKCON*, const char* map_name, const char* block) {
    if (map_name == nullptr || block == nullptr || map_name[0] == '\0') return 1;
    // The cube and folder settings of the block, one "NAME=value" per line.
    std::string cube, folder;
    const std::string text(block);
    size_t start = 0;
    // Using `<=` also visits the last line when the block has no final newline; a block ending in
    // a newline visits one empty line more, which matches nothing.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // `rfind(prefix, 0) == 0` is a prefix test; 10 and 15 are the lengths of the two prefixes.
        // A later matching line overrides an earlier one.
        if (line.rfind("OLAP_CUBE=", 0) == 0) cube = line.substr(10);
        if (line.rfind("OLAP_IM_FOLDER=", 0) == 0) folder = line.substr(15);
        start = end + 1;
    }
    int rc = qor::runtime::registry_record_map(map_name, cube, folder, text);
    if (rc != 0) {
        xprrlog(1, rc);
        return 1;
    }
    return 0;
}

int create_im_publish_info(RSKCON* con, char* block, int block_size, char* map_name, int map_name_size, int index) {
    if (block == nullptr || map_name == nullptr || block_size <= 0 || map_name_size <= 0) return 1;
    // Options of the run block come first; without them the connection's current options are used.
    const RSKOPTREC* options = con->run_block != nullptr && con->run_block->run_options != nullptr
                                   ? con->run_block->run_options
                                   : con->current_options;
    auto setting = [](const RSKNAMEREC& name, const char* fallback) {
        std::string value = trimmed(name.text, name.length);
        return value.empty() ? std::string(fallback) : value;
    };
    auto host_option = [](const char* option) {
        char buffer[1025];
        int length = 0;
        // A host option that cannot be read yields an empty value, so its line still appears with
        // nothing after `=`.
        if (xoptcgt(option, buffer, sizeof buffer, &length) != 0) return std::string();
        // The reported length is capped at 1024 so the copy never reads past the buffer.
        return std::string(buffer, static_cast<size_t>(std::min(length, static_cast<int>(sizeof buffer) - 1)));
    };
    // The cube's name as the cube builder gives it: the CUBE_NAME option, else the project's name.
    std::string cube = options != nullptr ? trimmed(options->cube_name.name.text, options->cube_name.name.length)
                                          : std::string();
    if (cube.empty() && con->run_block != nullptr && con->run_block->project != nullptr)
        cube = trimmed(con->run_block->project->name.name.text, con->run_block->project->name.name.length);
    if (cube.empty()) cube = "project";
    // For example, cube `SALES` and index 2 give `SALES_2`, which is the map name, cube and
    // description alike.
    const std::string indexed = cube + "_" + std::to_string(index);
    std::string text;
    text += "OLAP_IM_NAME=" + indexed + "\n";
    text += "OLAP_CUBE=" + indexed + "\n";
    text += "OLAP_IM_DESCRIPTION=" + indexed + "\n";
    text += "OLAP_HOST=" + (options ? setting(options->olap_host.name, "QORMain") : std::string("QORMain")) + "\n";
    text += "OLAP_SCHEMA=" +
            (options ? setting(options->olap_schema.name, "QORMain - Olap Schema") : std::string("QORMain - Olap Schema")) +
            "\n";
    text += "OLAP_IM_FOLDER=" + (options ? setting(options->im_folder.name, "LOV Tree") : std::string("LOV Tree")) + "\n";
    text += "VTQ_HOST=" + host_option("METASERVER") + "\n";
    text += "VTQ_REPOSITORY=" + host_option("METAREPOSITORY") + "\n";
    text += "VTQ_DOMAIN=" + (options ? setting(options->auth_domain.name, "DefaultAuth") : std::string("DefaultAuth")) +
            "\n";
    text += "VTQ_PORT=" + host_option("METAPORT") + "\n";
    // The last line has no newline.
    text += "VTQ_USER=" + host_option("METAUSER");
    // Each buffer needs one byte more than the text for its NUL: a 100-character block needs
    // `block_size` of at least 101. On failure neither buffer is written.
    if (static_cast<int>(text.size()) >= block_size || static_cast<int>(indexed.size()) >= map_name_size) return 1;
    std::memcpy(block, text.c_str(), text.size() + 1);
    std::memcpy(map_name, indexed.c_str(), indexed.size() + 1);
    return 0;
}

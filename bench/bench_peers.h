// What the benchmarks that run a peer beside qor share: the interpreter their numpy scripts run
// on, the allocator settings those scripts are tuned with, and the columns of the CSV files the
// two sides write.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// Debian's interpreter (where python3-numpy installs) unless QOR_PYTHON names another.
inline std::string python() {
    if (const char* p = std::getenv("QOR_PYTHON")) return p;
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// glibc's allocator as a tuned numpy runs with it ("NAME=value"): buffers are not trimmed or
// unmapped between uses.
inline std::vector<std::string> tuned_allocator() {
    return {"MALLOC_TRIM_THRESHOLD_=1073741824", "MALLOC_MMAP_THRESHOLD_=1073741824", "MALLOC_TOP_PAD_=67108864"};
}

// The numbers of the column `name` (as the header line spells it) of a CSV file; empty when the
// file or the column is missing.
inline std::vector<double> csv_column(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return {};
    std::vector<std::string> header;
    std::stringstream hs(line);
    for (std::string cell; std::getline(hs, cell, ',');) header.push_back(cell);
    const auto at = std::find(header.begin(), header.end(), name);
    if (at == header.end()) return {};
    const size_t column = static_cast<size_t>(at - header.begin());
    std::vector<double> values;
    while (std::getline(in, line)) {
        std::stringstream ls(line);
        std::string cell;
        for (size_t c = 0; std::getline(ls, cell, ',') && c <= column; ++c)
            if (c == column) values.push_back(std::strtod(cell.c_str(), nullptr));
    }
    return values;
}

}  // namespace bench

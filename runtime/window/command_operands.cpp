// The parsing of a command's operand that names a catalog entry (fmcmprs,
// host/editor_window.h): its dotted levels, each checked as the catalog services check names.
#include <cctype>
#include <string>
#include <vector>

#include "host/editor_window.h"
#include "host/kit.h"
#include "runtime/core/service_guard.h"

int fmcmprs(std::string_view operand, std::vector<std::string>* levels) try {
    levels->clear();
    std::vector<std::string> found;
    size_t start = 0;
    while (true) {
        const size_t dot = operand.find('.', start);
        std::string level(operand.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        for (char& c : level) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        found.push_back(level);
        if (found.size() > 4) return 0;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        // Only a four-level name starts with its library; a shorter one starts with the catalog.
        const char kind = i == 0 && found.size() == 4 ? 'L' : 'N';
        if (found[i].empty() || found[i].find(' ') != std::string::npos ||
            znamver(found[i].c_str(), static_cast<int>(found[i].size()), kind) != 0)
            return 0;
    }
    *levels = found;
    return static_cast<int>(found.size());
}
QOR_SERVICE_CATCH(0)

// Reading the catalog PROPERS of a result library for a report: the cross-classification's class
// variables and the results' currency. A missing catalog or entry is a run that stored none.
#include <algorithm>
#include <cstring>

#include "component/report/report_properties.h"
#include "host/catalog.h"
#include "host/print.h"

namespace {

// Whether the entry of the library's PROPERS catalog exists.
bool entry_exists(const std::string& libref, const char* entry) {
    qor_catalog* catalog = nullptr;
    if (xlopen(libref, "PROPERS", QOR_CO_INPUT, &catalog) != 0 || catalog == nullptr) return false;
    const bool found = xlmfind(catalog, entry, "SLIST") == 0;
    xlclose(catalog, 0);
    return found;
}

}  // namespace

int read_class_variables(const std::string& libref, qor_list* descriptions) {
    if (!entry_exists(libref, "BYVARS")) return 0;
    if (slofile(descriptions, libref + ".PROPERS.BYVARS.SLIST", 'R') != 0) {
        xpmlog(598, 7410, static_cast<int>(libref.size()), libref.c_str());
        return 1;
    }
    return 0;
}

void result_currency(const std::string& libref, char currency[8]) {
    std::memset(currency, ' ', 8);
    if (!entry_exists(libref, "GENERAL")) return;
    qor_list* general = nullptr;
    if (slnewl(&general, nullptr, 84) == 0) return;
    std::string_view text;
    if (slofile(general, libref + ".PROPERS.GENERAL.SLIST", 'R') == 0 && slgnc(general, "CURRENCY", &text) == 0) {
        size_t start = text.find_first_not_of(' ');
        if (start != std::string_view::npos) {
            text = text.substr(start);
            std::memcpy(currency, text.data(), std::min<size_t>(text.size(), 8));
        }
    }
    sldel(general, 0);
}

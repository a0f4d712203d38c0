// Fuzz target: the bytes become a model's specification entry (a stored list when they decode
// as one, else the bytes as they are) and go through the model entry readers: the specification
// read whole and by its first sublist, the skeleton completed, the interval and the parameters
// read, the entry set copied and deleted. None may crash, hang or leave a list alive.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/catalog.h"
#include "host/files.h"
#include "host/lists.h"
#include "modeleditor/interval_lists.h"
#include "modeleditor/list_helpers.h"
#include "catalog/model_entry_set.h"
#include "modeleditor/specification_list.h"

namespace {

// A scratch library for the whole run.
bool assign_library() {
    static bool assigned = [] {
        char pattern[] = "/tmp/fuzz_model_entries_XXXXXX";
        const char* dir = mkdtemp(pattern);
        return dir != nullptr && xhlasn2("FUZZM", dir, -1, nullptr) == 0;
    }();
    return assigned;
}

void write_entry(const uint8_t* data, size_t size) {
    qor_list* decoded = nullptr;
    slnewl(&decoded, nullptr, 84);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (qor_list_decode(data, size, decoded, nullptr) == 0) {
        model_spec_lists parts;
        mdlesmk(decoded, 1, &parts);   // the skeleton made whole, as the editor would store it
        qor_list_encode(decoded, &bytes);
    }
    sldel(decoded, 0);
    qor_catalog* catalog = nullptr;
    if (xlopen("FUZZM", "MENV", QOR_CO_UPDATE, &catalog) != 0) return;
    qor_entry* entry = nullptr;
    if (xlmopen(catalog, "RATES", "MODPARMS", QOR_CO_OUTPUT, &entry) == 0) {
        xcwrite(entry, bytes.data(), bytes.size());
        xlmclos(entry, 0);
    }
    xlclose(catalog, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!assign_library()) return 0;
    write_entry(data, size);
    qor_list* spec = nullptr;
    slnewl(&spec, nullptr, 84);
    std::string description, message;
    if (mdlerds("FUZZM", "MENV", "RATES", "MODPARMS", spec, &description, &message) == 0) {
        qor_list* estimates = nullptr;
        qor_list* interval = nullptr;
        qor_list* parameters = nullptr;
        if (slgnl(spec, "ESTIMATES", &estimates) == 0 && estimates != nullptr) {
            if (slgnl(estimates, "INTERVAL", &interval) == 0 && interval != nullptr) {
                model_interval first, seasonal;
                zvqlint(interval, &first, &seasonal);
                zintvql(&first, &seasonal, interval);
            }
            if (slgnl(estimates, "PARM", &parameters) == 0 && parameters != nullptr) {
                double values[8];
                zgetnum(parameters, 8, values);
            }
        }
    }
    sldel(spec, 0);
    mdledup(true, "FUZZM", "MENV", "RATES", "FUZZM", "MENV", "COPY");
    mdledel("FUZZM", "MENV", "COPY");
    return 0;
}

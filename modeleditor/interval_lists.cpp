// A model's time interval moved between the items of its INTERVAL list and parsed intervals.
#include "modeleditor/interval_lists.h"

#include <cstdio>
#include <string_view>

#include "host/lists.h"

namespace {

// Any kind other than the three named gives "UND".
std::string_view time_unit(char kind) {
    switch (kind) {
    case INTERVAL_KIND_DAYS: return "D";
    case INTERVAL_KIND_SECONDS: return "DT";
    case INTERVAL_KIND_OBS: return "N";
    default: return "UND";
    }
}

// Parses the character item `item` of the list into `out`; false when absent or unparsable.
bool parse_item(const qor_list* list, std::string_view item, interval_spec* out) {
    // An absent or empty item fails without calling zintstr, which gives 0 on success.
    std::string_view text;
    if (slgnc(list, item, &text) != 0 || text.empty()) return false;
    return zintstr(text.data(), static_cast<int>(text.size()), out) == 0;
}

}  // namespace

// Each asked-for output is reset first, so after -1 it holds zeros or what was parsed before the
// failing item; when INTERVAL fails, seasonal is not touched.
int zvqlint(const qor_list* list, model_interval* interval, model_interval* seasonal) {
    if (list == nullptr || (interval == nullptr && seasonal == nullptr)) return -1;
    if (interval != nullptr) {
        *interval = model_interval{};
        if (!parse_item(list, "INTERVAL", &interval->spec)) return -1;
    }
    if (seasonal != nullptr) {
        *seasonal = model_interval{};
        if (!parse_item(list, "SINTERVAL", &seasonal->spec)) return -1;
        if (slgni(list, "NSEASONS", &seasonal->seasons) != 0) return -1;
        if (interval != nullptr) {
            int16_t length = 0;
            uint16_t short_width = 0;
            zintfmt(&seasonal->spec, seasonal->format, &length, &seasonal->width, &short_width);
            // The length zintfmt reports is clamped to the array so the terminator always lands
            // inside format; without interval the format stays empty and the width 0.
            if (length < 0 || length > INTERVAL_FORMAT_NAME_MAX) length = 0;
            seasonal->format[length] = '\0';
        }
    }
    return 0;
}

// Items are stored one by one, so a failing store returns -1 with the earlier items already in the
// list.
int zintvql(const model_interval* interval, const model_interval* seasonal, qor_list* list) {
    if (list == nullptr || (interval == nullptr && seasonal == nullptr)) return -1;
    if (interval != nullptr) {
        const std::string_view name(interval->spec.text, static_cast<size_t>(interval->spec.text_length));
        if (slsnc(list, "INTERVAL", name) != 0) return -1;
        if (slsnc(list, "TIMEUNIT", time_unit(interval->spec.kind)) != 0) return -1;
    }
    if (seasonal != nullptr) {
        const std::string_view name(seasonal->spec.text, static_cast<size_t>(seasonal->spec.text_length));
        if (slsnc(list, "SINTERVAL", name) != 0) return -1;
        if (slsni(list, "NSEASONS", seasonal->seasons) != 0) return -1;
        char format[24];
        // IDFORMAT is the name, at most INTERVAL_FORMAT_NAME_MAX characters, then the width and a
        // point: name ABC with width 8 gives ABC8.; a result over 20 characters is refused.
        const int length = std::snprintf(format, sizeof format, "%.*s%u.", INTERVAL_FORMAT_NAME_MAX,
                                         seasonal->format, static_cast<unsigned>(seasonal->width));
        if (length < 0 || static_cast<size_t>(length) > 20) return -1;
        if (slsnc(list, "IDFORMAT", std::string_view(format, static_cast<size_t>(length))) != 0) return -1;
    }
    return 0;
}

// The open method of the component language: a result data set "lib.member" put on view as a
// graph of the kind its member name says, with the kind's variable descriptions, the run's
// cross-class variables and its currency read from the library's catalog PROPERS.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "component/graphics/graph_engine.h"
#include "component/graphics/graph_methods.h"
#include "host/catalog.h"
#include "host/kit.h"
#include "host/print.h"

namespace {

constexpr int kMessageSize = 200;
constexpr int kListType = 84;

// The graph kind a member name says (case ignored), -1 for any other name.
int gettype(const char* member, int length) {
    const int kind = graph_member_kind(std::string_view(member, static_cast<size_t>(length)));
    return kind > 0 ? kind : -1;
}

// Whether the library's catalog PROPERS holds the entry.
bool properties_entry_exists(const std::string& libref, const char* entry) {
    qor_catalog* catalog = nullptr;
    if (xlopen(libref, "PROPERS", QOR_CO_INPUT, &catalog) != 0 || catalog == nullptr) return false;
    const bool found = xlmfind(catalog, entry, "SLIST") == 0;
    xlclose(catalog, 0);
    return found;
}

// The run's cross-class variables into ccvars. A run without a cross-classification stores no
// entry BYVARS: that is no cross-class variable, and 0. -1 when the entry is there but cannot be
// read.
int read_cross_classes(const std::string& libref, qor_list* ccvars) {
    if (!properties_entry_exists(libref, "BYVARS")) return 0;
    return slfile(ccvars, libref + ".PROPERS.BYVARS", 82, "SLIST   ") < 0 ? -1 : 0;
}

// The results' currency, blank-padded to 8 characters (8 blanks when none is recorded): 0, or -1
// when the entry GENERAL cannot be read.
int propers_general(const std::string& libref, char currency[8]) {
    std::memset(currency, ' ', 8);
    qor_list* general = nullptr;
    if (slnewl(&general, nullptr, 76) == 0) return -1;
    int rc = -1;
    if (slfile(general, libref + ".PROPERS.GENERAL", 82, "SLIST   ") >= 0) {
        rc = 0;
        std::string_view text;
        if (slgnc(general, "CURRENCY", &text) == 0 && !text.empty())
            std::memcpy(currency, text.data(), std::min<size_t>(text.size(), 8));
    }
    sldel(general, 0);
    return rc;
}

// The graph object's identifier as the call gives it, cut toward zero to an integer.
int32_t object_id_of(const qor_method_call* call) {
    const double id = call->cells == nullptr ? 0 : call->cells->object_id;
    if (!(id > -2147483649.0 && id < 2147483648.0)) return 0;
    return static_cast<int32_t>(std::trunc(id));
}

// The working lists of one open; every exit frees them.
struct open_lists {
    qor_list* dispvars = nullptr;
    qor_list* ccvars = nullptr;
    qor_list* byvars = nullptr;
    ~open_lists() {
        for (qor_list* list : {dispvars, ccvars, byvars})
            if (list != nullptr) slfree(slid(list), 1);
    }
};

void fail(qor_method_call* call, const char* text) { rsog_report(call, 1, text, static_cast<int>(std::strlen(text))); }

}  // namespace

int32_t rsogopn(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method) {
    const char* name = nullptr;
    const char* label_text = nullptr;
    int32_t name_length = 0, label_length = 0;
    const qor_argument_request requests[4] = {
        {QOR_ARG_NUMBER, nullptr, nullptr, nullptr, nullptr, nullptr},
        {QOR_ARG_TEXT, nullptr, nullptr, nullptr, nullptr, nullptr},
        {QOR_ARG_TEXT, &name, &name_length, nullptr, nullptr, nullptr},
        {QOR_ARG_TEXT, &label_text, &label_length, nullptr, nullptr, nullptr},
    };
    const int32_t rc = posargs(call, object, 4, 4, nullptr, requests);
    if (rc != 0) return rc;
    rskgraf* graph = rsog_graph_of(object, method);
    if (graph == nullptr) {
        pscpsnd(call, 1);
        return 1;
    }

    // "lib.member", or "member" in WORK; a library reference above 8 characters or a member
    // name above 32 names no data set.
    const char* parts[3] = {};
    int lengths[3] = {};
    const int levels = znamdiv(name, name_length, parts, lengths);
    const int member_part = levels - 1;
    if (levels < 1 || levels > 2 || (levels == 2 && lengths[0] > 8) || lengths[member_part] > kSimPartMax) {
        char text[kMessageSize];
        const int length = xpsstr(text, kMessageSize, "ERROR: cannot find data set %*s.", name_length,
                                       name == nullptr ? "" : name);
        rsog_report(call, 1, text, length);
        return 0;
    }
    const int kind = gettype(parts[member_part], lengths[member_part]);
    if (kind < 0) {
        fail(call, "ERROR: Plot action not yet defined for this type of dataset.");
        return 0;
    }
    graph_selection member{};
    member.length = static_cast<int16_t>(lengths[member_part]);
    std::memcpy(member.text, parts[member_part], static_cast<size_t>(member.length));
    graph_label label{};
    label.length = static_cast<int16_t>(std::clamp(label_length, 0, kGraphTextMax));
    if (label.length > 0) std::memcpy(label.text, label_text, static_cast<size_t>(label.length));
    char libref[8];
    std::memset(libref, ' ', 8);
    if (levels == 2) std::memcpy(libref, parts[0], static_cast<size_t>(lengths[0]));
    else std::memcpy(libref, "WORK", 4);
    const std::string libref_text(libref, static_cast<size_t>(levels == 2 ? lengths[0] : 4));

    open_lists lists;
    if (slnewl(&lists.dispvars, call->pool, kListType) == 0 || slnewl(&lists.ccvars, call->pool, kListType) == 0 ||
        slnewl(&lists.byvars, call->pool, kListType) == 0) {
        fail(call, "ERROR: error in creating list.");
        return 0;
    }
    if (read_cross_classes(libref_text, lists.ccvars) != 0) {
        fail(call, "Error in reading cross classifications from catalog.");
        return 0;
    }
    if (graph_descriptions(call->pool, kind, lists.dispvars, lists.byvars) != RSKG_OK) {
        fail(call, "ERROR: in creating exclude and display lists for dataset plot.");
        return 0;
    }
    char currency[8];
    propers_general(libref_text, currency);   // a library without it shows no currency
    if (rskgopn(call->pool, object_id_of(call), graph, libref, &member, &label, lists.dispvars, lists.ccvars,
                lists.byvars, kind, currency) != RSKG_OK) {
        fail(call, "Error: cannot open dataset.");
        return 0;
    }
    pscpsnd(call, 0);
    return 0;
}

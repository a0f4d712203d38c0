// CONVERT: a new environment (TOENV=) made from an environment of the older release (FROMENV=).
#include "host/print.h"
#include "procedure/housekeeping.h"
#include "procedure/operand_reading.h"
#include "procedure/slot_calls.h"
#include "procedure/zozu_dispatch.h"
#include "procedure/zozu_fields.h"

namespace zozu {

namespace {

constexpr int kFromField = 1;
constexpr int kToField = 2;

}  // namespace

int convert_stmt(RSKCON* con, statement_node* node) {
    int from_length = 0, to_length = 0;
    const char* from = field_text(node, kFromField, &from_length);
    const char* to = field_text(node, kToField, &to_length);
    if (from == nullptr || from_length == 0) {
        xpmlog(670, 1063, 7, "FROMENV");
        return 1;
    }
    if (to == nullptr || to_length == 0) {
        xpmlog(670, 1063, 5, "TOENV");
        return 1;
    }
    // 1 for a failed entry or record and -1 for a source of another release: the step fails
    // either way, after the messages that say why.
    const int rc = catalog_call<CatalogSlot::rssimpc>(1, con, from, from_length, to, to_length);
    xpmlog(670, rc == 0 ? 1065 : 1064, from_length, from, to_length, to);
    return rc == 0 ? 0 : 1;
}

}  // namespace zozu

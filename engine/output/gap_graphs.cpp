// The simple gap charts: the ALGAPS rows of each cell of the cross-classification and each A/L
// type become the points of an "ALGaps" data object, drawn as the bucket amounts and as the
// cumulative amounts per date.
#include "engine/output/gap_graphs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/output/aggregation.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/output_delivery.h"
#include "host/print.h"

namespace {

constexpr size_t kTitleBytes = 1024;

int trimmed(const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

// A BY variable of the gap data set: its number and whether it is numeric.
struct ByVariable {
    int number;
    int numeric;
};

// The current row's text of the BY group's class values (joined by blanks; a numeric total
// marker reads "._") and its A/L type.
std::string class_values(qor_dataset* ds, const ByVariable* by, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char value[257] = {};
        if (by[i].numeric) {
            double x = qor::missing();
            xvget1f(ds, by[i].number, &x);
            if (qor::is_missing(x)) std::snprintf(value, sizeof value, "%s", qor::missing_code(x) == '_' ? "._" : ".");
            else std::snprintf(value, sizeof value, "%.15g", x);
        } else {
            int length = 0;
            xvget1c(ds, by[i].number, value, 256, &length);
            value[length] = '\0';
        }
        if (!text.empty() && value[0] != '\0') text += ' ';
        text += value;
    }
    return text;
}

// Draws the two charts of one group; the negative code of the drawing that failed, else 0.
int draw_group(qor_wpd_object* object, const std::string& cell, const std::string& type) {
    char title[kTitleBytes];
    std::snprintf(title, sizeof title, "Asset Liability Analysis For %.*s(%.*s)", static_cast<int>(cell.size()),
                  cell.c_str(), static_cast<int>(type.size()), type.c_str());
    int rc = wpdgraph(object, "AssetLiability", "Asset Liability Analysis", "risk.risk.graphics.algap", title);
    if (rc < 0) return rc;
    std::snprintf(title, sizeof title, "Cumulative Asset Liability Analysis For %.*s(%.*s)",
                  static_cast<int>(cell.size()), cell.c_str(), static_cast<int>(type.size()), type.c_str());
    return wpdgraph(object, "CumAssetLiability", "Cumulative Asset Liability Analysis", "risk.risk.graphics.cumalgap",
                    title);
}

// The data object with its three columns, labelled in the amounts' currency.
int make_object(RSKCON* con, qor_wpd_object** object) {
    const RSKRUNRESULTS* r = rskres_run(con);
    const int currency_length = r != nullptr ? trimmed(r->base_currency, 3) : 0;
    const char* currency = r != nullptr ? r->base_currency : "";
    int rc = wpdobject("ALGaps", "risk.risk.simplegap", object);
    if (rc < 0) return rc;
    char date_label[256] = {};
    if (xpmtext(598, 5209, date_label, static_cast<int>(sizeof date_label), nullptr) != 0)
        std::snprintf(date_label, sizeof date_label, "Date");
    char bucket_label[64], cumulative_label[64];
    std::snprintf(bucket_label, sizeof bucket_label, "Cashflow Bucket Value (%.*s)", currency_length, currency);
    std::snprintf(cumulative_label, sizeof cumulative_label, "Cumulative Bucket Value (%.*s)", currency_length, currency);
    if ((rc = wpdcolumn(*object, "Date", date_label, "DATE9.")) < 0 ||
        (rc = wpdcolumn(*object, "BuckValue", bucket_label, "BEST12.")) < 0 ||
        (rc = wpdcolumn(*object, "CumBuckVal", cumulative_label, "BEST12.")) < 0)
        return rc;
    return 0;
}

}  // namespace

int graph_simplegap(RSKCON* con) {
    if (con == nullptr || con->run_block == nullptr) return 1;
    RSKRUNBLOCK* run = con->run_block;
    const char* libref = run->output_object != nullptr ? run->output_object->libref : run->aggregation.output_libref;
    if (trimmed(libref, 8) == 0) return 1;

    qor_open_request request{};
    std::memcpy(request.libref, libref, 8);
    request.member.length = 6;
    std::memcpy(request.member.text, "ALGAPS", 6);
    std::memset(request.member_type, ' ', sizeof request.member_type);
    request.mode = QOR_OPEN_INPUT;
    qor_dataset* ds = nullptr;
    int rc = xoopen(&ds, &request);
    if (rc != 0) {
        xprrlog(1, rc);
        return rc;
    }

    // The BY variables: the run's class variables, then ALType (from the run pool).
    int count = 0;
    for (const RSKCCVAR* v = run->aggregation.first_variable; v != nullptr; v = v->next) ++count;
    auto* by = static_cast<ByVariable*>(
        rskgrp_alloc(con, sizeof(ByVariable) * static_cast<size_t>(count + 1), "reading ALGAPS cc_varno", 1));
    int date_no = 0, amount_no = 0, cumulative_no = 0;
    if (by == nullptr) rc = 1;
    int k = 0;
    for (const RSKCCVAR* v = run->aggregation.first_variable; v != nullptr && rc == 0; v = v->next) {
        if (v->variable == nullptr) continue;
        const RSKNAMEREC& name = v->variable->name.name;
        if (xvfind(ds, name.text, trimmed(name.text, name.length), &by[k].number, 0) != 0) continue;
        by[k++].numeric = v->numeric;
    }
    const bool typed = rc == 0 && xvfind(ds, "ALType", 6, &by[k].number, 0) == 0;
    // A run classified by its A/L type has that variable among its class variables too: the
    // title names it once, in parentheses, not also as part of the cell.
    if (typed) {
        int kept = 0;
        for (int i = 0; i < k; ++i)
            if (by[i].number != by[k].number) by[kept++] = by[i];
        by[kept] = by[k];
        k = kept;
    }
    xvfind(ds, "DATE", 4, &date_no, 0);
    xvfind(ds, "BucketAmt", 9, &amount_no, 0);
    xvfind(ds, "CumBucketAmt", 12, &cumulative_no, 0);

    qor_wpd_object* object = nullptr;
    if (rc == 0) rc = make_object(con, &object);
    std::string group_cell, group_type;
    bool open_group = false;
    qor_obs_request get{};
    get.dataset = ds;
    while (rc == 0 && xoget(&get, QOR_GET_NEXT) == 0) {
        const std::string cell = class_values(ds, by, k);
        std::string type;
        if (typed) {
            char text[33] = {};
            int length = 0;
            xvget1c(ds, by[k].number, text, 32, &length);
            type.assign(text, static_cast<size_t>(length));
        }
        if (open_group && (cell != group_cell || type != group_type)) {
            rc = draw_group(object, group_cell, group_type);
            wpdclear(object);
        }
        group_cell = cell;
        group_type = type;
        open_group = true;
        double point[3] = {qor::missing(), qor::missing(), qor::missing()};
        if (date_no > 0) xvget1f(ds, date_no, &point[0]);
        if (amount_no > 0) xvget1f(ds, amount_no, &point[1]);
        if (cumulative_no > 0) xvget1f(ds, cumulative_no, &point[2]);
        if (rc == 0) rc = wpdrow(object, point);
    }
    if (rc == 0 && open_group) rc = draw_group(object, group_cell, group_type);
    if (rc < 0) xprrlog(1, rc);
    wpdfree(object);
    if (by != nullptr) rskgrp_free(con, by, sizeof(ByVariable) * static_cast<size_t>(count + 1));
    xoclose(ds, 0);
    return rc;
}

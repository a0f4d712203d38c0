// GetMatrixColumnsRows: the columns (every variable, in data set order) and the rows (the
// _NAME_ of every observation, pattern rows left out) of the data set behind a parameter matrix
// or a linear transformation, as a client shows them before it defines the matrix.
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/market_data_set_records.h"
#include "engine/tables/name_records.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Closes the market data set on every way out.
struct OpenMarketData {
    RSKCON* con;
    mds data{};
    bool open = false;
    ~OpenMarketData() {
        if (open) engine_routine<EngineSlot::rskmdsc>()(con, &data);
    }
};

// The value of a character variable of the current observation, without trailing blanks.
std::string character_value(qor_dataset* data, int number) {
    char value[QOR_VAR_NAME_MAX + 1] = {};
    int length = 0;
    if (xvget1c(data, number, value, QOR_VAR_NAME_MAX, &length) != 0) return {};
    return std::string(value, static_cast<size_t>(length > 0 ? length : 0));
}

bool add_columns(qor_dataset* data, qor_list* columns) {
    int32_t count = 0;
    if (xoinfo(data, QOR_INFO_VARIABLES, &count) != 0) return false;
    for (int number = 1; number <= count; ++number) {
        qor_var_desc desc{};
        if (xvname(data, number, &desc) != 0 ||
            slinsc(columns, std::string_view(desc.name, static_cast<size_t>(desc.name_length)), QOR_SL_APPEND, "") != 0)
            return false;
    }
    return true;
}

// The _NAME_ of each observation in order; with a _TYPE_ column, PATTERN rows are left out.
bool add_rows(mds& market, qor_list* rows) {
    qor_dataset* data = market.data;
    int name_number = 0, type_number = 0;
    if (xvfind(data, "_NAME_", 6, &name_number, 0) != 0) name_number = 0;
    if (xvfind(data, "_TYPE_", 6, &type_number, 0) != 0) type_number = 0;
    if (name_number == 0) return true;   // no row names: no rows to name
    qor_obs_request reader{};
    reader.dataset = data;
    for (;;) {
        const int rc = xoget(&reader, QOR_GET_NEXT);
        if (rc != 0) {
            if (rc == QOR_DS_END_OF_DATA) return true;
            xpslog("%1zThe rows of the data set could not be read (host code %i).", rc);
            return false;
        }
        if (type_number != 0 && character_value(data, type_number) == "PATTERN") continue;
        if (slinsc(rows, character_value(data, name_number), QOR_SL_APPEND, "") != 0) return false;
    }
}

}  // namespace

const char* rskuvq_GetMatrixColumnsRows(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        const std::string source(svc_text(c->result, "INPUTDS"));
        double transform = 0;
        slgnd(c->result, "TRANSFORM", &transform, 0.0);
        const bool linear = !qor::is_missing(transform) && transform != 0;
        qor_list* columns = svc_new_list(c);
        qor_list* rows = svc_new_list(c);
        qor_list* out = svc_new_list(c);
        if (!columns || !rows || !out) {
            svc_fail(c, "%1zUnable to create column/row slist.");
            return nullptr;
        }
        RSKNAMECELL name{};
        OpenMarketData market{con};
        if (source.empty() ||
            engine_routine<EngineSlot::rskname>()(con, &name.name, source.data(), static_cast<int>(source.size())) != 0 ||
            engine_routine<EngineSlot::rskmdso>()(con, &market.data, linear ? RSKMDS_LINTRANS : RSKMDS_PARAMETERS,
                                                  nullptr, &name, nullptr, nullptr) != 0 ||
            market.data.data == nullptr) {
            market.open = true;   // a half-opened data set is closed too
            svc_fail(c, "%1zCannot open data source %*s.", static_cast<int>(source.size()), source.data());
            return nullptr;
        }
        market.open = true;
        if (!add_columns(market.data.data, columns) || !add_rows(market.data, rows) ||
            slinsl(out, slid(columns), QOR_SL_APPEND, "COLUMNS") != 0 ||
            slinsl(out, slid(rows), QOR_SL_APPEND, "ROWS") != 0) {
            svc_fail(c, "%1zError in inserting elements into slist.");
            return nullptr;
        }
        return out;
    });
}

// The position loop's side of prices read back: the reader of an entry opened on the earlier
// run's ALLPRICE_P and ALLPRICE_V (one run, a portfolio part or every analysis part), each
// position's values put where priced values would be, and the reader closed.
#include <cstring>

#include "engine/model/variables/variables.h"
#include "engine/output/rskgds.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

int trimmed(const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

const char* variable_text(const RSKVARIABLE* v, int32_t* length) {
    *length = 0;
    if (v == nullptr || v->value == nullptr) return "";
    *length = v->length;
    return static_cast<const char*>(v->value);
}

size_t price_bytes(const RSKVALREADER& reader) {
    return sizeof(double) * 2 * static_cast<size_t>(reader.price_capacity);
}

// The value and exposure of one state (or the base, state -2) into its pricing results row, with
// the row outputs read beside the value (slot: the state's place in the reader, 0 the base).
void put_state(RSKRUNBLOCK* run, const RSKVALREADER& reader, int32_t state, int32_t slot, double value,
               double exposure) {
    if (run->results == nullptr || state + 2 >= run->row_count) return;
    RSKROWCOLUMNS c{};
    rsk_upcalls.rskex_columns(run, get_state_value(run, state + 2), &c);
    c.values[0] = value;
    if (run->second_value) c.second_values[0] = exposure;
    if (c.raw_values != nullptr) c.raw_values[0] = qor::missing();
    const double* extras = reader.extras + static_cast<size_t>(slot) * static_cast<size_t>(reader.extra_count);
    for (int32_t i = 0; i < reader.extra_count; ++i) c.values[reader.extra_offsets[i]] = extras[i];
}

// Whether the open of the prices failed on an ALLPRICE_P member that is not there: the run that
// should have written it kept no prices. A damaged member, or an ALLPRICE_V lost beside its
// ALLPRICE_P, is named by the open alone.
bool absent_prices(const RSKVALREADER& reader) {
    for (int32_t k = 0; reader.parts != nullptr && k < reader.part_count; ++k)
        if (reader.parts[2 * k].handle.error == 2) return true;
    return false;
}

// Prices are kept only by a run that writes ALLPRICE: a run reading them from parts or from an
// earlier run whose members are not there says which option that run lacked.
void say_prices_not_kept(const RSKPORTENTRY* entry) {
    if (entry->analysis_parts > 1 || entry->portfolio_parts > 1)
        xpslog("%1zThe parts did not keep their prices: a RESULTS run combines the ALLPRICE members of its "
               "parts, which a part writes only when it runs with the ALLPRICE option. Run the parts again with "
               "ALLPRICE, or combine parts that ran with ENDPART=3 by AGGREGATIONS.");
    else
        xpslog("%1zThe earlier run did not keep its prices: VALUELIB= reads the ALLPRICE members that a run "
               "writes only when it runs with the ALLPRICE option. Run it again with ALLPRICE.");
}

}  // namespace

int64_t rskgds_position_number(const RSKLOOPRUN& loop) {
    // The whole run numbers the positions its filter keeps, one after the other: a part counts
    // those of the file before its range (all of them without a filter) and its own after them.
    return loop.positions_before + loop.positions_counted;
}

int rskgds_read_open(RSKCON* con, RSKPORTENTRY* entry) {
    RSKRUNBLOCK* run = con->run_block;
    RSKVALREADER& reader = run->gds.reader;
    if (run->gds.reader_open) rskgds_read_close(con);
    std::memset(&reader, 0, sizeof reader);
    std::memcpy(reader.libref, entry->file_ref, sizeof reader.libref);
    // The price data name: "ALLPRICE", one portfolio part's, or the format of the analysis parts.
    const int name_length = trimmed(entry->part_name, static_cast<int>(sizeof entry->part_name));
    if (name_length <= 0) {
        std::memcpy(reader.base_name, "ALLPRICE", 8);
    } else {
        std::memcpy(reader.base_name, entry->part_name, static_cast<size_t>(name_length));
    }
    const bool analysis_parts = entry->analysis_parts > 1 && entry->portfolio_parts <= 1;
    reader.part_count = analysis_parts ? entry->analysis_parts : 1;
    // The price members keep no exposure: a run whose rows carry one beside the value (current
    // exposure, mitigation) takes each value's positive part, as the ALLPRICE view shows it.
    reader.exposure = run->gds.exposure_column != 0 || run->second_value != 0 ? 1 : 0;
    reader.price_capacity = (run->state_count > 0 ? run->state_count : 0) + 1;
    reader.prices = static_cast<double*>(
        xmalloc_labelled(con->general_pool, price_bytes(reader), QOR_ALLOC_ZERO, "prices read back"));
    if (reader.prices == nullptr) {
        if (con->no_memory_reported == 0) {
            con->no_memory_reported = 1;
            xpmlog(598, 2797, static_cast<long>(price_bytes(reader)), "prices read back");
        }
        reader.price_capacity = 0;
        return 1;
    }
    run->gds.reader_open = 1;
    if (rskgdso_pos(con, &reader) != 0) {
        if (absent_prices(reader)) say_prices_not_kept(entry);
        rskgds_read_close(con);
        return 1;
    }
    return 0;
}

int rskgds_read_position(RSKCON* con, RSKPORTENTRY* entry) {
    RSKRUNBLOCK* run = con->run_block;
    RSKVALREADER& reader = run->gds.reader;
    const RSKSYSVARS* sys = con->system_variables;
    reader.instrument_number = rskgds_position_number(run->loop);
    reader.inst_id = variable_text(sys != nullptr ? sys->inst_id : nullptr, &reader.inst_id_length);
    reader.inst_type = variable_text(sys != nullptr ? sys->inst_type : nullptr, &reader.inst_type_length);
    reader.data_set = entry->name.name.text != nullptr ? entry->name.name.text : "";
    reader.data_set_length = entry->name.name.text != nullptr ? entry->name.name.length : 0;
    const int rc = read_values(con, &reader);
    if (rc != 0) return rc;
    RSKPRICERUN& p = run->pricing;
    const double base = reader.prices[0];
    const double base_exposure = reader.prices[1];
    p.base_value[0] = p.base_value[1] = base;
    p.base_second[0] = p.base_second[1] = base_exposure;
    p.base_raw = qor::missing();
    put_state(run, reader, -2, 0, base, base_exposure);   // row 0: the base row
    for (int32_t s = 1; s < reader.price_capacity; ++s)
        put_state(run, reader, s - 1, s, reader.prices[2 * s], reader.prices[2 * s + 1]);
    return 0;
}

int rskgds_read_close(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKVALREADER& reader = run->gds.reader;
    if (!run->gds.reader_open) return 0;
    const int rc = rskgdsc_pos(con, &reader);
    if (reader.prices != nullptr)
        con->general_pool->release(con->general_pool, reader.prices, price_bytes(reader), QOR_FREE_SIZED);
    reader.prices = nullptr;
    reader.price_capacity = 0;
    run->gds.reader_open = 0;
    return rc != 0 ? 1 : 0;
}

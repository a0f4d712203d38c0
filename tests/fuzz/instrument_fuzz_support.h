// What the instrument fuzz targets share: instrument types defined through the entry table, and
// value storage for the variables and the instrument system variables, as a run's working storage
// gives it.
#pragma once
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/files/instrument_values.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/value_cells.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/engine_table.h"

namespace fuzz_support {

using ValueStorage = std::vector<std::unique_ptr<std::vector<unsigned char>>>;

inline void define_type(RSKCON* con, const char* name, int cash_flows, int quadratic,
                        std::initializer_list<const char*> vars) {
    RSKINSTTYPE* type = nullptr;
    engine_routine<EngineSlot::rskclsd>()(con, &type, name, -1, "", -1, "", -1, cash_flows, quadratic,
                                          con->current_environment);
    for (const char* v : vars) engine_routine<EngineSlot::rskclsv>()(con, type, v, -1);
    engine_routine<EngineSlot::rskclsi>()(con, type);
}

// Value storage for a variable that has none.
inline void give_storage(ValueStorage& storage, RSKVARIABLE* v) {
    if (v == nullptr || v->value != nullptr) return;
    size_t bytes = 64 + v->storage_size + v->length;
    if (v->storage_type == RSKSTORE_QUADRATIC || v->storage_type == RSKSTORE_CASH_FLOWS) {
        v->element_count = 4;
        bytes = v->storage_type == RSKSTORE_QUADRATIC ? tran_quad_storage(4) : tran_cash_storage(4);
    }
    storage.push_back(std::make_unique<std::vector<unsigned char>>(bytes, 0));
    v->value = storage.back()->data();
    rskvali(v);
}

// Storage for every variable and for the instrument system variables.
inline void give_storage_all(RSKCON* con, ValueStorage& storage) {
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) give_storage(storage, v);
    RSKSYSVARS* sv = con->system_variables;
    if (sv == nullptr) return;
    for (RSKVARIABLE* v : {sv->inst_type, sv->inst_id, sv->inst_source, sv->inst_number, sv->inst_total,
                           sv->counterparty_id, sv->quad_value, sv->cash_flows})
        give_storage(storage, v);
}

}  // namespace fuzz_support

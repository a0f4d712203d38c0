// The rule a run applies to the counterparty and netting-set identifiers of each position it
// reads: the one form and its limit where counterparty processing compares them, the identifiers
// as written elsewhere.
#include "engine/counterparty/identifier_form.h"

#include <initializer_list>

#include "engine/tables/control_structure.h"
#include "engine/tables/projects_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"

bool rsk_run_compares_identifiers(const RSKCON* con) {
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    if (run == nullptr) return false;
    // Netting keys its sets by counterparty and netting set: it compares them as the look-up does.
    const bool netting = run->project != nullptr && run->project->netset != 0 && run->second_value != 0;
    return run->loop.counterparty_on != 0 || run->loop.mitigation_on != 0 || netting;
}

const RSKVARIABLE* rsk_take_identifiers(RSKCON* con) {
    const RSKSYSVARS* sv = con != nullptr ? con->system_variables : nullptr;
    if (sv == nullptr || !rsk_run_compares_identifiers(con)) return nullptr;
    const RSKVARIABLE* too_long = nullptr;
    for (RSKVARIABLE* v : {sv->counterparty_id, sv->netting_set_id}) {
        if (v == nullptr || v->value == nullptr || v->value_class != 2 || v->length == 0) continue;
        const size_t length = rsk_identifier_form_in_place(static_cast<char*>(v->value), v->length);
        if (length > kRskCounterpartyIdLimit && too_long == nullptr) too_long = v;
    }
    return too_long;
}

// The table of the routines that lower floors of the engine call on higher ones, filled with the
// routines themselves: the module is the one place that sees every floor.
#include "engine/tables/upcall_table.h"

#include "engine/analyses/shared/analysis_phases.h"
#include "engine/analyses/cashflow/cashflow_analysis.h"
#include "engine/analyses/optimisation/optimisation_sort.h"
#include "engine/builtins/builtins.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/counterparty/counterparty_refs.h"
#include "engine/files/instrument_file.h"
#include "engine/files/market_data.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/run/case_masks.h"
#include "engine/run/market_state.h"
#include "engine/run/position_loop.h"
#include "engine/run/pricing.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_storage.h"

// Each field is set to the routine of the same name, so lower floors reach these routines through
// the table rather than by calling them directly. C++ requires designated initializers to follow
// the order in which RSKUPCALLS declares its fields, so an entry written out of order will not
// compile. A field left unnamed here is value-initialized, which makes it null for a pointer. A
// new routine therefore needs both its field in RSKUPCALLS and an entry in this list at the
// matching position.
const RSKUPCALLS rsk_upcalls = {
    .rskecmp = rskecmp,
    .rskxcmp = rskxcmp,
    .zsubmit = zsubmit,
    .rskrsvv = rskrsvv,
    .rskrsvx = rskrsvx,
    .rsk_reference_vectors = rsk_reference_vectors,
    .rsktrip = rsktrip,
    .rskmds0 = rskmds0,
    .rskmds2 = rskmds2,
    .cshflw = cshflw,
    .rskant = rskant,
    .rskderc = rskderc,
    .rskdgv = rskdgv,
    .rskgetfx = rskgetfx,
    .rsklgn = rsklgn,
    .rskltv = rskltv,
    .rskmexp = rskmexp,
    .rskmlvl = rskmlvl,
    .rskmpw = rskmpw,
    .rskoutve = rskoutve,
    .rskpme = rskpme,
    .rskpvcf = rskpvcf,
    .rskregfx = rskregfx,
    .rskcf_declare_leg = rskcf_declare_leg,
    .rskput = rskput,
    .rskres_run = rskres_run,
    .rskgds_position_number = rskgds_position_number,
    .rsa_phases = rsa_phases,
    .rsaface = rsaface,
    .process_algaps = process_algaps,
    .sort_opt_values = sort_opt_values,
    .is_cpty_reference = is_cpty_reference,
    .register_cpty_reference = register_cpty_reference,
    .rsk_case_masks_add = rsk_case_masks_add,
    .rsk_case_masks_drop = rsk_case_masks_drop,
    .rsk_case_masks_take = rsk_case_masks_take,
    .rskmkti = rskmkti,
    .rskmktu = rskmktu,
    .reset_positions = reset_positions,
    .rsk_expand_instrument = rsk_expand_instrument,
    .run_analysis = run_analysis,
    .rsk_write_price_row = rsk_write_price_row,
    .rskex_load_type_row_outputs = rskex_load_type_row_outputs,
    .rskex_alloc_records = rskex_alloc_records,
    .rskex_columns = rskex_columns,
    .rskex_state = rskex_state,
    .rskexac = rskexac,
    .rskexax = rskexax,
    .states_hold_what_pricing_reads = states_hold_what_pricing_reads,
    .rskrun_add_output_variable = rskrun_add_output_variable,
    .rskrun_has_cash_flows = rskrun_has_cash_flows,
    .rskmecf = rskmecf,
    .rskmedg = rskmedg,
    .rskmem0 = rskmem0,
    .rskmem1 = rskmem1,
    .rskmem2 = rskmem2,
    .rskmem_alloc = rskmem_alloc,
    .rskmem_close_team = rskmem_close_team,
    .rskmem_flag_fx = rskmem_flag_fx,
    .rskmem_no_memory = rskmem_no_memory,
    .rskmem_value_storage = rskmem_value_storage,
    .rskmemf = rskmemf,
    .rskmemp = rskmemp,
};

// Routines of a higher floor of the engine that a lower floor calls, one typed entry each. The
// module fills the table (engine/module/upcall_table.cpp) with the routines themselves; a floor
// calls through it and never includes the higher floor's header, so the floors stay one above
// another (docs/engine-floors.md).
#pragma once
#include <cstddef>
#include <cstdint>
#include "host/compiler.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/analysis_phases_records.h"
#include "engine/tables/cashflow_analysis_records.h"
#include "engine/tables/builtins_records.h"
#include "engine/tables/cashflow_evaluation_records.h"
#include "engine/tables/dependencies_records.h"
#include "engine/tables/counterparty_refs_records.h"
#include "engine/tables/instrument_file_records.h"
#include "engine/tables/compiler_driver_records.h"
#include "engine/tables/result_datasets_records.h"
#include "engine/tables/generated_views_records.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/market_data_set_records.h"

struct RSKUPCALLS {
    // analyses/analysis_phases.h
    const RSKPHASES* (*rsa_phases)(int kind, RskDispatcher dispatcher);
    int (*rsaface)(RSKCON* con, RSKANLPROC* run, const RSKNAMEREC* name, int32_t index);
    // analyses/cashflow_analysis.h
    int (*process_algaps)(RSKCON* con);
    // analyses/optimisation_sort.h
    int (*sort_opt_values)(RSKCON* con, const char* libref);
    // builtins/builtins.h
    int (*cshflw)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskant)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskderc)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskdgv)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskgetfx)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rsklgn)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskltv)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskmexp)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskmlvl)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskmpw)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskoutve)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskpme)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskpvcf)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    int (*rskregfx)(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec, cmp_instance* instance, void* hidden);
    // builtins/cashflow_evaluation.h
    int (*rskcf_declare_leg)(RSKCON* con, cmp_session* session, const char* name, int length, bool list_in_run);
    // compiler/dependencies.h
    int (*rskrsvv)(RSKCON* con, RSKVARIABLE* variable);
    int (*rskrsvx)(RSKCON* con, int all, int trace);
    // counterparty/counterparty_refs.h
    bool (*is_cpty_reference)(const RSKCON* con, const RSKVARIABLE* reference);
    int (*register_cpty_reference)(RSKCON* con, RSKVARIABLE* reference, RSKVARIABLE* field);
    // files/instrument_file.h
    int (*rsk_reference_vectors)(RSKCON* con);
    int (*rsktrip)(RSKCON* con, RSKTRANFILE* file);
    // compiler/compiler_driver.h
    int (*rskecmp)(RSKCON* con);
    RSKCMPCON* (*rskxcmp)();
    int (*zsubmit)(const char* text, int length, void* context, int last, int reserved1, int reserved2);
    // files/market_data.h
    int (*rskmds0)(RSKCON* con, mds* md, double date);
    int (*rskmds2)(RSKCON* con, mds* md, double date, double* date_out);
    // output/result_datasets.h
    int (*rskput)(RSKCON* con, RSKRESDS* resds);
    RSKRUNRESULTS* (*rskres_run)(RSKCON* con);
    // output/rskgds.h
    int64_t (*rskgds_position_number)(const RSKLOOPRUN& loop);
    // run/case_masks.h
    void (*rsk_case_masks_add)(RSKCON* con, RSKANLPROC* result, int32_t c, int32_t d, int32_t h);
    void (*rsk_case_masks_drop)(RSKANLPROC* result);
    int (*rsk_case_masks_take)(RSKCON* con, RSKANLPROC* result, int32_t cases);
    // run/market_state.h
    uint8_t* (*rskmkti)(RSKCON* con, int32_t state);
    int (*rskmktu)(RSKCON* con, int resolve);
    // run/position_loop.h
    int (*reset_positions)(RSKRUNBLOCK* run, RSKPORTENTRY* entry);
    void (*rsk_expand_instrument)(RSKCON* con, RSKINSTTYPE* type);
    int (*run_analysis)(RSKCON* con, RSKINSTTYPE* type, int32_t* class_reports);
    // run/pricing.h
    double* (*get_state_value)(RSKRUNBLOCK* run, int32_t row);
    int (*rskex_alloc_records)(RSKCON* con);
    void (*rskex_columns)(const RSKRUNBLOCK* run, double* row, RSKROWCOLUMNS* out);
    uint8_t* (*rskex_state)(RSKRUNBLOCK* run, int32_t state);
    int (*rskexac)(RSKCON* con, RSKACTION* list);
    int (*rskexax)(RSKCON* con, int phase);
    bool (*states_hold_what_pricing_reads)(RSKCON* con);
    // run/project_run_support.h
    int (*rskrun_add_output_variable)(RSKCON* con, RSKVARIABLE* variable, const char* name, int length, int32_t offset);
    bool (*rskrun_has_cash_flows)(RSKCON* con);
    // run/run_storage.h
    int (*rskmecf)(RSKCON* con, RSKVARIABLE* variable, int32_t count, int mode);
    int (*rskmedg)(RSKCON* con, RSKVARIABLE* variable, int32_t count, int mode);
    int (*rskmem0)(RSKCON* con);
    int (*rskmem1)(RSKCON* con);
    int (*rskmem2)(RSKCON* con);
    void* (*rskmem_alloc)(RSKCON* con, size_t bytes, const char* label, int category, int zero);
    void (*rskmem_close_team)(RSKCON* con);
    void (*rskmem_flag_fx)(RSKCON* con, RSKFXENTRY* entry);
    void (*rskmem_no_memory)(RSKCON* con, size_t bytes, const char* label);
    int (*rskmem_value_storage)(RSKCON* con, int factors);
    int (*rskmemf)(RSKCON* con);
    int (*rskmemp)(RSKCON* con, int number, const char* name, int length);
};

// The one table, filled by the module.
extern const RSKUPCALLS rsk_upcalls;

// Forwarding routines of the procedure: each fetches its slot from the published entry table and
// calls it. A table that is not published answers 1, so the caller sees a failure.
#include "procedure/engine_calls.h"

#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"

namespace zozu {

namespace {

// Calls a slot that takes only the control structure.
template <typename Fn>
int call_con(Fn fn, RSKCON* con) {
    // A missing slot answers 1 without touching con, so every one-argument forwarder built on this
    // helper fails the same way. A published slot's own answer passes through unchanged, including
    // any nonzero code above 1.
    return fn != nullptr ? fn(con) : 1;
}

}  // namespace

// *out is cleared before the slot is fetched, so a caller that tests the pointer sees null both
// when the table is not published and when the engine writes nothing. out itself must therefore
// never be null.
int rskinit(RSKCON** out, int client_kind, uint32_t function_manager, uint32_t manager) {
    *out = nullptr;
    auto fn = engine_routine<EngineSlot::rskinit>();
    return fn != nullptr ? fn(out, client_kind, function_manager, manager) : 1;
}

// These one-argument forwarders differ only in the slot they fetch; each answers 1 when that slot
// is missing.
int rsk0(RSKCON* con) { return call_con(engine_routine<EngineSlot::rsk0>(), con); }
int rskterm(RSKCON* con) { return call_con(engine_routine<EngineSlot::rskterm>(), con); }
int rskadti(RSKCON* con) { return call_con(engine_routine<EngineSlot::rskadti>(), con); }

// The stamp and the name each go through as a length followed by its pointer, in the order the
// caller gives them; a caller that swaps a pair passes a pointer where the slot expects a length.
int rskadtp(RSKCON* con, int table, int number, int stamp_length, const char* stamp,
            int name_length, const char* name) {
    auto fn = engine_routine<EngineSlot::rskadtp>();
    return fn != nullptr ? fn(con, table, number, stamp_length, stamp, name_length, name) : 1;
}

int rskclbi(RSKCON* con) { return call_con(engine_routine<EngineSlot::rskclbi>(), con); }
int rsktrn0(RSKCON* con) { return call_con(engine_routine<EngineSlot::rsktrn0>(), con); }

// The statement node is handed to the engine as it stands. A missing slot answers 1, as the other
// statement forwarders do.
int unittest_stmt(RSKCON* con, statement_node* node) {
    auto fn = engine_routine<EngineSlot::unittest_stmt>();
    return fn != nullptr ? fn(con, node) : 1;
}

// Fetched from the catalog table, not the engine table. The two tables are looked up separately,
// so one can be published while the other is not, and each forwarder answers only for its own
// table.
int rssenvt(RSKCON* con) { return call_con(catalog_routine<CatalogSlot::rssenvt>(), con); }

// ---- Housekeeping statements (DEBUG ... DELETE) ----
int rskcdoc(RSKCON* con, const char* name, int length) {
    // Unlike its neighbours, a missing slot answers 9 here instead of 1. A caller that keeps the
    // largest of several codes, as DECLARE and DELETE do, therefore ranks this failure above an
    // ordinary 1.
    auto fn = engine_routine<EngineSlot::rskcdoc>();
    return fn != nullptr ? fn(con, name, length) : 9;
}
int rskopts(RSKCON* con, int code, RSKOPTREC* record, int int_value, double value, const char* text, int length) {
    auto fn = engine_routine<EngineSlot::rskopts>();
    return fn != nullptr ? fn(con, code, record, int_value, value, text, length) : 1;
}
int rskoptp(RSKCON* con, const RSKOPTREC* record, int group) {
    auto fn = engine_routine<EngineSlot::rskoptp>();
    return fn != nullptr ? fn(con, record, group) : 1;
}
int rskcurm(RSKCON* con, const char* code, int mode) {
    auto fn = engine_routine<EngineSlot::rskcurm>();
    return fn != nullptr ? fn(con, code, mode) : 1;
}
int rskcurp(RSKCON* con, int all) {
    auto fn = engine_routine<EngineSlot::rskcurp>();
    return fn != nullptr ? fn(con, all) : 1;
}
int rskpthd(RSKCON* con, const char* path, int length, int append, const char* libref) {
    auto fn = engine_routine<EngineSlot::rskpthd>();
    return fn != nullptr ? fn(con, path, length, append, libref) : 1;
}
int rskpthr(RSKCON* con, const char* path, int length) {
    auto fn = engine_routine<EngineSlot::rskpthr>();
    return fn != nullptr ? fn(con, path, length) : 1;
}
int rskpthp(RSKCON* con) { return call_con(engine_routine<EngineSlot::rskpthp>(), con); }
// library, member and path are buffers the caller owns and the slot fills. When the slot is
// missing, 1 is answered and the buffers keep whatever the caller put in them.
int rskpthg(RSKCON* con, const RSKNAMEREC* spec, const char* member_type, int for_read, char* library,
            member_name* member, char* path, int report) {
    auto fn = engine_routine<EngineSlot::rskpthg>();
    return fn != nullptr ? fn(con, spec, member_type, for_read, library, member, path, report) : 1;
}
// Null stands both for no such variable and for an unpublished table. DECLARE's NAME= check then
// falls back to the names the statement itself declares, so either case is handled there the same
// way.
RSKVARIABLE* rskvar(RSKCON* con, const RSKNAMEREC* name) {
    auto fn = engine_routine<EngineSlot::rskvar>();
    return fn != nullptr ? fn(con, name) : nullptr;
}
int rskvarm(RSKCON* con, RSKVARIABLE* variable) {
    auto fn = engine_routine<EngineSlot::rskvarm>();
    return fn != nullptr ? fn(con, variable) : 1;
}
int rskvarf(RSKCON* con, RSKVARIABLE* variable) {
    auto fn = engine_routine<EngineSlot::rskvarf>();
    return fn != nullptr ? fn(con, variable) : 1;
}
// Answers a count, not a failure code: a missing slot gives 0, which is the same answer as no
// variable laid on the grid.
int rsk_variables_on_grid(const RSKCON* con, const RSKNAMEREC& grid) {
    auto fn = engine_routine<EngineSlot::rsk_variables_on_grid>();
    return fn != nullptr ? fn(con, grid) : 0;
}
// Also a count: the number of variables whose key names this one. A missing slot gives 0, the same
// answer as none.
int rsk_variables_keyed_by(const RSKCON* con, const RSKVARIABLE* variable) {
    auto fn = engine_routine<EngineSlot::rsk_variables_keyed_by>();
    return fn != nullptr ? fn(con, variable) : 0;
}
int rskvarp(RSKCON* con, RSKVARIABLE* variable, int selection) {
    auto fn = engine_routine<EngineSlot::rskvarp>();
    return fn != nullptr ? fn(con, variable, selection) : 1;
}
int rskaryp(RSKCON* con, RSKVARIABLE* array) {
    auto fn = engine_routine<EngineSlot::rskaryp>();
    return fn != nullptr ? fn(con, array) : 1;
}
int rssenvp(RSKCON* con, int with_security) {
    auto fn = catalog_routine<CatalogSlot::rssenvp>();
    return fn != nullptr ? fn(con, with_security) : 1;
}
// Null means either that the name is not in the table or that the table is not published.
// delete_variable reads null as not a reserved name, and delete_method reads it as no such method.
void* rsksym(RSKCON* con, const RSKSYMTAB* table, const RSKNAMEREC* name) {
    auto fn = engine_routine<EngineSlot::rsksym>();
    return fn != nullptr ? fn(con, table, name) : nullptr;
}
RSKINSTTYPE* rskcls(RSKCON* con, const char* name, int length) {
    auto fn = engine_routine<EngineSlot::rskcls>();
    return fn != nullptr ? fn(con, name, length) : nullptr;
}
// In delete_instrument_type this code is compared with the catalog removal's code, and the larger
// of the two is answered.
int rskclsf(RSKCON* con, RSKINSTTYPE* type) {
    auto fn = engine_routine<EngineSlot::rskclsf>();
    return fn != nullptr ? fn(con, type) : 1;
}
int rsktrad(RSKCON* con, RSKCATOBJ* definition) {
    auto fn = engine_routine<EngineSlot::rsktrad>();
    return fn != nullptr ? fn(con, definition) : 1;
}
// DELETE passes a name record built from the statement's text, with length and capacity both set
// to the name's length.
int rskoutx(RSKCON* con, const RSKNAMEREC* name) {
    auto fn = engine_routine<EngineSlot::rskoutx>();
    return fn != nullptr ? fn(con, name) : 1;
}
int rskclbp(RSKCON* con, int security) {
    auto fn = engine_routine<EngineSlot::rskclbp>();
    return fn != nullptr ? fn(con, security) : 1;
}
int rskcdpt(RSKCON* con) { return call_con(engine_routine<EngineSlot::rskcdpt>(), con); }
int rskcdpr(RSKCON* con) { return call_con(engine_routine<EngineSlot::rskcdpr>(), con); }
int rskcatp(RSKCON* con) { return call_con(engine_routine<EngineSlot::rskcatp>(), con); }
int rskfxp(RSKCON* con) { return call_con(engine_routine<EngineSlot::rskfxp>(), con); }
int rskmodp(RSKCON* con, uint32_t kind) {
    auto fn = engine_routine<EngineSlot::rskmodp>();
    return fn != nullptr ? fn(con, kind) : 1;
}
// These three come from the catalog table as well, so they fail independently of the engine
// forwarders around them.
int rssopta(RSKCON* con) { return call_con(catalog_routine<CatalogSlot::rssopta>(), con); }
int rsscuds(RSKCON* con) { return call_con(catalog_routine<CatalogSlot::rsscuds>(), con); }
int rsspths(RSKCON* con) { return call_con(catalog_routine<CatalogSlot::rsspths>(), con); }

}  // namespace zozu

// ---- Definition statements (DECLARE, ARRAY, RFCATEGORY, INSTRUMENT, data sets) ----
namespace zozu {

// A missing slot answers 999, the same code DECLARE tests for an unknown data type. With no table
// published, every variable is refused with message 670/1112 instead of being defined with a code
// the engine never gave.
int rskcddt(RSKCON* con, int table, const char* text, int length) {
    auto fn = engine_routine<EngineSlot::rskcddt>();
    return fn != nullptr ? fn(con, table, text, length) : 999;
}
// The role lookup uses the same 999 convention. A missing slot makes every role unknown, and
// DECLARE logs 670/1113 for each variable.
int rskcdva(RSKCON* con, int variable_class, const char* text, int length) {
    auto fn = engine_routine<EngineSlot::rskcdva>();
    return fn != nullptr ? fn(con, variable_class, text, length) : 999;
}
// A missing slot answers 0 here, not 1 or 999, so the caller cannot tell an unpublished table from
// the slot's own 0 answer.
int rskcdac(RSKCON* con, const char* text, int length) {
    auto fn = engine_routine<EngineSlot::rskcdac>();
    return fn != nullptr ? fn(con, text, length) : 0;
}
int rskvard(RSKCON* con, RSKVARIABLE** out, const RSKVARDEF* request) {
    // out is cleared only when it is non-null, unlike rskinit and rskclsd. DECLARE still checks
    // both the code and the pointer, because a 0 code with a null variable is counted there as
    // failure 1.
    if (out != nullptr) *out = nullptr;
    auto fn = engine_routine<EngineSlot::rskvard>();
    return fn != nullptr ? fn(con, out, request) : 1;
}
// DECLARE calls this once for each complete pair of element names, first then second. A leftover
// unpaired name never reaches this forwarder; DECLARE marks the variable as failed instead.
int rskvara(RSKCON* con, RSKVARIABLE* variable, const char* first, int first_length,
            const char* second, int second_length) {
    auto fn = engine_routine<EngineSlot::rskvara>();
    return fn != nullptr ? fn(con, variable, first, first_length, second, second_length) : 1;
}
// DECLARE uses this for the single element names, the CATEGORY= names and a risk factor's group
// category, one call per name. Each nonzero answer marks the variable as not fully added.
int rskvarb(RSKCON* con, RSKVARIABLE* variable, const char* name, int length) {
    auto fn = engine_routine<EngineSlot::rskvarb>();
    return fn != nullptr ? fn(con, variable, name, length) : 1;
}
int rskarya(RSKCON* con, RSKVARIABLE* array, const char* name, int length) {
    auto fn = engine_routine<EngineSlot::rskarya>();
    return fn != nullptr ? fn(con, array, name, length) : 1;
}
int rskcatd(RSKCON* con, const RSKNAMEREC* name, RSKCATEGORY** out) {
    auto fn = engine_routine<EngineSlot::rskcatd>();
    return fn != nullptr ? fn(con, name, out) : 1;
}
// *out is cleared before the slot is fetched and without a null check, so out must point to valid
// storage even when the table is missing.
int rskclsd(RSKCON* con, RSKINSTTYPE** out, const char* name, int name_length, const char* label,
            int label_length, const char* description, int description_length, int cash_flows,
            int quadratic, RSKENV* environment) {
    *out = nullptr;
    auto fn = engine_routine<EngineSlot::rskclsd>();
    return fn != nullptr ? fn(con, out, name, name_length, label, label_length, description,
                              description_length, cash_flows, quadratic, environment)
                         : 1;
}
int rskclsv(RSKCON* con, RSKINSTTYPE* type, const char* name, int length) {
    auto fn = engine_routine<EngineSlot::rskclsv>();
    return fn != nullptr ? fn(con, type, name, length) : 1;
}
int rskdflt(RSKCON* con, RSKINSTTYPE* type, const char* name, int length, double number,
            const char* text, int text_length, int flag) {
    auto fn = engine_routine<EngineSlot::rskdflt>();
    return fn != nullptr ? fn(con, type, name, length, number, text, text_length, flag) : 1;
}
int rskactd(RSKCON* con, RSKINSTTYPE* type, int action, const char* method, int length) {
    auto fn = engine_routine<EngineSlot::rskactd>();
    return fn != nullptr ? fn(con, type, action, method, length) : 1;
}
int rskclsi(RSKCON* con, RSKINSTTYPE* type) {
    auto fn = engine_routine<EngineSlot::rskclsi>();
    return fn != nullptr ? fn(con, type) : 1;
}
int rskpthw(RSKCON* con, const char* spec, int length, const char* type, char* libref,
            member_name* member, char* physical, int report) {
    auto fn = engine_routine<EngineSlot::rskpthw>();
    return fn != nullptr ? fn(con, spec, length, type, libref, member, physical, report) : 1;
}
// Returns the routine itself, not the result of calling it. Each listed number selects one engine
// slot, and the routine answered is null when that table is not published.
DatasetRoutine dataset_routine(int slot) {
    switch (slot) {
        case 295: return engine_routine<EngineSlot::rskvarr>();
        case 296: return engine_routine<EngineSlot::rskvarw>();
        case 215: return engine_routine<EngineSlot::rskrefr>();
        case 216: return engine_routine<EngineSlot::rskrefw>();
        case 37: return engine_routine<EngineSlot::rskcatr>();
        case 38: return engine_routine<EngineSlot::rskcatw>();
        case 19: return engine_routine<EngineSlot::rskaryr>();
        case 20: return engine_routine<EngineSlot::rskaryw>();
        case 101: return engine_routine<EngineSlot::rskclsr>();
        case 103: return engine_routine<EngineSlot::rskclsw>();
        // Any unlisted number answers null, so a caller must check the pointer before calling
        // through it.
        default: return nullptr;
    }
}
// A catalog-table slot; it answers 1 when the catalog table is missing.
int rssclsa(RSKCON* con, RSKINSTTYPE* type, int mode) {
    auto fn = catalog_routine<CatalogSlot::rssclsa>();
    return fn != nullptr ? fn(con, type, mode) : 1;
}

}  // namespace zozu

// ---- Counterparty, mitigation, source and instrument data statements ----
namespace zozu {

namespace {

// Calls a slot that answers a record: null when the table is not published.
template <EngineSlot S, typename... A>
auto make_through(A... args) -> decltype(engine_routine<S>()(args...)) {
    // The return type is deduced from the slot's own call, and the null fallback compiles only
    // when the slot answers a pointer, so this helper serves the record-making slots only.
    auto fn = engine_routine<S>();
    return fn != nullptr ? fn(args...) : nullptr;
}

// Calls a slot that answers a code: 1 when the table is not published.
template <EngineSlot S, typename... A>
int code_through(A... args) {
    // Arguments are copied into the helper and forwarded in order. A missing slot answers 1, like
    // call_con.
    auto fn = engine_routine<S>();
    return fn != nullptr ? fn(args...) : 1;
}

}  // namespace

// Each pool constructor passes its pool and arguments straight to the engine. It answers the new
// record, or null when the slot is missing; this null looks the same as any null the engine itself
// answers.
RSKCPTYCON* new_cpty_con(qor_pool* pool) { return make_through<EngineSlot::new_cpty_con>(pool); }
RSKCPTYVAR* new_cpty_var(qor_pool* pool, const char* name, const char* label, int32_t type, int32_t role,
                         int32_t offset, RSKVARIABLE* variable) {
    return make_through<EngineSlot::new_cpty_var>(pool, name, label, type, role, offset, variable);
}
RSKCPTYTYPE* new_cpty_type(qor_pool* pool, const char* name, const char* method, RSKCPTYMODEL* model,
                           const char* label, int size_hint) {
    return make_through<EngineSlot::new_cpty_type>(pool, name, method, model, label, size_hint);
}
RSKCPTYMODEL* new_cpty_model(qor_pool* pool, void* compiled, int model_length, const char* model,
                             int function_length, const char* function) {
    return make_through<EngineSlot::new_cpty_model>(pool, compiled, model_length, model, function_length, function);
}
RSKCPTYDS* new_cpty_ds(qor_pool* pool, const char* name, dataset* input, utilfile* output, int size_hint) {
    return make_through<EngineSlot::new_cpty_ds>(pool, name, input, output, size_hint);
}
// Linking a type under its super type answers a code: 1 when the slot is missing, otherwise the
// engine's answer.
int cpty_add_super(qor_pool* pool, RSKCPTYTYPE* super, RSKCPTYTYPE* type) {
    return code_through<EngineSlot::cpty_add_super>(pool, super, type);
}
int delete_cpty_type(qor_pool* pool, RSKCPTYTYPE* type) { return code_through<EngineSlot::delete_cpty_type>(pool, type); }
int delete_cpty_var(qor_pool* pool, RSKCPTYVAR* variable) {
    return code_through<EngineSlot::delete_cpty_var>(pool, variable);
}
RSKCATOBJ* new_cpty_catdesc(qor_pool* pool) { return make_through<EngineSlot::new_cpty_catdesc>(pool); }
RSKCATOBJ* new_mit_catdesc(qor_pool* pool) { return make_through<EngineSlot::new_mit_catdesc>(pool); }
RSKMITIGATIONCON* new_mit_con(qor_pool* pool) { return make_through<EngineSlot::new_mit_con>(pool); }
RSKCPTYVAR* new_mit_var(qor_pool* pool, const char* name, const char* label, int32_t type, int32_t role,
                        int32_t offset, RSKVARIABLE* variable) {
    return make_through<EngineSlot::new_mit_var>(pool, name, label, type, role, offset, variable);
}
RSKMITTYPE* new_mit_type(qor_pool* pool, const char* name, const char* method, const char* label, int size_hint) {
    return make_through<EngineSlot::new_mit_type>(pool, name, method, label, size_hint);
}
RSKMITDS* new_mit_ds(qor_pool* pool, const char* name, dataset* input, int size_hint) {
    return make_through<EngineSlot::new_mit_ds>(pool, name, input, size_hint);
}
int mit_add_super(qor_pool* pool, RSKMITTYPE* super, RSKMITTYPE* type) {
    return code_through<EngineSlot::mit_add_super>(pool, super, type);
}

// The hash forwarders that answer an item or a table give null when the slot is missing. At this
// level that null cannot be told apart from the engine's own null answers.
hash_table* new_hash_table(qor_pool* pool, int hint) { return make_through<EngineSlot::new_hash_table>(pool, hint); }
hash_item* create_hash_item(qor_pool* pool, const char* key, void* value) {
    return make_through<EngineSlot::create_hash_item>(pool, key, value);
}
// Insertion answers a code, so a missing slot reads as a failed insert (1), not as a null item.
int hash_insert(hash_table* table, hash_item* item) { return code_through<EngineSlot::hash_insert>(table, item); }
hash_item* hash_query(const hash_table* table, const char* key) {
    return make_through<EngineSlot::hash_query>(table, key);
}
hash_item* hash_remove(hash_table* table, const char* key) { return make_through<EngineSlot::hash_remove>(table, key); }
hash_item* enumerate_table(const hash_table* table) { return make_through<EngineSlot::enumerate_table>(table); }
int del_hash_item(qor_pool* pool, hash_item* item) { return code_through<EngineSlot::del_hash_item>(pool, item); }
int del_hash_table(qor_pool* pool, hash_table* table) { return code_through<EngineSlot::del_hash_table>(pool, table); }

// Datasets and utility files are made through the pool like the other records. A missing slot
// answers null, and the deleting forwarders below answer 1.
dataset* new_dataset(qor_pool* pool, const char* libref, const char* member, int mode) {
    return make_through<EngineSlot::new_dataset>(pool, libref, member, mode);
}
utilfile* new_utilfile(qor_pool* pool, const char* libref, const char* member, int mode) {
    return make_through<EngineSlot::new_utilfile>(pool, libref, member, mode);
}
int delete_dataset(qor_pool* pool, dataset* set) { return code_through<EngineSlot::delete_dataset>(pool, set); }
int delete_utilfile(qor_pool* pool, utilfile* file) { return code_through<EngineSlot::delete_utilfile>(pool, file); }

// The lookups by name record answer the catalog object or null, whether the object is absent or
// the slot is missing.
RSKCATOBJ* rskpos(RSKCON* con, const RSKNAMEREC* name) { return make_through<EngineSlot::rskpos>(con, name); }
// The defining forwarders take an out-pointer and an existing object together; what the slot
// writes through out is left to the engine.
int rskposd(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, RSKCATOBJ* object) {
    return code_through<EngineSlot::rskposd>(con, out, name, object);
}
int rskpdsd(RSKCON* con, RSKCATOBJ* object, const RSKNAMEREC* dataset_name) {
    return code_through<EngineSlot::rskpdsd>(con, object, dataset_name);
}
RSKCATOBJ* rskdat(RSKCON* con, const RSKNAMEREC* name) { return make_through<EngineSlot::rskdat>(con, name); }
int rskdatd(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, uint32_t format, const RSKNAMEREC* type,
            const RSKNAMEREC* dataset_name, RSKCATOBJ* object) {
    return code_through<EngineSlot::rskdatd>(con, out, name, format, type, dataset_name, object);
}
int rskdata(RSKCON* con, RSKCATOBJ* object, const RSKNAMEREC* variable, const RSKNAMEREC* column) {
    return code_through<EngineSlot::rskdata>(con, object, variable, column);
}

// A catalog-table slot that takes a list selector alongside the header; it answers 1 when the
// catalog table is missing.
int rssofis(RSKCON* con, RSKCATOBJ* header, uint32_t list) {
    auto fn = catalog_routine<CatalogSlot::rssofis>();
    return fn != nullptr ? fn(con, header, list) : 1;
}
// Answers an untyped pointer, or null when the catalog slot is missing; the caller casts it
// according to the access it asked for.
void* rssofiq(RSKCON* con, RSKCATOBJ* header, int access) {
    auto fn = catalog_routine<CatalogSlot::rssofiq>();
    return fn != nullptr ? fn(con, header, access) : nullptr;
}
// The interval is passed by pointer along with the row column and the dataset name records, all
// forwarded in order.
int rskidsd(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, uint32_t type, const interval_spec* interval,
            const RSKNAMEREC* row_column, const RSKNAMEREC* dataset, RSKCATOBJ* object) {
    return code_through<EngineSlot::rskidsd>(con, out, name, type, interval, row_column, dataset, object);
}
int rskidsa(RSKCON* con, RSKCATOBJ* object, const RSKNAMEREC* risk_factor, const RSKNAMEREC* column) {
    return code_through<EngineSlot::rskidsa>(con, object, risk_factor, column);
}
// Written out in full rather than through make_through, with the same effect: null when the slot
// is missing.
RSKVARIABLE* rskvf(RSKCON* con, const RSKNAMEREC* name) {
    auto fn = engine_routine<EngineSlot::rskvf>();
    return fn != nullptr ? fn(con, name) : nullptr;
}

RSKCATOBJ* rsktdf(RSKCON* con, const RSKNAMEREC* name) { return make_through<EngineSlot::rsktdf>(con, name); }
// Eleven arguments are forwarded in order. sources is the only name list passed non-const; the
// other lists and name records stay const.
int rskmtm(RSKCON* con, const RSKNAMEREC* portfolio, const RSKNAMELIST* filters, const RSKNAMELIST* sets,
           const RSKNAMELIST* methods, RSKNAMELIST* sources, double run_date, const char* currency,
           const RSKNAMEREC* output_name, const RSKNAMEREC* output_path, const char* library) {
    return code_through<EngineSlot::rskmtm>(con, portfolio, filters, sets, methods, sources, run_date, currency,
                                            output_name, output_path, library);
}
// Same shape as rskmtm without the portfolio, filters and currency. A missing slot answers 1.
int rskrate(RSKCON* con, const RSKNAMELIST* sets, const RSKNAMELIST* methods, RSKNAMELIST* sources,
            double run_date, const RSKNAMEREC* output_name, const RSKNAMEREC* output_path, const char* library) {
    return code_through<EngineSlot::rskrate>(con, sets, methods, sources, run_date, output_name, output_path,
                                             library);
}

}  // namespace zozu

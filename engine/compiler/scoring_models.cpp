// Scoring models of counterparty types and RUN_SCORE: the compile-time check of a call, the
// models of every type loaded into the compile on its first call, each model's function found
// and its inputs bound to environment variables once the program is generated, and the body that
// runs the current counterparty type's model at pricing time.
//
// A model is a compiled function of the methods compiler (a stored method read from the method
// catalogs): cmpvtql loads the chain, cmpfnc finds a function with its typed inputs, and
// cmpfncv calls it with the argument area of the calling execution block, so the pricing threads
// fill areas of their own.
#include <cctype>
#include <cstring>

#include "common/hash/hash_table.h"
#include "engine/compiler/scoring_models.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/counterparty_records.h"
#include "engine/tables/counterparty_refs_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "common/memory/pool_memory.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr uint16_t kTextValueClass = 2;

RSKCPTYCON* container_of(const RSKCMPCON* handle) {
    return handle != nullptr && handle->con != nullptr ? handle->con->cpty_container : nullptr;
}

// The name the model's function goes by: SCOREFUNCTION= when the type gave one, else the model's.
const char* function_name(const RSKCPTYMODEL* model, int* length) {
    if (model->function != nullptr && model->function_length > 0) {
        *length = model->function_length;
        return model->function;
    }
    *length = model->model_length;
    return model->model;
}

bool has_model(const RSKCPTYTYPE* type) {
    return type != nullptr && type->model != nullptr && type->model->model != nullptr && type->model->model_length > 0;
}

// Whether a market vector lies in the run's buffer of market states (a state the program runs
// on where it lies, which holds only the variables with a change bit).
bool in_state_buffer(const RSKRUNBLOCK* run, const void* vector) {
    const RSKSTATEBUF& buffer = run->state_buffer;
    if (buffer.states == nullptr || buffer.capacity <= 0 || run->state_size <= 0) return false;
    const auto* p = static_cast<const uint8_t*>(vector);
    return p >= buffer.states && p < buffer.states + buffer.capacity * static_cast<int64_t>(run->state_size);
}

// Where input variable `variable` holds its current value for the instance running on execution
// block `block`: a risk factor's in the market state the instance runs on (the one its market
// slot points at, which the loops over the states move without telling the record), else its
// value storage (the counterparty variables the run binds); null when the run placed it nowhere.
// A factor that the states do not hold (no change bit) has its base value in every state: it is
// read from the saved base vector, never from past the end of a state in the buffer.
// Where a value at `offset` of the market state lies for the instance running on execution block
// `block`: in the market state the instance runs on (the one its market slot points at, which
// the loops over the states move without telling the record); `fallback` when the run has no
// program records or the instance no market vector. A value the states do not hold (`in_state`
// false: no change bit) is the base value in every state: it is read from the saved base vector,
// never from past the end of a state in the buffer.
const void* market_address(const RSKCMPCON* handle, cmp_instance* instance, int32_t offset, bool in_state,
                           const void* fallback, int block) {
    const RSKCON* con = handle != nullptr ? handle->con : nullptr;
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    if (run == nullptr || run->compile.programs == nullptr || offset < 0) return fallback;
    const void* market = nullptr;
    if (instance != nullptr && handle->market_base_slot >= 0)
        if (void** bases = cmpbasev(instance)) market = bases[handle->market_base_slot];
    if (market == nullptr && block >= 0 && block < run->compile.execution_blocks)
        market = run->compile.programs[block].market_vector;
    if (market == nullptr) return fallback;
    in_state = in_state && offset + 8 <= run->state_size;
    if (!in_state && in_state_buffer(run, market)) {
        const uint8_t* base = run->market_vectors[1] != nullptr ? run->market_vectors[1] : run->market_vectors[0];
        return base != nullptr ? base + offset : fallback;
    }
    return static_cast<const char*>(market) + offset;
}

// Where input variable `variable` holds its current value for the instance running on execution
// block `block`: a risk factor's in the market state the instance runs on, else its value
// storage (the counterparty variables the run binds).
const void* value_address(const RSKCMPCON* handle, cmp_instance* instance, const RSKVARIABLE* variable, int block) {
    return market_address(handle, instance, variable->run.state_offset, variable->dependencies.mask_position >= 0,
                          variable->value, block);
}

// The missing value a reference input reads when its resolution found nothing.
const double kMissingCell = qor::missing();

// A counterparty reference variable read by the model: the cell its resolution for the current
// counterparty found (the risk factor in the state the instance runs on, or the exchange rate),
// as the run registered it with its key; the missing value when the reference is not one of the
// container's or has no entry for the counterparty. Its own storage is its table, no value.
const void* reference_address(const RSKCMPCON* handle, cmp_instance* instance, const RSKVARIABLE* reference,
                              int block) {
    const RSKCPTYCON* container = container_of(handle);
    if (container == nullptr || container->reference_variables == nullptr) return &kMissingCell;
    char name[kRskObjectNameCapacity + 1];
    int length = 0;
    for (int i = 0; i < reference->name.name.length && length < kRskObjectNameCapacity; ++i)
        name[length++] = static_cast<char>(std::toupper(static_cast<unsigned char>(reference->name.name.text[i])));
    while (length > 0 && name[length - 1] == ' ') --length;
    name[length] = 0;
    const hash_item* item = hash_query(container->reference_variables, name);
    const auto* record = item != nullptr ? static_cast<const RSKCPTYREF*>(item->value) : nullptr;
    if (record == nullptr) return &kMissingCell;
    if (record->target != nullptr) return value_address(handle, instance, record->target, block);
    if (record->target_offset >= 0)
        return market_address(handle, instance, record->target_offset, true, &kMissingCell, block);
    return record->target_cell != nullptr ? static_cast<const void*>(record->target_cell) : &kMissingCell;
}

}  // namespace

int rskscr0(void* context, cmp_call_node* call, char* message, int size) {
    auto* handle = static_cast<RSKCMPCON*>(context);
    if (handle == nullptr || call == nullptr) return 1;
    if (!handle->generating && call->inside_routine && call->method_kind != RSKMKIND_SCORE) {
        xpslog("%1z%s can only be called inside a Counter Party Method.", "RUN_SCORE");
        if (message != nullptr && size > 0) xpsstr(message, size, "%s refused its arguments", call->function);
        return 1;
    }
    // The models go into a program that runs: a method compiled on its own (to check it and
    // store it) never runs its calls, and the models' statements would be checked as its own.
    // A failure to load is logged and shows when the program is generated (rskbscr).
    // The compiler says why it refuses a model through the error hook, which keeps quiet while a
    // statement is pushed (the push reports what refuses the statement, and this one is taken):
    // the reasons are written to the log here.
    if (handle->generating && handle->score_models_state == RSKSCORE_NOT_LOADED) {
        const uint8_t in_push = handle->in_push;
        handle->in_push = 0;
        initializeScoreModels(handle);
        handle->in_push = in_push;
    }
    return 0;
}

int initializeScoreModels(RSKCMPCON* handle) {
    handle->score_models_first = handle->score_models_last = nullptr;
    handle->score_models_state = RSKSCORE_LOADED;
    RSKCPTYCON* container = container_of(handle);
    if (container == nullptr || container->types == nullptr || container->type_count <= 0) return 0;
    int count = 0;
    for (const hash_item* item = enumerate_table(container->types); item != nullptr; item = item->next) {
        auto* type = static_cast<RSKCPTYTYPE*>(item->value);
        if (type == nullptr || type->model == nullptr) continue;
        RSKCPTYMODEL* model = type->model;
        model->next = nullptr;
        model->compiled = nullptr;
        if (handle->score_models_last != nullptr) handle->score_models_last->next = model;
        else handle->score_models_first = model;
        handle->score_models_last = model;
        if (has_model(type)) ++count;
    }
    if (count == 0) return 0;
    // The chain as the compiler reads it: one name per model that has one.
    const char** names = static_cast<const char**>(
        vmalcp_handler(handle->pool, sizeof(const char*) * static_cast<size_t>(count), QOR_ALLOC_ZERO));
    int* lengths = static_cast<int*>(vmalcp_handler(handle->pool, sizeof(int) * static_cast<size_t>(count), QOR_ALLOC_ZERO));
    int k = 0;
    for (RSKCPTYMODEL* model = handle->score_models_first; model != nullptr && names != nullptr && lengths != nullptr;
         model = model->next) {
        if (model->model == nullptr || model->model_length <= 0 || k >= count) continue;
        names[k] = function_name(model, &lengths[k]);
        ++k;
    }
    const bool loaded = names != nullptr && lengths != nullptr && cmpvtql(handle->compilation.program, names, lengths, k) != 0;
    if (names != nullptr) vmfree_handler(handle->pool, names, sizeof(const char*) * static_cast<size_t>(count), QOR_FREE_SIZED);
    if (lengths != nullptr) vmfree_handler(handle->pool, lengths, sizeof(int) * static_cast<size_t>(count), QOR_FREE_SIZED);
    if (!loaded) {
        xpslog("%1zUnable to load scoring models.");
        handle->score_models_state = RSKSCORE_LOAD_FAILED;
        return 1;
    }
    return 0;
}

int getScoreVariables(RSKCMPCON* handle, RSKCPTYTYPE* type) {
    RSKCPTYMODEL* model = type->model;
    const auto* function = static_cast<const cmp_function*>(model->compiled);
    const int count = cmpfnin(function, -1, nullptr);
    model->inputs = nullptr;
    model->input_count = 0;
    if (count <= 0) return 0;
    model->inputs = static_cast<RSKVARIABLE**>(
        vmalcp_handler(handle->pool, sizeof(RSKVARIABLE*) * static_cast<size_t>(count), QOR_ALLOC_ZERO));
    if (model->inputs == nullptr) {
        xpslog("%1zNot enough memory to load functions for scoring models.");
        return 1;
    }
    model->input_count = count;
    for (int i = 0; i < count; ++i) {
        cmp_fnc_input input{};
        if (cmpfnin(function, i, &input) != 0) return 1;
        RSKNAMEREC key{static_cast<uint16_t>(input.length), static_cast<uint16_t>(input.length), const_cast<char*>(input.name)};
        RSKVARIABLE* variable = rskvar(handle->con, &key);
        if (variable == nullptr) {
            xpslog("%2zVariable %*s not found for scoring model %*s.", input.length, input.name,
                   static_cast<int>(model->model_length), model->model);
            continue;
        }
        const bool text = variable->value_class == kTextValueClass;
        if (input.type == 'n' && text) {
            xpslog("%1zThe risk variable %*s should be numeric for scoring model %*s.", input.length, input.name,
                   static_cast<int>(model->model_length), model->model);
            return 1;
        }
        if (input.type != 'n' && !text) {
            xpslog("%1zThe risk variable %*s should be character for scoring model %*s.", input.length, input.name,
                   static_cast<int>(model->model_length), model->model);
            return 1;
        }
        model->inputs[i] = variable;
        // A reference keyed by a counterparty variable is resolved for each counterparty, as one
        // a scoring method names (a model of the environment's methods was registered when the run
        // resolved its methods, so that the risk factors of its table have their place in every
        // state).
        if (variable->kind == RSKVKIND_REFERENCE) rsk_upcalls.register_cpty_reference(handle->con, variable, nullptr);
        // A risk factor without a place in the market states keeps its base value in every
        // state: the run drew and shifted it only when a method named it (a model that is a
        // method of the environment counts as one).
        const RSKRUNBLOCK* run = handle->con != nullptr ? handle->con->run_block : nullptr;
        if (run != nullptr && run->state_count > 0 && variable->kind == RSKVKIND_FACTOR &&
            variable->dependencies.mask_position < 0)
            xpslog("%2zThe risk factor %*s that scoring model %*s reads is read by no method of the run: it "
                   "keeps its base value in every market state.",
                   input.length, input.name, static_cast<int>(model->model_length), model->model);
    }
    return 0;
}

int rskbscr(RSKCMPCON* handle) {
    if (handle == nullptr || handle->score_models_state == RSKSCORE_NOT_LOADED) return 0;
    if (handle->score_models_state == RSKSCORE_LOAD_FAILED) return 1;
    RSKCPTYCON* container = container_of(handle);
    if (container == nullptr || container->types == nullptr) return 0;
    for (const hash_item* item = enumerate_table(container->types); item != nullptr; item = item->next) {
        auto* type = static_cast<RSKCPTYTYPE*>(item->value);
        if (!has_model(type)) continue;   // a type without a model name is skipped
        RSKCPTYMODEL* model = type->model;
        int length = 0;
        const char* name = function_name(model, &length);
        model->compiled = const_cast<cmp_function*>(cmpfnc(handle->compilation.program, name, length));
        // A model whose inputs cannot be bound has no function: it would read a variable of the
        // wrong type, so the program is not run with it.
        if (model->compiled == nullptr || getScoreVariables(handle, type) != 0) {
            model->compiled = nullptr;
            xpslog("%1zUnable to link Risk variables to scoring model %*s.", static_cast<int>(model->model_length),
                   model->model);
            return 1;
        }
    }
    return 0;
}

int rskgscr(const cmp_function_record* fn, cmp_arg_value* args, int, const cmp_exec_context* exec,
            cmp_instance* instance, void*) {
    const auto* handle = fn != nullptr ? static_cast<const RSKCMPCON*>(fn->context) : nullptr;
    const RSKCPTYCON* container = container_of(handle);
    if (container == nullptr || container->current == nullptr || container->current->type == nullptr) {
        xpslog("ERROR: Counterparty environment not initialized properly to use run_score");
        return CMP_BODY_FAILED;
    }
    const RSKCPTYMODEL* model = container->current->type->model;
    const auto* function = model != nullptr ? static_cast<const cmp_function*>(model->compiled) : nullptr;
    if (function == nullptr) {
        xpslog("ERROR: Counterparty needs model associated with it in order to use run_score");
        return CMP_BODY_FAILED;
    }
    const int block = exec != nullptr ? exec->block : 0;
    const int count = model->input_count;
    cmp_fnc_slot* area = cmpfnar(function, block);
    if (count > 0 && area == nullptr) {
        xpslog("ERROR: The scoring model %*s has no argument area for execution block %d.",
               static_cast<int>(model->model_length), model->model, block);
        return CMP_BODY_FAILED;
    }
    for (int i = 0; i < count; ++i) {
        cmp_fnc_input input{};
        cmpfnin(function, i, &input);
        const RSKVARIABLE* variable = model->inputs[i];
        const bool numeric = input.type == 'n';
        area[i].kind = numeric ? 1 : 2;
        if (variable != nullptr) {
            area[i].address = variable->kind == RSKVKIND_REFERENCE
                                  ? reference_address(handle, instance, variable, block)
                                  : value_address(handle, instance, variable, block);
            area[i].length = numeric ? 8 : variable->length;
        } else if (input.flags & CMP_FNC_OPTIONAL) {
            area[i].address = numeric ? container->numeric_cell : container->character_cell;
            area[i].length = numeric ? 8 : 100;
        } else {
            // A required input that no variable supplies reads the missing value (blanks): the
            // binding warned of it.
            area[i].address = nullptr;
            area[i].length = 0;
        }
    }
    double result = 0;
    const int rc = cmpfncv(instance, function, &result);
    if (rc != 0) return CMP_BODY_FAILED;
    if (args != nullptr && args[0].number != nullptr) *args[0].number = result;
    return CMP_BODY_OK;
}

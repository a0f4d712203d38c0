// Scoring models and RUN_SCORE: the check, the loading and binding of the counterparty types'
// models in a compile, and the body that runs the current counterparty's model.
#pragma once
#include "engine/tables/compile_control.h"
#include "engine/tables/counterparty_records.h"
#include "host/compiler.h"

// The handle's score_models_state.
enum : uint8_t { RSKSCORE_NOT_LOADED = 0, RSKSCORE_LOADED = 1, RSKSCORE_LOAD_FAILED = 2 };

// Check of RUN_SCORE: refused in a method of another kind compiled on its own ("RUN_SCORE can only
// be called inside a Counter Party Method."); otherwise the models are loaded on the first call
// of a compile that generates a run's program, and the call is accepted (a load failure shows
// when the program is generated).
int rskscr0(void* context, cmp_call_node* call, char* message, int size);
// Chains every counterparty type's model and has the compiler load them: 0, or 1 after "Unable to
// load scoring models.".
int initializeScoreModels(RSKCMPCON* handle);
// The environment variable of each input of the type's model (bound function): a name no
// variable holds warns and stays unbound; a variable of the other type fails ("should be numeric"
// / "should be character"). 0 or 1 after the message.
int getScoreVariables(RSKCMPCON* handle, RSKCPTYTYPE* type);
// After generation: each type's model function found (by SCOREFUNCTION= when given, else by the
// model's name) and its inputs bound. 0 (also when no RUN_SCORE asked for models); 1 after a
// message when the models did not load or a model cannot be linked: the program must not run.
int rskbscr(RSKCMPCON* handle);
// Body of RUN_SCORE: the current counterparty type's model run on its inputs' current values.
int rskgscr(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden);

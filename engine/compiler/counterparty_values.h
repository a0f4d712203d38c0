// The counterparty output variables as members of one record of the program, the container's
// value vector, rather than each a cell of its own: a method that scores a counterparty then
// writes its outputs through the one record its loop over the states clears and copies, and the
// methods compiler can run that loop several states at once.
#pragma once
#include "engine/tables/compile_control.h"
#include "host/compiler.h"

// Forgets the record of an earlier program: a session that opens has none.
void rsk_cpty_values_reset(RSKCMPCON* handle);
// A numeric variable whose storage `data` lies in the counterparty container's value vector:
// declared as the member of the record at its offset there (the record itself made on the first
// such variable) and answered; null when `data` is not in the value vector, or when the
// compiler refuses (the caller then declares the variable as before).
cmp_symbol* rsk_cpty_value_member(RSKCON* con, cmp_session* program, const char* name, int length, const void* data);
// After the program is generated: the record's base slot, and every execution block's instance
// bound to the value vector the members were declared in. 0, or 1 when the slot is not there.
int rsk_cpty_values_bind(RSKCMPCON* handle);

// Method objects (generated transformations): the in-memory record of each method of an
// environment, its source statements and compile state, and the routines of entry slots 262-273.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/method_records.h"

struct cmp_session;

// Kind letter of a METHOD kind option (1 INPUT .. 8 MITIGATION; anything else 'N').
char rsktrn_kind_letter(int option);
// The word that listings print for a kind letter ("price", "*unknown*", ...).
const char* rsktrn_kind_word(char kind);

// 262: the method object of that name in the current environment; null when none.
RSKGENTRANS* rsktrn(RSKCON* con, const RSKNAMEREC* name);
// The method objects of the current environment and those it inherits, a name once (the nearest
// table wins), in name order: their catalog headers, whether the method is read yet or not (an
// environment opened from its catalog reads a method when something first names it).
std::vector<RSKCATOBJ*> rsktrn_headers(RSKCON* con);
// The method object of such a header, read from the catalog now when it is not yet; null when
// it cannot be read.
RSKGENTRANS* rsktrn_object(RSKCON* con, RSKCATOBJ* header);
// 267: defines a method (see the .cpp): 0, or 1 (catalog refusal, no memory). *out receives the
// environment object.
int rsktrnd(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, const RSKNAMEREC* description, char kind,
            RSKCATOBJ* object);
// 265: installs `count` NUL-terminated statements of `source` (size bytes) and, unless compiles are
// deferred, compiles the method: 0, or the compile's result after 598/3133 ("Method ... could not be
// compiled").
int rsktrni(RSKCON* con, RSKGENTRANS* method, char* source, size_t size, int count, int keep, void* extra,
            int extra_count, int mode);
// 269: compiles one method: 0, or 1 when it failed.
int rsktrns(RSKCON* con, RSKGENTRANS* method, int mode);
// Whether the method's last compile was refused under the declarations still in force.
bool rsktrn_refused_before(const RSKCON* con, const RSKGENTRANS* method);
// 270: compiles every method of the environment in list order (mode 2): the largest result.
int rsktrn0(RSKCON* con);
// 266: clears the compiled code and the source.
int rsktrnc(RSKCON* con, RSKGENTRANS* method);
// The method's variable uses from the compiler's data-flow analysis of its pushed statements
// (replacing earlier ones): 0, or 1 after 598/2797 ("Out of memory"). Kept until the method's
// source is replaced.
int rsk_method_uses(RSKCON* con, RSKGENTRANS* method, cmp_session* session);
void rsk_free_uses(RSKCON* con, RSKGENTRANS* method);  // frees the variable uses of the method
// Whether the variable is the result of the method's own action (the price a pricing method
// assigns, and its second value): no output that dependency resolution orders.
bool rsk_method_own_result(RSKCON* con, const RSKGENTRANS* method, const RSKVARIABLE* variable);
// Appends the variable to the method's arguments: the new entry, or null without memory.
RSKSYMENTRY* rsk_method_add_argument(RSKCON* con, RSKGENTRANS* method, RSKVARIABLE* variable);
// The same under another name (the storage of `name` must outlive the argument).
RSKSYMENTRY* rsk_method_add_named_argument(RSKCON* con, RSKGENTRANS* method, RSKVARIABLE* variable, char* name,
                                           int length);
// Joins to the method's uses and arguments those of every method it runs, directly or through
// others (each compiled first when it is not), after dropping what an earlier call joined:
// 0, or 1 when a method it runs could not be compiled or memory ran out (reported).
int rsk_method_callees(RSKCON* con, RSKGENTRANS* method);
// Every compiled method the method runs, directly or through others, each once, callees before
// their callers, and with a name given at run time every compiled method of the environment
// without a kind; compiles nothing (it serves a run's generation). Up to `size` go to out; the
// answer is the full count.
int rsk_method_reached(RSKCON* con, RSKGENTRANS* method, RSKGENTRANS** out, int size);
// 268: clears the method, unlinks it from the environment's list and frees the record.
int rsktrnf(RSKCON* con, RSKGENTRANS* method);
// 263: lists every method (name null) or the one named: 0, or 1 when one could not be fetched.
int rsktrnl(RSKCON* con, const RSKNAMEREC* name);
// 264: prints one method: name, kind word, description, then the source when flag is set.
int rsktrnp(RSKGENTRANS* method, int flag);
// 271: opens a compile for the method: 0, or the result of opening the compilation.
int rskitrn(RSKGENTRANS* context);
// 272: pushes one statement of the method: the compiler's answer, or -3 when the compiled method
// breaks a rule of its kind.
int rskptrn(RSKGENTRANS* context, const char* statement, char kind, int mode);
// The text pushed for one stored statement (kept without its ';'): trailing blanks dropped and
// the ';' put back, in `buffer`.
const char* rsk_pushed_statement(const RSKSTMTDESC& statement, std::string* buffer);
// 273: closes the method's compile context.
void rskctrn(RSKGENTRANS* context);

// Rule checks of a compiled method's names (method_checks.cpp).
// The row of the cast suffix after the last '.' of a name, or -1 (no suffix, or not a row).
int verify_castsuffix(const char* name, int length);
// "x.VOL" of a variable x that is no reference: the volatility variable linked to x, which the
// name reads; null for any other name (an array, or a factor without a linked volatility).
RSKVARIABLE* rsk_volatility_cast(RSKCON* con, const char* name, int length);
// 1 when "first.second" is a reference variable and an instrument variable, in either order.
int verify_instrref(RSKCON* con, const char* first, int first_length, const char* second, int second_length);

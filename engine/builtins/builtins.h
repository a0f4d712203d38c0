// The run-time bodies of the pricing special functions (cash flows, references, exchange rates,
// delta-gamma values, matrix power and exponential), their call records and the run's counters.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/builtins_records.h"
#include "host/compiler.h"

// A capped message of the run, held while the caller writes its line: report() is true for the
// first 40 counts, whose caller then writes its message; the 41st writes the notice that closes
// them instead, later ones nothing. Counts and lines are taken under one lock, so that on any
// number of pricing threads the 40 lines come before the notice.
// - (con, family, function): a counted failure of a family; the notice is 598/1974 ("More than
//   ... failures of ... in this run") with the function's name.
// - (counter, notice table, notice number): a single message with a count of its own (GET_FX_SPOT
//   without a rate, PV_CASHFLOW flows in another currency); the notice takes the cap.
class RskCappedLine {
public:
    RskCappedLine(RSKCON* con, int family, const char* function);
    RskCappedLine(int32_t* counter, int notice_table, int notice_number);
    ~RskCappedLine();
    RskCappedLine(const RskCappedLine&) = delete;
    RskCappedLine& operator=(const RskCappedLine&) = delete;
    bool report() const { return report_; }

private:
    bool report_;
};

// Bodies, in the calling form of the compiler's special functions.
int rskmpw(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void* hidden);   // MAT_POWER: a matrix power
int rskmexp(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden);  // MAT_EXP: a matrix exponential

// Sizes the record for the array argument's order (its last extent; n x n values required, else
// a counted 670/3803: the first argument must be a square matrix that is not empty) and gathers the
// values. 0, or 1 after a message.
int updateFromArray(RSKCON* con, RSKMATCALL* call, int kind, const cmp_arg_value& matrix);
// Argument 1 is a parameter matrix, or a reference variable that names one per instrument type.
bool matrix_argument_is_pmx(RSKCON* con, RSKMATCALL* call, const cmp_exec_context* exec, const cmp_arg_value& matrix);
// The same for a parameter matrix argument: its rows must equal its columns and not be 0 (else a
// counted 670/3803); no matrix found gives a counted 598/1971. 0, or 1 after a message.
int updateFromPmx(RSKCON* con, RSKMATCALL* call, int kind, const cmp_function_record* fn, const cmp_exec_context* exec,
                  const cmp_arg_value& matrix);
// Binds the result argument to n x n and writes the values (row-major) into it: 0 or 1.
int builtin_store_matrix(cmp_instance* instance, cmp_arg_value& result, const double* values, int n);

int cshflw(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void* hidden);   // N_CASH_FLOWS, CASHFLOW, CASH_FLOW, CF_VERTICES
int rskpvcf(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden);  // PV_CASHFLOW: present value of flows
int rskgetfx(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
             cmp_instance* instance, void* hidden); // GET_FX_SPOT: a spot rate in the state

int rskdgv(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void* hidden);   // _DGVAL: a delta-gamma value
// The delta-gamma value of the quadratic block in the block's state; the factors' changes go to
// `changes` (count entries). Missing when a factor or base value is missing or out of range.
double rskdgv_value(RSKCON* con, const cmp_exec_context* exec, const struct RSKQUADVALUE* quad, double* changes);
// The same with a trace of every step when `instance` is given: level 1 brief, 2 detailed lines
// (598/3334-3343: the factors, their changes and each term of the value) through the instance's PUT
// destination, prefixed by a running line number and the action number.
double rskdgv_traced(RSKCON* con, const cmp_exec_context* exec, const struct RSKQUADVALUE* quad, double* changes,
                     cmp_instance* instance, int action, int level);

// Resolves the record's object for the variable named by argument 1 (kept from the first
// call): the variable itself, or for a reference variable what its key gives for the position
// the block prices (looked up on every call: positions of one type differ in their keys). 0, or
// 1 when there is none.
int resolve_reference(RSKCON* con, RSKREFCALL* record, struct RSKINSTTYPE* type, struct RSKVARIABLE* variable,
                      const cmp_exec_context* exec);
// The same for the call record of MAT_POWER and MAT_EXP over a parameter matrix. 0 or 1.
int resolve_reference2(RSKCON* con, RSKREFCALL* record, struct RSKINSTTYPE* type, struct RSKVARIABLE* variable,
                       const cmp_exec_context* exec);

// The row or column index of a PMXELEM key: by position (a number from 1) or by label. 0 with
// *index set, or 1 after a counted message (598/3329: a position out of range, or 598/3322: not a label
// of the matrix).
int get_pmx_index(RSKCON* con, const struct RSKPARMATRIX* matrix, int columns, const cmp_arg_value& key,
                  int* index);
// The loaded parameter matrix of a parameter variable, or null.
struct RSKPARMATRIX* builtin_matrix(RSKCON* con, const struct RSKVARIABLE* variable);

int rskpme(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void* hidden);   // PMXELEM: parameter-matrix element
int rsklgn(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void* hidden);   // RLAG: a lagged factor value
int rskregfx(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
             cmp_instance* instance, void* hidden); // REGISTER_FX: the block's FX curve
int rskoutve(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
             cmp_instance* instance, void* hidden); // OUTV_ELEM: an output-vector statistic
int rskant(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void* hidden);   // ANALYSIS_INFO: analysis name, type
int rskmlvl(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden);  // MLEVEL: a measurement level

// The exchange-rate curve that execution block `block` registered for the current position, or
// null (none registered, or registered for an earlier position). The cash-flow evaluation
// converts with it.
struct RSKVARIABLE* rskbif_registered_fx(RSKCON* con, int block);

// ---- Linear transformations and derivatives ----

int rskltv(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void* hidden);   // _LINTRANS: a linear transformation
int rskderc(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden);  // SET_DER: deposits a derivative
// The value an analysis puts into a derivative slot before pricing a position: SET_DER's
// accumulation starts from 0 on it, not from missing.
double rskder_initial();

// P := A to the power p (n x n, row-major); X is overwritten, W is work. The answer points to
// the buffer that holds P (one of p_buffer, x, w).
double* mpower(double* x, double* p_buffer, double* w, int n, long p);
// exp(t A) of the record's gathered matrix into the record's first matrix buffer: 0, or 1 when
// the denominator cannot be factorised or the scaling is beyond its bound. *out is the result.
int mexp_pade(RSKMATCALL* call, double t, const double** out);

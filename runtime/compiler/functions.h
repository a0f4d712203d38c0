// The built-in function library of the methods language: one table naming every function
// with its calling form, and the argument records the generic functions receive.
#pragma once
#include <string>

namespace qor::cmp {

enum class FnForm {
    Num1,        // double f(double): fastest path
    Num2,        // double f(double, double); an omitted second argument takes default2
    Aggregate,   // numeric arguments, any count; the AggKind in `aggregate`
    Generic,     // GenericFn over mixed arguments
    ArrayInfo    // DIM, HBOUND: answered at compile time
};

struct GenArg {
    char type;          // 'n' or 'c'
    double num;
    const char* text;
    int len;
};

struct GenResult {
    double num;
    char* text;         // character results: write up to cap bytes, set len
    int cap;
    int len;
};

using GenericFn = void (*)(const GenArg* args, int nargs, GenResult& out);

// How a character result's capacity follows from the arguments.
enum class ResultLen { None, Arg0, Sum, Fixed };

struct BuiltinFunction {
    const char* name;
    FnForm form;
    int min_args, max_args;     // max -1: any number
    char result;                // 'n' or 'c'
    const char* arg_types;      // per position 'n', 'c' or '?'; the last letter repeats
    ResultLen result_len;
    int fixed_len;
    double (*num1)(double);
    double (*num2)(double, double);
    double default2;
    int aggregate;
    GenericFn generic;
};

// The built-in with this upper-case name, or null; index receives its position.
const BuiltinFunction* find_builtin(const std::string& name, int* index);
const BuiltinFunction& builtin_at(int index);
// True when f is the numeric routine of a built-in: a pure function of its arguments (no state,
// no memory of the caller touched), which compiled code may move or merge freely.
bool is_builtin_numeric(const void* f);
// The library routine that a one-argument built-in only forwards to (EXP: the deterministic
// qmexp, SIN: sin), so compiled code can call it without the extra jump; f itself when the
// built-in does more than forward.
double (*library_routine(double (*f)(double)))(double);
// The library routine that a logarithm built-in calls for arguments above zero (LOG: the
// deterministic qmlog), so compiled code can test the argument itself and call the routine
// directly; null for the others.
double (*positive_routine(double (*f)(double)))(double);

// The 4- and 8-lane forms of a one-number routine of the deterministic library
// (host/deterministic_math.h): lane i of the result has the bits of f(lane i). Compiled code that
// prices several states at once calls them by address, as it calls f; both null for a routine
// without lane forms. Found for the routines themselves (EXP's qmexp, LOG's positive branch
// qmlog, and PROBNORM, PROBIT and the density, installed as qmprbnrm, qmprobit, qmdnsnrm) and for
// the EXP built-in.
struct LaneForms {
    void (*four)(const double*, double*) = nullptr;
    void (*eight)(const double*, double*) = nullptr;
};
LaneForms lane_forms_of(double (*f)(double));

// Text of a number the way PUT writes it: up to width characters (BEST format), missing
// values as '.', '._' or '.A' .. '.Z'. Returns the length written (no NUL).
int format_number(double value, int width, char* out);

// Checks a format written in PUT (informat false, the value's type in character_value) or an
// informat written in INPUT against the registry: false with *why ("Unknown format NOSUCH9.")
// when there is none of that name, its width or decimals are outside its limits, or PUT's
// format does not fit the value's type. *width is the width PUT's result takes (0 for a
// character format without one: the value's length).
bool check_written_format(const std::string& spec, bool informat, bool character_value, int* width,
                          std::string* why);

// The generic functions, grouped by file.
void fn_missing(const GenArg*, int, GenResult&);
void fn_length(const GenArg*, int, GenResult&);
void fn_substr(const GenArg*, int, GenResult&);
void fn_upcase(const GenArg*, int, GenResult&);
void fn_lowcase(const GenArg*, int, GenResult&);
void fn_trim(const GenArg*, int, GenResult&);
void fn_strip(const GenArg*, int, GenResult&);
void fn_left(const GenArg*, int, GenResult&);
void fn_index(const GenArg*, int, GenResult&);
void fn_compress(const GenArg*, int, GenResult&);
void fn_cat(const GenArg*, int, GenResult&);
void fn_cats(const GenArg*, int, GenResult&);
void fn_catx(const GenArg*, int, GenResult&);
void fn_put(const GenArg*, int, GenResult&);
void fn_input(const GenArg*, int, GenResult&);
void fn_mdy(const GenArg*, int, GenResult&);
void fn_dhms(const GenArg*, int, GenResult&);
void fn_today(const GenArg*, int, GenResult&);
double fn_day(double);
double fn_month(double);
double fn_year(double);
double fn_weekday(double);
double fn_datepart(double);
double fn_timepart(double);

}  // namespace qor::cmp

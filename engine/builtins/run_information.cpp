// ANALYSIS_INFO and MLEVEL: the name and type of the analysis being run, and a variable's
// measurement level, written into the method's character arguments.
#include <cstring>

#include "engine/builtins/builtin_support.h"
#include "engine/model/registries/code_registries.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

int rskant(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context*,
           cmp_instance*, void*) {
    RSKCON* con = builtin_con(fn);
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    const RSKANLPROC* work = run != nullptr ? run->work_area : nullptr;
    const RSKANALYSIS* analysis = work != nullptr ? work->analysis : nullptr;
    if (analysis == nullptr || nargs < 2) {
        xpmlog(598, 3928, "ANALYSIS_INFO");
        return 1;
    }
    builtin_set_text(args[1], analysis->name.name.text, analysis->name.name.length);
    const char* type = nullptr;
    const int length = rskcsat(con, static_cast<int>(analysis->kind), &type);   // the name's length
    builtin_set_text(args[2], type != nullptr ? type : "", type != nullptr && length > 0 ? length : 0);
    return 0;
}

int rskmlvl(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance*, void*) {
    RSKCON* con = builtin_con(fn);
    // The result goes into args[0]'s text record, so without one nothing can be written and 1 is
    // returned.
    if (args[0].text == nullptr) return 1;
    const RSKVARIABLE* v = nargs >= 1 ? builtin_argument_variable(con, exec, args[1]) : nullptr;
    const char* level = "";
    // measurement_level 1 gives "Ratio", 2 gives "Interval", any other value "Undefined"; with no
    // variable the level stays empty and the result is all blanks.
    if (v != nullptr) level = v->measurement_level == 1 ? "Ratio" : v->measurement_level == 2 ? "Interval" : "Undefined";
    qor_namerec* r = args[0].text;
    // The level is cut to the record's capacity and the rest is padded with blanks, so length
    // always ends equal to capacity: "Ratio" in capacity 8 gives "Ratio" plus 3 blanks, and
    // "Interval" in capacity 4 gives "Inte".
    const int n = static_cast<int>(std::strlen(level)) < r->capacity ? static_cast<int>(std::strlen(level)) : r->capacity;
    std::memcpy(r->text, level, static_cast<size_t>(n));
    std::memset(r->text + n, ' ', static_cast<size_t>(r->capacity - n));
    r->length = r->capacity;
    return 0;
}

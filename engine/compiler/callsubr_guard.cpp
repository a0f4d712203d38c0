// The guard CALLSUBR asks before it runs a method that the program names when it runs: the
// position being priced must be of a type that declares every instrument variable the method
// uses, as the compile demands of a method named in the source (598/1211). A method shared by
// types of different variables is bound to each variable one of them declares; a type that
// lacks one is refused here, at the call its positions make, rather than read a value that is
// not its own.
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/compiler/callsubr_guard.h"
#include "engine/compiler/method_objects.h"
#include "engine/compiler/run_generation.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/method_records.h"
#include "engine/tables/use_entries.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

// The type of the position the calling thread prices (null while it prices none).
thread_local RSKINSTTYPE* pricing_type;

// What a thread decided for a (type, method) pair in a run: the types' variables and the
// methods' uses do not change while a run prices, so each pair is looked at once per thread.
struct Verdict {
    uint64_t run;
    const RSKINSTTYPE* type;
    int16_t length;
    char name[32];
    const RSKVARIABLE* lacking;   // null: the type declares every one
};
constexpr int kVerdicts = 8;
thread_local Verdict verdicts[kVerdicts];
thread_local int verdicts_next;

// Refusals said in a run: one message per type, method and run, whichever thread meets it.
struct Said {
    uint64_t run;
    const RSKINSTTYPE* type;
    const RSKGENTRANS* method;
};
std::mutex said_lock;
std::vector<Said> said;

// The first instrument variable that the method, or a method it runs by a name written in its
// source, uses and the type does not declare; null when there is none. Methods it names only when
// it runs are asked about at their own call.
const RSKVARIABLE* lacking_variable(RSKCON* con, RSKINSTTYPE* type, const RSKGENTRANS* method,
                                    std::vector<const RSKGENTRANS*>& seen) {
    for (const RSKGENTRANS* m : seen)
        if (m == method) return nullptr;
    seen.push_back(method);
    for (auto* use = static_cast<const RSKUSEENTRY*>(method->uses); use != nullptr; use = use->next) {
        const RSKVARIABLE* v = use->variable;
        if (v != nullptr && v->kind == RSKVKIND_INSTRUMENT && rskvc(con, type, &v->name.name) == nullptr) return v;
    }
    for (int at = 0; method->calls != nullptr && at < method->calls_size;
         at += static_cast<int>(std::strlen(method->calls + at)) + 1) {
        const char* name = method->calls + at;
        RSKNAMEREC key{0, static_cast<uint16_t>(std::strlen(name)), const_cast<char*>(name)};
        const RSKGENTRANS* callee = rsktrn(con, &key);
        if (callee == nullptr) continue;
        if (const RSKVARIABLE* v = lacking_variable(con, type, callee, seen); v != nullptr) return v;
    }
    return nullptr;
}

bool first_time(uint64_t run, const RSKINSTTYPE* type, const RSKGENTRANS* method) {
    std::lock_guard<std::mutex> hold(said_lock);
    if (!said.empty() && said.back().run != run) said.clear();   // an earlier run's
    for (const Said& s : said)
        if (s.run == run && s.type == type && s.method == method) return false;
    said.push_back(Said{run, type, method});
    return true;
}

}  // namespace

RSKINSTTYPE* rsk_callsubr_pricing(RSKINSTTYPE* type) {
    RSKINSTTYPE* before = pricing_type;
    pricing_type = type;
    return before;
}

int rsk_callsubr_guard(void* context, const char* name, int length, const cmp_exec_context*) {
    RSKINSTTYPE* type = pricing_type;
    auto* handle = static_cast<RSKCMPCON*>(context);
    if (type == nullptr || handle == nullptr || handle->con == nullptr || name == nullptr || length <= 0 || length > 32)
        return 0;
    RSKCON* con = handle->con;
    const uint64_t run = rskbif_generation();
    if (run != 0)
        for (const Verdict& v : verdicts)
            if (v.run == run && v.type == type && v.length == length && std::memcmp(v.name, name, static_cast<size_t>(length)) == 0)
                return v.lacking != nullptr ? 1 : 0;
    RSKNAMEREC key{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
    const RSKGENTRANS* method = rsktrn(con, &key);
    std::vector<const RSKGENTRANS*> seen;
    const RSKVARIABLE* lacking = method != nullptr ? lacking_variable(con, type, method, seen) : nullptr;
    if (run != 0) {
        Verdict& v = verdicts[verdicts_next];
        verdicts_next = (verdicts_next + 1) % kVerdicts;
        v = Verdict{run, type, static_cast<int16_t>(length), {}, lacking};
        std::memcpy(v.name, name, static_cast<size_t>(length));
    }
    if (lacking == nullptr) return 0;
    if (first_time(run, type, method)) {
        const RSKNAMEREC& vname = lacking->name.name;
        const RSKNAMEREC& mname = type->price.name.name;
        const RSKNAMEREC& tname = type->name.name;
        xpmlog(598, 1211, static_cast<int>(vname.length), vname.text, static_cast<int>(mname.length), mname.text,
               static_cast<int>(tname.length), tname.text);
    }
    return 1;
}

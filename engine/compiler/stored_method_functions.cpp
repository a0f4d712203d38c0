// The engine's functions in a compile session that another module opened, such as the compile
// that makes a method's stored form: the host's DYNAMIC_ARRAY and CALLSUBR and the special
// functions, whose checks read a compile handle of their own made here for the session.
#include "common/numeric/general_pool.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/method_objects.h"
#include "engine/compiler/external_functions.h"
#include "engine/compiler/special_functions.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/cashflow_evaluation_records.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

constexpr const char* kLabel = "compile handle of a stored method";

}  // namespace

int rskspfi(RSKCON* con, cmp_session* session, RSKCMPCON** context) {
    if (context != nullptr) *context = nullptr;
    if (con == nullptr || session == nullptr || context == nullptr) return 1;
    // The checks mark what a method uses in the handle (its function-use word, its current
    // method): a handle of the session's own keeps those marks away from the environment's.
    qor_pool* pool = zgenpool();
    auto* handle = pool != nullptr
                       ? static_cast<RSKCMPCON*>(xmalloc_labelled(pool, sizeof(RSKCMPCON), QOR_ALLOC_ZERO, kLabel))
                       : nullptr;
    if (handle == nullptr) {
        xpmlog(598, 2797, static_cast<long>(sizeof(RSKCMPCON)), kLabel);
        return 1;
    }
    handle->con = con;
    handle->compilation.program = session;
    if (cmpdyna(session) != 0) {
        xpslog("%1zUnable to install DYNAMIC_ARRAY function.");
        rskspff(con, handle);
        return 1;
    }
    if (cmpfrna(session) != 0) {
        xpslog("%1zUnable to install CALLSUBR function.");
        rskspff(con, handle);
        return 1;
    }
    if (install_special_functions_into(session, handle) != 0 || install_external_functions(con, session) != 0) {
        rskspff(con, handle);
        return 1;
    }
    *context = handle;
    return 0;
}

void rskspff(RSKCON*, RSKCMPCON* context) {
    qor_pool* pool = zgenpool();
    if (context != nullptr && pool != nullptr) pool->release(pool, context, sizeof(RSKCMPCON), QOR_FREE_SIZED);
}

int rskspfd(void* user, cmp_session* session, const char* name, int length) {
    const auto* handle = static_cast<const RSKCMPCON*>(user);
    if (handle == nullptr || handle->con == nullptr || session == nullptr || name == nullptr || length <= 0)
        return 0;
    // A cash-flow leg's point-joined name would be refused as an undeclared local: the stored
    // form declares it as a run does, without listing the leg (no run reads this session).
    if (rsk_upcalls.rskcf_declare_leg(handle->con, session, name, length, false) != 0) return 0;
    if (length > kRskObjectNameCapacity) return 0;
    RSKNAMEREC key{0, static_cast<uint16_t>(length), const_cast<char*>(name)};
    const RSKVARIABLE* v = rskvar(handle->con, &key);
    // Other environment names stay locals here: the stored form is the statements' check, and
    // the environment's compiles bind every name again. A character variable is declared a text,
    // so that the check does not warn of conversions a run never makes.
    if (v == nullptr) {
        // "x.VOL" (the volatility linked to x) can be no local of the method: a number, as the
        // environment's compiles bind it.
        if (rsk_volatility_cast(handle->con, name, length) != nullptr &&
            cmpsymd(session, name, length, 'v', 'n') == nullptr)
            xpmlog(598, 3405, length, name);
        return 0;
    }
    cmp_symbol* symbol = rsk_is_matrix_variable(v) ? rsk_declare_matrix(session, v, name, length)
                         : v->value_class == 2     ? cmpsymd(session, name, length, 'v', 'c')
                                                   : nullptr;
    if (symbol == nullptr && (rsk_is_matrix_variable(v) || v->value_class == 2)) xpmlog(598, 3405, length, name);
    return 0;
}

// The compiler's declaration hook (rskcmpd): a name that method source uses without declaring
// it is looked up among the environment's variables and declared in the program: numbers bound
// to the variable's value when it has one, texts, and arrays and parameter matrices as matrices;
// "x.VOL" as the volatility variable linked to x.
#include <cctype>
#include <cstring>

#include "common/methods/post_variable_names.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/method_objects.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/cashflow_evaluation_records.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

bool is_cashflow_name(const char* name, int length) {
    static const char kPrefix[] = "_CASHFLOW_";
    int n = static_cast<int>(sizeof kPrefix - 1);
    if (length < n) return false;
    for (int i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != kPrefix[i]) return false;
    return true;
}

// Marks the method being compiled as one that declared a name of the environment.
void note_declaration(RSKCMPEXT* extension) {
    if (extension->methods_last != nullptr && !extension->methods_last->defined)
        extension->methods_last->declared_names = 1;
}

cmp_symbol* declare_variable(cmp_session* session, const RSKVARIABLE* v, const char* name, int length) {
    if (rsk_is_matrix_variable(v)) return rsk_declare_matrix(session, v, name, length);
    if (v->value_class == 2) return cmpsymd(session, name, length, 'v', 'c');
    cmp_symbol* symbol = cmpsymd(session, name, length, 'v', 'n');
    if (symbol != nullptr && v->value != nullptr && v->value_class == 1 &&
        cmppdvb(session, symbol, static_cast<double*>(v->value)) != 0)
        return nullptr;
    return symbol;
}

}  // namespace

bool rsk_is_matrix_variable(const RSKVARIABLE* v) {
    return v->data_type == RSKDTYPE_ARRAY || v->kind == RSKVKIND_PARMAT;
}

cmp_symbol* rsk_declare_matrix(cmp_session* session, const RSKVARIABLE* v, const char* name, int length) {
    int rows = v->element_count > 0 ? static_cast<int>(v->element_count) : 1;   // 12.9 is 12
    return cmpmtrx(session, name, length, rows, 0, nullptr, 0);
}

int rskcmpd(void* user, cmp_session* session, const char* name, int length) {
    auto* extension = static_cast<RSKCMPEXT*>(user);
    RSKCMPCON* h = extension != nullptr ? extension->handle : nullptr;
    if (h == nullptr || session == nullptr || name == nullptr || length <= 0) return 0;
    // The analyses fill the post-variables for the post-valuation methods. Every compile declares
    // them, the run's own included: the compiler refuses a point-joined name it does not know.
    if (length <= kRskObjectNameCapacity && is_post_variable_name(name, length)) {
        if (cmpsymd(session, name, length, 'v', 'n') == nullptr) xpmlog(598, 3405, length, name);
        return 0;
    }
    // "_cashflow_.<leg>.<part>" names a cash-flow leg, declared on each instance's own storage
    // (its leg's name alone may take 32 characters); any other "_cashflow_" name is the method's.
    // A run's compile binds the environment's variables itself and asks for no declarations, but
    // it is the compile whose legs reach the cash-flow rows: legs are declared in every compile.
    if (h->con != nullptr && is_cashflow_name(name, length)) {
        rsk_upcalls.rskcf_declare_leg(h->con, session, name, length, true);
        return 0;
    }
    // Only a compile that asked for the hook declares; otherwise the name becomes a local.
    if (!h->declare_hook || h->con == nullptr) return 0;
    if (length > kRskObjectNameCapacity) return 0;
    RSKNAMEREC key{0, static_cast<uint16_t>(length), const_cast<char*>(name)};
    const RSKVARIABLE* v = rskvar(h->con, &key);
    // "x.VOL" reads the volatility variable linked to the risk factor x.
    if (v == nullptr) v = rsk_volatility_cast(h->con, name, length);
    if (v == nullptr) return 0;
    note_declaration(extension);
    if (declare_variable(session, v, name, length) == nullptr) xpmlog(598, 3405, length, name);
    return 0;
}

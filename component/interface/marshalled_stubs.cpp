// The marshalled stubs: a parameter block becomes an ordinary call of the slot's in-process
// stub, with one count held on the component reference for the call's duration, and the code
// goes back into the block. AddRef and Release work on the reference's count. The block is
// trusted to match its method here: callers from outside the process are checked against the
// method table before a block is built (runtime/om/server/).
#include "component/interface/risk_class.h"

namespace {

const char* string_value(intptr_t value) { return reinterpret_cast<const char*>(value); }
// An integer travels sign-extended in its pointer-size slot and is read back as int32.
int32_t int32_value(intptr_t value) { return static_cast<int32_t>(value); }

// The descriptor that the block's interface index and method number name, or null when they
// name none.
const qor_om_method_descriptor* block_method(const qor_om_param_block* block) {
    const qor_om_class_description* description = block->compref->class_object->description;
    if (!description) return nullptr;
    if (block->interface_index < 0 || block->interface_index >= description->interface_count) return nullptr;
    const qor_om_interface_description& iface = description->interfaces[block->interface_index];
    if (block->method_number < 0 || block->method_number >= iface.method_count) return nullptr;
    return &iface.methods[block->method_number];
}

template <typename Call>
int32_t marshalled_call(qor_om_param_block* block, qor_om_context* ctx, Call call) {
    qor_om_compref* ref = block->compref;
    ref->count.fetch_add(1);
    ctx->method = block_method(block);
    int32_t code = call(ref);
    rsk_drop_reference(ctx, ref);
    block->code = code;
    return code;
}

}  // namespace

int32_t rskV1m0CompPEStubAddRef(qor_om_param_block* block, qor_om_context*) {
    int32_t now = block->compref->count.fetch_add(1) + 1;
    if (block->params && block->params[0].value) *reinterpret_cast<int32_t*>(block->params[0].value) = now;
    block->code = 0;
    return 0;
}

// Release never frees the reference of an instance that still lives: a count that would reach
// 0 then is a release the caller did not own, and is refused with 8.
int32_t rskV1m0CompPEStubRelease(qor_om_param_block* block, qor_om_context* ctx) {
    qor_om_compref* ref = block->compref;
    int32_t now = ref->count.fetch_sub(1) - 1;
    int32_t code = 0;
    if (now == 0 && ref->component.load() != nullptr) {
        now = ref->count.fetch_add(1) + 1;
        code = 8;
    } else if (now == 0) {
        ctx->refs->free_reference(ctx, ref);
    }
    if (block->params && block->params[0].value) *reinterpret_cast<int32_t*>(block->params[0].value) = now;
    block->code = code;
    return code;
}

int32_t rskV1m0CompPEStubGetMethodsInterface(qor_om_param_block* block, qor_om_context* ctx) {
    return marshalled_call(block, ctx, [&](qor_om_compref* ref) {
        auto stub = reinterpret_cast<rsk_stub_form_GetMethodsInterface>(ref->class_object->local_stubs[1]);
        return stub(ref, ctx, reinterpret_cast<qor_om_interface**>(block->params[0].value));
    });
}

#define RSK_PE_VALUE(kind, index) kind##_value(block->params[index].value)
#define RSK_PE_VALUES(arity, ...) RSK_PE_VALUES_##arity(__VA_ARGS__)
#define RSK_PE_VALUES_0()
#define RSK_PE_VALUES_1(k1, n1) , RSK_PE_VALUE(k1, 0)
#define RSK_PE_VALUES_2(k1, n1, k2, n2) , RSK_PE_VALUE(k1, 0), RSK_PE_VALUE(k2, 1)
#define RSK_PE_VALUES_3(k1, n1, k2, n2, k3, n3) \
    , RSK_PE_VALUE(k1, 0), RSK_PE_VALUE(k2, 1), RSK_PE_VALUE(k3, 2)
#define RSK_PE_VALUES_4(k1, n1, k2, n2, k3, n3, k4, n4) \
    , RSK_PE_VALUE(k1, 0), RSK_PE_VALUE(k2, 1), RSK_PE_VALUE(k3, 2), RSK_PE_VALUE(k4, 3)

#define RSK_PE_STUB(slot, method, routine, impl, arity, ...)                                     \
    int32_t rskV1m0CompPEStub##method(qor_om_param_block* block, qor_om_context* ctx) {          \
        return marshalled_call(block, ctx, [&](qor_om_compref* ref) {                           \
            auto stub = reinterpret_cast<rsk_stub_form_##method>(ref->class_object->local_stubs[slot]); \
            return stub(ref, ctx RSK_PE_VALUES(arity __VA_OPT__(, ) __VA_ARGS__),               \
                        reinterpret_cast<char**>(block->params[arity].value));                  \
        });                                                                                     \
    }
#define RSK_PE_STUB_SELECT(slot, method, routine, impl, ...) RSK_PE_STUB_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_PE_STUB_service RSK_PE_STUB
#define RSK_PE_STUB_none RSK_PE_STUB
#define RSK_PE_STUB_own(...)
RISK_METHODS(RSK_PE_STUB_SELECT)

// Entry 0 AddRef, 1 Release, 2 (slot 0) empty, then slot s at s + 2.
#define RSK_PE_ENTRY(slot, method, routine, impl, ...) RSK_PE_ENTRY_##impl(method)
#define RSK_PE_ENTRY_service(method) &rskV1m0CompPEStub##method,
#define RSK_PE_ENTRY_none RSK_PE_ENTRY_service
#define RSK_PE_ENTRY_own(method)
void rsk_fill_pe_stubs(qor_om_pe_stub* table) {
    static const qor_om_pe_stub stubs[RSK_PE_STUB_ENTRIES] = {
        &rskV1m0CompPEStubAddRef, &rskV1m0CompPEStubRelease, nullptr,
        &rskV1m0CompPEStubGetMethodsInterface, RISK_METHODS(RSK_PE_ENTRY)};
    for (int e = 0; e < RSK_PE_STUB_ENTRIES; ++e) table[e] = stubs[e];
}

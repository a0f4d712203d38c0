// The spy services and the fixture of the interface-layer tests (risk_fixture.h).
#include "risk_fixture.h"

#include <chrono>
#include <thread>

namespace risk_test {

// Every spy, the fixture and the tests share this one state object. SetUp resets the fields that
// each test reads.
SpyState& spy() {
    static SpyState state;
    return state;
}

// Arguments go in unescaped, in the order given. For example, slot 7 with {"s:a"} gives ...<S
// slot="7">[s:a]</S></L>, so tests must compare the exact bytes.
std::string spy_document(int slot, const std::vector<std::string>& args) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><L><N name=\"status\">0</N><S slot=\"" +
                       std::to_string(slot) + "\">";
    for (const std::string& a : args) text += "[" + a + "]";
    return text + "</S></L>";
}

namespace {

// A null string is recorded as "s:null", so it stays distinct from an empty string ("s:").
std::string arg_text(const char* text) { return text ? std::string("s:") + text : "s:null"; }
std::string arg_text(int32_t number) { return "i:" + std::to_string(number); }

// fetch_add returns the previous count, so now includes this call. On failure,
// compare_exchange_weak reloads most, and the loop ends once most is at least now. For example, if
// most is 2 and now is 3, it stores 3. The sleep keeps calls overlapping, so concurrent tests can
// observe a peak above 1.
const char* record(int slot, std::vector<std::string> args, int32_t* length) {
    SpyState& s = spy();
    int now = s.in_flight.fetch_add(1) + 1;
    int most = s.most_in_flight.load();
    while (now > most && !s.most_in_flight.compare_exchange_weak(most, now)) {
    }
    if (s.sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.sleep_ms));
    s.in_flight.fetch_sub(1);
    s.slot = slot;
    s.args = std::move(args);
    ++s.calls;
    // The length is zeroed before the null answer, so a refused call reports length 0.
    if (length) *length = 0;
    if (s.answer_null) return nullptr;
    s.document = spy_document(slot, s.args);
    // The document is followed by bytes that are not its own, as a service's output buffer is.
    std::string buffer = s.document + "GARBAGE";
    static thread_local std::string output;
    output = buffer;
    if (length) *length = static_cast<int32_t>(s.document.size());
    return output.data();
}

// The argument list has kind/name pairs. The kind is dropped, and each name's declared type picks
// the arg_text overload.
#define SPY_ARGS(arity, ...) SPY_ARGS_##arity(__VA_ARGS__)
#define SPY_ARGS_0()
#define SPY_ARGS_1(k1, n1) arg_text(n1)
#define SPY_ARGS_2(k1, n1, k2, n2) arg_text(n1), arg_text(n2)
#define SPY_ARGS_3(k1, n1, k2, n2, k3, n3) arg_text(n1), arg_text(n2), arg_text(n3)
#define SPY_ARGS_4(k1, n1, k2, n2, k3, n3, k4, n4) arg_text(n1), arg_text(n2), arg_text(n3), arg_text(n4)

#define SPY_ROUTINE(slot, method, routine, impl, arity, ...)                                       \
    const char* spy_##method(void* RSK_COMMA_TYPED(arity __VA_OPT__(, ) __VA_ARGS__), int32_t* length) { \
        return record(slot, {SPY_ARGS(arity __VA_OPT__(, ) __VA_ARGS__)}, length);                  \
    }
// Only rows whose implementation column is service get a spy. The none and own rows expand to
// nothing.
#define SPY_ROUTINE_SELECT(slot, method, routine, impl, ...) SPY_ROUTINE_##impl(slot, method, routine, impl, __VA_ARGS__)
#define SPY_ROUTINE_service SPY_ROUTINE
#define SPY_ROUTINE_none(...)
#define SPY_ROUTINE_own(...)
RISK_METHODS(SPY_ROUTINE_SELECT)

int spy_context_word = 0;

// The spy routines never read the context, so any non-null address will do. A refused init leaves
// contexts_live untouched.
void* spy_init() {
    if (spy().refuse_init) return nullptr;
    ++spy().contexts_live;
    return &spy_context_word;
}

// Each successful init must be matched by a term, because expect_nothing_left requires
// contexts_live to be 0.
void spy_term(void*) { --spy().contexts_live; }

#define SPY_MEMBER(slot, method, routine, impl, ...) SPY_MEMBER_##impl(method)
#define SPY_MEMBER_service(method) set.method = spy_##method;
#define SPY_MEMBER_none(method)
#define SPY_MEMBER_own(method)

RiskServices make_spy_services() {
    // The set is value-initialized, so the members of none and own rows stay null.
    RiskServices set{};
    set.init = spy_init;
    set.term = spy_term;
    RISK_METHODS(SPY_MEMBER)
    return set;
}

}  // namespace

const RiskServices* spy_services() {
    // The set is built once and keeps a stable address for rsk_set_services.
    static const RiskServices set = make_spy_services();
    return &set;
}

void RiskFixture::SetUp() {
    SpyState& s = spy();
    s.slot = -1;
    s.args.clear();
    s.calls = 0;
    s.answer_null = false;
    s.refuse_init = false;
    s.sleep_ms = 0;
    s.most_in_flight = 0;
    rsk_set_services(spy_services());
    qor_om_host_init(&host, "TESTSESSION");
    // The trace sink is turned off for every test.
    host.sink.on = false;
    host.sink.level = 0;
    qor_om_context_init(&ctx, &host);
}

void RiskFixture::make_instance() {
    // A failed ASSERT returns only from make_instance. registered is set right after the class
    // succeeds, so TearDown terms the host exactly when a class was registered.
    ASSERT_EQ(qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID), 0);
    registered = true;
    ASSERT_EQ(ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &ref), 0);
    ASSERT_EQ(ctx.call->query_interface(ref, &ctx, RSK_V1M0_IID, &iface), 0);
}

void RiskFixture::end_instance() {
    // The interface is ended before the reference it came from. Its second operation is called
    // through the forwarder-count signature with a null out-argument.
    if (iface) {
        reinterpret_cast<rsk_forwarder_form_count>(iface->ops[1])(iface, &ctx, nullptr);
        iface = nullptr;
    }
    if (ref) {
        EXPECT_EQ(ref->class_object->ops->remove(ref->class_object, &ctx, ref), 0);
        ref = nullptr;
    }
}

void RiskFixture::expect_nothing_left() {
    EXPECT_EQ(host.live_instances.load(), 0);
    EXPECT_EQ(host.live_references.load(), 0);
    EXPECT_EQ(host.live_interfaces.load(), 0);
    EXPECT_EQ(host.class_data_allocator.live_blocks.load(), 0);
    EXPECT_EQ(host.class_object_allocator.live_blocks.load(), 0);
    EXPECT_EQ(host.holder_allocator.live_blocks.load(), 0);
    EXPECT_EQ(host.reference_allocator.live_blocks.load(), 0);
    EXPECT_EQ(host.string_allocator.live_blocks.load(), 0);
    EXPECT_EQ(spy().contexts_live, 0);
}

void RiskFixture::TearDown() {
    // The instance ends first, then the host, so the live counters can be 0 when checked.
    // Afterward, the services and the process-wide refusal flag and lock wait are reset for the
    // next test.
    end_instance();
    if (registered) qor_om_host_term(&host);
    expect_nothing_left();
    rsk_set_services(nullptr);
    *qor_om_task_refusal_flag() = 0;
    qor_om_set_lock_wait_ms(-1);
}

}  // namespace risk_test

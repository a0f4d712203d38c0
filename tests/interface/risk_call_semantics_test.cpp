// What a call does besides reaching its service: refusals leave the reply untouched while
// failures clear it, the method entry and descriptors the context keeps, a deleted instance,
// the task's refusal flag, two threads on one component, the trace levels and texts, the
// monitor's start record and intervals, failing allocations, a reference the object model
// cannot make, a constructor whose services cannot start, GetMethodsInterface, and SetParent's
// counts. The fixture checks after every case that every allocation, reference and instance was
// given back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "risk_fixture.h"

namespace risk_test {
namespace {

class RiskCalls : public RiskFixture {
protected:
    // Fills every argument with a text by default and replaces each int32 parameter of the slot
    // with {-1, nullptr}, then calls on the fixture's context unless another one is given.
    int32_t call(int slot, char** reply, qor_om_route route = qor_om_route::stub, qor_om_context* c = nullptr) {
        qor_om_value values[4] = {{-1, "desk"}, {-1, "two"}, {-1, "three"}, {-1, "four"}};
        for (int p = 0; p < risk_methods[slot].arity; ++p)
            if (risk_methods[slot].params[p].kind == risk_param_kind::int32) values[p] = {-1, nullptr};
        return qor_om_call_risk(route, ref, iface, c ? c : &ctx, slot, values, reply);
    }
    // The length passed to the free comes from the reply itself.
    void free_reply(char* reply) { qor_om_free_result(&host, reply, qor_om_result_length(reply)); }
    const qor_om_class_description* description() { return ref->class_object->description; }
};

TEST_F(RiskCalls, RefusalLeavesTheReplyAndFailuresClearIt) {
    make_instance();
    // reply is pointed at sentinel before each call, so the check can tell a reply left untouched
    // from one cleared to null.
    char sentinel = 0;
    struct Case {
        const char* what;
        int slot;
        bool refuse, no_document;
        int32_t code;
        bool cleared;
    } cases[] = {
        {"refused by the task's flag", 7, true, false, 8, false},
        {"no document", 7, false, true, 1, true},
        {"not implemented", 16, false, false, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (qor_om_route route : {qor_om_route::stub, qor_om_route::forwarder, qor_om_route::marshalled}) {
            *qor_om_task_refusal_flag() = c.refuse ? 1 : 0;
            spy().answer_null = c.no_document;
            // 4242 shows whether the call stored a lock result in the context.
            ctx.last_code = 4242;
            char* reply = &sentinel;
            EXPECT_EQ(call(c.slot, &reply, route), c.code);
            EXPECT_EQ(reply, c.cleared ? nullptr : &sentinel);
            // The flag refuses before the lock is asked, so no lock result is kept.
            if (c.refuse) {
                EXPECT_EQ(ctx.last_code, 4242);
            }
            // Whatever the outcome, the instance lock is never left held.
            EXPECT_EQ(qor_om_lock_depth(&ref->lock), 0);
        }
    }
}

TEST_F(RiskCalls, MethodEntriesThatTheContextKeeps) {
    make_instance();
    // A descriptor that is not in the class description, so each check can tell whether the call
    // restored it or left one of its own.
    const qor_om_method_descriptor outer{99, 1, "outer"};
    char* reply = nullptr;

    // The stub leaves its own entry (s + 3 of the class description) after success.
    ctx.method = &outer;
    ASSERT_EQ(call(7, &reply), 0);
    free_reply(reply);
    EXPECT_EQ(ctx.method, &description()->stub_methods[7 + 3]);

    // A forwarder gives the caller's descriptor back on success and keeps s + 2 on failure.
    ctx.method = &outer;
    ASSERT_EQ(call(7, &reply, qor_om_route::forwarder), 0);
    free_reply(reply);
    EXPECT_EQ(ctx.method, &outer);
    spy().answer_null = true;
    EXPECT_EQ(call(7, &reply, qor_om_route::forwarder), 1);
    EXPECT_EQ(ctx.method, &description()->interfaces[0].methods[7 + 2]);
    spy().answer_null = false;

    // Only -1 puts the kept entry back: GetMethodsInterface answers Methods' method 6 code.
    qor_om_interface* methods = nullptr;
    // local_stubs[1] is called directly in GetMethodsInterface's form.
    auto get_methods = reinterpret_cast<rsk_stub_form_GetMethodsInterface>(ref->class_object->local_stubs[1]);
    // methods_method6_code sets what the host answers for Methods' method 6, and so what
    // GetMethodsInterface returns.
    host.methods_method6_code = -1;
    ctx.method = &outer;
    EXPECT_EQ(get_methods(ref, &ctx, &methods), -1);
    EXPECT_EQ(ctx.method, &outer);
    host.methods_method6_code = 1;
    // With 1 the stub leaves its own entry, slot 1 + 3, and hands out no interface.
    EXPECT_EQ(get_methods(ref, &ctx, &methods), 1);
    EXPECT_EQ(ctx.method, &description()->stub_methods[1 + 3]);
    EXPECT_EQ(methods, nullptr);
}

TEST_F(RiskCalls, GetMethodsInterfaceHandsOutMethodsOrGivesEverythingBack) {
    make_instance();
    auto get_methods = reinterpret_cast<rsk_stub_form_GetMethodsInterface>(ref->class_object->local_stubs[1]);
    int32_t own_count = ref->count.load();
    host.methods_method6_code = 5;
    qor_om_interface* methods = nullptr;
    // A failure code of 5 is passed back with no interface made and no count taken on the
    // reference.
    EXPECT_EQ(get_methods(ref, &ctx, &methods), 5);
    EXPECT_EQ(methods, nullptr);
    EXPECT_EQ(ref->count.load(), own_count);
    EXPECT_EQ(host.live_interfaces.load(), 1);   // only the fixture's Risk interface

    host.methods_method6_code = 0;
    ASSERT_EQ(get_methods(ref, &ctx, &methods), 0);
    ASSERT_NE(methods, nullptr);
    // The host's kept context is the instance's services when a component is attached, and null
    // otherwise.
    EXPECT_EQ(host.methods_kept_context, ref->component.load() ? static_cast<RiskComponent*>(ref->component.load())->instance->services : nullptr);
    EXPECT_EQ(ref->count.load(), own_count);
    // The caller releases the interface; the outside instance is the caller's to end with it.
    qor_om_compref* outside = methods->compref;
    // ops[1] in the count form releases the interface; the outside instance is then removed so the
    // fixture finds nothing left.
    reinterpret_cast<rsk_forwarder_form_count>(methods->ops[1])(methods, &ctx, nullptr);
    outside->class_object->ops->remove(outside->class_object, &ctx, outside);
}

TEST_F(RiskCalls, ADeletedInstanceAnswersEightAndLeavesTheLockFree) {
    make_instance();
    qor_om_compref* kept = ref;
    // The extra count keeps the reference alive after its instance is removed.
    kept->count.fetch_add(1);   // a reference that survives its instance
    reinterpret_cast<rsk_forwarder_form_count>(iface->ops[1])(iface, &ctx, nullptr);
    iface = nullptr;
    ASSERT_EQ(kept->class_object->ops->remove(kept->class_object, &ctx, kept), 0);
    ref = nullptr;
    char sentinel = 0;
    char* reply = &sentinel;
    qor_om_value value{0, "desk"};
    // A call on the deleted instance answers 8, leaves the reply untouched and does not leave the
    // lock held.
    EXPECT_EQ(qor_om_call_risk(qor_om_route::stub, kept, nullptr, &ctx, 2, &value, &reply), 8);
    EXPECT_EQ(reply, &sentinel);
    EXPECT_EQ(qor_om_lock_depth(&kept->lock), 0);
    // Deleting again is refused too and gives back the caller's count.
    EXPECT_EQ(rskV1m0ClassDelete(kept->class_object, &ctx, kept), 8);
    EXPECT_EQ(host.live_references.load(), 1);   // the class's metadata component only
}

TEST_F(RiskCalls, TwoThreadsOnOneComponentAreSerialisedAndAZeroWaitRefuses) {
    make_instance();
    // Each call sleeps 2 ms in the service, widening the window in which two calls could overlap;
    // most_in_flight of 1 shows they never did.
    spy().sleep_ms = 2;
    auto worker = [this] {
        // Each thread uses a context of its own.
        qor_om_context own;
        qor_om_context_init(&own, &host);
        for (int i = 0; i < 20; ++i) {
            char* reply = nullptr;
            EXPECT_EQ(call(7, &reply, qor_om_route::stub, &own), 0);
            free_reply(reply);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(spy().most_in_flight.load(), 1);

    spy().sleep_ms = 200;
    std::thread slow([this] {
        qor_om_context own;
        qor_om_context_init(&own, &host);
        char* reply = nullptr;
        EXPECT_EQ(call(7, &reply, qor_om_route::stub, &own), 0);
        free_reply(reply);
    });
    // The 50 ms wait lets the slow thread take the lock and hold it for its 200 ms call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    qor_om_set_lock_wait_ms(0);
    char sentinel = 0;
    char* reply = &sentinel;
    // With no wait allowed the call is refused with 8, the lock result BUSY is kept in the context
    // and the reply is untouched.
    EXPECT_EQ(call(7, &reply), 8);
    EXPECT_EQ(ctx.last_code, QOR_LOCK_BUSY);
    EXPECT_EQ(reply, &sentinel);
    slow.join();
}

void collect(const char* line, void* closure) { static_cast<std::vector<std::string>*>(closure)->push_back(line); }

TEST_F(RiskCalls, TraceLevelsAndTheTextsWritten) {
    make_instance();
    std::vector<std::string> lines;
    qor_om_set_trace_writer(collect, &lines);
    auto set_parent = reinterpret_cast<rsk_stub_form_SetParent>(ref->class_object->local_stubs[0]);
    struct Case {
        bool on;
        int level;
        size_t slot0_lines, slot2_lines;
    } cases[] = {{false, 3, 0, 0}, {true, 0, 0, 0}, {true, 1, 0, 2}, {true, 2, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        host.sink.on = c.on;
        host.sink.level = c.level;
        lines.clear();
        EXPECT_EQ(set_parent(ref, &ctx, nullptr), 0);
        EXPECT_EQ(lines.size(), c.slot0_lines);
        lines.clear();
        char* reply = nullptr;
        qor_om_value value{0, "DESK"};
        ASSERT_EQ(qor_om_call_risk(qor_om_route::stub, ref, nullptr, &ctx, 2, &value, &reply), 0);
        ASSERT_EQ(lines.size(), c.slot2_lines);
        if (c.slot2_lines == 2) {
            char address[32];
            // The expected text prints ref with the same %p format the trace uses.
            std::snprintf(address, sizeof address, "%p", static_cast<void*>(ref));
            EXPECT_EQ(lines[0], std::string("UVQ CALL {compRef:") + address +
                                    "}->Risk::OpenEnvironment():  EnvironmentName=DESK ");
            EXPECT_EQ(lines[1], std::string("UVQ RETURN 0={compRef:") + address +
                                    "}->Risk::OpenEnvironment():  retval=" + spy().document + " ");
        }
        free_reply(reply);
    }
    host.sink.on = true;
    host.sink.level = 1;
    lines.clear();
    *qor_om_task_refusal_flag() = 1;
    char* reply = nullptr;
    qor_om_value value{0, "DESK"};
    EXPECT_EQ(qor_om_call_risk(qor_om_route::stub, ref, nullptr, &ctx, 2, &value, &reply), 8);
    *qor_om_task_refusal_flag() = 0;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 30), "UVQ COMPREF-RETN (Early) 0x8={");
    qor_om_set_trace_writer(nullptr, nullptr);
    host.sink.on = false;
}

// The monitor: a start record for each context block, and one stop for every start, refused
// calls included.
std::vector<qor_om_monitor_start> started;
// start and stop are plain function pointers, so what they capture lives in namespace-scope
// variables.
int stops = 0;
// Returns 77 as the interval's token; capture_stop checks that every stop receives it.
intptr_t capture_start(intptr_t, int, const qor_om_monitor_start* record, int size) {
    EXPECT_EQ(size, static_cast<int>(sizeof(qor_om_monitor_start)));
    started.push_back(*record);
    return 77;
}
void capture_stop(intptr_t token, int, int, int, int) {
    EXPECT_EQ(token, 77);
    ++stops;
}

TEST_F(RiskCalls, MonitorStartRecordsAndEveryStartStops) {
    make_instance();
    qor_om_monitor* monitor = qor_om_the_monitor();
    // The monitor's own functions are kept and put back at the end.
    auto kept_start = monitor->start;
    auto kept_stop = monitor->stop;
    monitor->start = capture_start;
    monitor->stop = capture_stop;
    monitor->active = true;
    started.clear();
    stops = 0;

    uint8_t block[300];
    // Bytes i + 1 are never zero, so copied bytes stand apart from the zero padding; the first two
    // are then overwritten with the case's int16 length, which is copied too.
    for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i + 1);
    struct Case {
        const char* what;
        const void* block;
        int16_t length;
        uint32_t word0;
        size_t copied;
    } cases[] = {{"no block", nullptr, 0, 0, 0},
                 {"length 0", block, 0, 1, 0},
                 {"length 20", block, 20, 1, 20},
                 {"longer than the record", block, 300, 1, 168},
                 {"negative length", block, -5, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.block) std::memcpy(block, &c.length, 2);
        qor_om_set_monitor_context_block(c.block);
        started.clear();
        char* reply = nullptr;
        ASSERT_EQ(call(7, &reply), 0);
        free_reply(reply);
        ASSERT_EQ(started.size(), 1u);
        const uint8_t* r = started[0].bytes;
        uint32_t word0;
        std::memcpy(&word0, r, 4);
        EXPECT_EQ(word0, c.word0);
        EXPECT_EQ(r[4], c.word0 ? 0x80 : 0);
        // Bytes 5 to 87 stay zero; from byte 88 up to 168 bytes of the block follow.
        for (int b = 5; b < 88; ++b) ASSERT_EQ(r[b], 0) << b;
        // With length 20, bytes 88 to 107 equal block[0] to block[19] and the rest are zero; 300
        // is cut to 168, and a negative length copies nothing.
        for (size_t b = 0; b < 168; ++b) ASSERT_EQ(r[88 + b], b < c.copied ? block[b] : 0) << b;
    }
    qor_om_set_monitor_context_block(nullptr);

    stops = 0;
    started.clear();
    *qor_om_task_refusal_flag() = 1;
    char sentinel = 0;
    char* reply = &sentinel;
    EXPECT_EQ(call(7, &reply), 8);
    *qor_om_task_refusal_flag() = 0;
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(stops, 1);   // a refused call ends its interval too

    monitor->active = false;
    monitor->start = kept_start;
    monitor->stop = kept_stop;
}

TEST_F(RiskCalls, MonitorCountsCallsUnderTheMethodsName) {
    qor_om_monitor_enable(true);
    make_instance();
    qor_om_monitor_counts before{};
    // before may stay zero if the name has no counts yet; after must then exist with one more
    // call.
    qor_om_monitor_read("Risk::GetEnvNameList", &before);
    char* reply = nullptr;
    ASSERT_EQ(call(7, &reply), 0);
    free_reply(reply);
    qor_om_monitor_counts after{};
    ASSERT_TRUE(qor_om_monitor_read("Risk::GetEnvNameList", &after));
    EXPECT_EQ(after.calls, before.calls + 1);
    EXPECT_GE(after.longest_ns, 0);
    qor_om_monitor_enable(false);
}

TEST_F(RiskCalls, FailingAllocationsGiveTheirCodeAndLeaveNothing) {
    const int32_t oom = static_cast<int32_t>(QOR_OM_OUT_OF_MEMORY);
    // The class data and the class object.
    qor_om_allocator_fail_nth(&host.class_data_allocator, 1);
    EXPECT_EQ(qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID), oom);
    qor_om_allocator_fail_nth(&host.class_data_allocator, 0);
    qor_om_allocator_fail_nth(&host.class_object_allocator, 1);
    EXPECT_EQ(qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID), oom);
    qor_om_allocator_fail_nth(&host.class_object_allocator, 0);
    expect_nothing_left();

    ASSERT_EQ(qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID), 0);
    registered = true;
    // The component record (1st holder request) and the instance data (2nd).
    for (long nth : {1L, 2L}) {
        SCOPED_TRACE(nth);
        qor_om_allocator_fail_nth(&host.holder_allocator, nth);
        qor_om_compref* made = nullptr;
        // Either failing request leaves no record, no holder block and no reference beyond the
        // metadata's.
        EXPECT_EQ(ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &made), oom);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(host.holder_allocator.live_blocks.load(), 0);
        EXPECT_EQ(host.live_references.load(), 1);   // the class's metadata component only
    }
    qor_om_allocator_fail_nth(&host.holder_allocator, 0);
    // The result string: the call answers 1 and copies nothing.
    ASSERT_EQ(ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &ref), 0);
    // With the result string's allocation failing, the call answers 1 and the reply stays null.
    qor_om_allocator_fail_nth(&host.string_allocator, 1);
    char* reply = nullptr;
    EXPECT_EQ(call(7, &reply), 1);
    EXPECT_EQ(reply, nullptr);
    qor_om_allocator_fail_nth(&host.string_allocator, 0);
    auto* cls = static_cast<RiskClassObject*>(ref->class_object);
    // The class data's handle table must point at its own monitor_handles array.
    EXPECT_EQ(cls->class_data->monitor_handle_table,
              reinterpret_cast<intptr_t*>(cls->class_data->monitor_handles));
}

TEST_F(RiskCalls, AConstructorWhoseServicesCannotStartAnswersOne) {
    ASSERT_EQ(qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID), 0);
    registered = true;
    // The spy refuses to start its services, so creation answers 1 and gives back all it took.
    spy().refuse_init = true;
    qor_om_compref* made = nullptr;
    EXPECT_EQ(ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &made), 1);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(host.live_references.load(), 1);   // the class's metadata component only
    EXPECT_EQ(host.holder_allocator.live_blocks.load(), 0);
}

TEST_F(RiskCalls, AReferenceTheObjectModelCannotMakeGivesItsCodeAndLeavesNothing) {
    ASSERT_EQ(qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID), 0);
    registered = true;
    qor_om_class_object* cls = host.classes[0].cls;
    const int32_t held = cls->count.load();
    const auto refused = static_cast<int32_t>(0x80004005u);   // a code of the object model's own
    host.fail_make_reference = refused;
    qor_om_compref* made = nullptr;
    EXPECT_EQ(ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &made), refused);
    host.fail_make_reference = 0;
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(cls->count.load(), held);   // the count the new instance took on its class is given back
    EXPECT_EQ(host.live_instances.load(), 0);
    EXPECT_EQ(host.live_references.load(), 1);   // the class's metadata component only
    EXPECT_EQ(host.holder_allocator.live_blocks.load(), 0);
}

TEST_F(RiskCalls, AClassWithoutItsDescriptionIsRefused) {
    // A document whose class descriptions name other classes only.
    qor_om_class_description other{};
    // Both metadata entries name one description whose clsid is sixteen bytes of 0x11.
    std::memset(other.clsid, 0x11, 16);
    qor_om_metadata_entry entries[2] = {{3, &other}, {10, &other}};
    qor_om_metadata_document document{2, entries};
    host.metadata = &document;
    EXPECT_EQ(qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID), static_cast<int32_t>(QOR_OM_NO_METADATA));
    // With no metadata and a refused context the answer is still QOR_OM_NO_METADATA.
    host.refuse_context = 1;
    host.metadata = nullptr;
    EXPECT_EQ(qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID), static_cast<int32_t>(QOR_OM_NO_METADATA));
    host.refuse_context = 0;
}

TEST_F(RiskCalls, SetParentHoldsOneParentAndGivesItBack) {
    make_instance();
    qor_om_compref* first = nullptr;
    qor_om_compref* second = nullptr;
    ASSERT_EQ(ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &first), 0);
    ASSERT_EQ(ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &second), 0);
    int32_t first_count = first->count.load(), second_count = second->count.load();
    auto* comp = static_cast<RiskComponent*>(ref->component.load());
    // Bit 1 is set beforehand to show SetParent only adds RSK_FLAG_HAS_PARENT and keeps the other
    // bits.
    comp->flags |= 1;
    auto set_parent = reinterpret_cast<rsk_stub_form_SetParent>(ref->class_object->local_stubs[0]);
    EXPECT_EQ(set_parent(ref, &ctx, first), 0);
    EXPECT_EQ(first->count.load(), first_count + 1);
    // Setting a second parent takes a count on it and gives back the count on the first.
    EXPECT_EQ(set_parent(ref, &ctx, second), 0);
    EXPECT_EQ(first->count.load(), first_count);   // the first parent is given back
    EXPECT_EQ(second->count.load(), second_count + 1);
    EXPECT_EQ(comp->flags.load(), 1u | RSK_FLAG_HAS_PARENT);
    end_instance();   // the last parent is given back with the instance
    EXPECT_EQ(second->count.load(), second_count);
    EXPECT_EQ(first->class_object->ops->remove(first->class_object, &ctx, first), 0);
    EXPECT_EQ(second->class_object->ops->remove(second->class_object, &ctx, second), 0);
}

TEST_F(RiskCalls, AMarshalledReleaseNeverFreesTheReferenceOfALiveInstance) {
    make_instance();
    int32_t held = ref->count.load();   // the caller's, the instance's own, the session's, the interface's
    int32_t seen = -1;
    qor_om_param_descriptor result{};
    result.value = reinterpret_cast<intptr_t>(&seen);
    qor_om_param_block block{};
    block.compref = ref;
    block.method_number = 1;
    block.params = &result;
    // Method 1 releases one count and writes what is left to seen: with held = 4, seen is 3, 2 and
    // then 1.
    for (int32_t left = held - 1; left >= 1; --left) {
        EXPECT_EQ(ref->class_object->pe_stubs[1](&block, &ctx), 0);
        EXPECT_EQ(seen, left);
    }
    // At 1 the release is refused with 8 both as the answer and in the block, and the count stays.
    EXPECT_EQ(ref->class_object->pe_stubs[1](&block, &ctx), 8);   // it would free a live instance's reference
    EXPECT_EQ(block.code, 8);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(host.live_references.load(), 2);   // the instance's and the metadata's
    block.method_number = 0;
    // Method 0 takes the counts back one at a time until seen equals held again.
    for (int32_t i = 1; i < held; ++i) EXPECT_EQ(ref->class_object->pe_stubs[0](&block, &ctx), 0);
    EXPECT_EQ(seen, held);
}

TEST_F(RiskCalls, TheObjectModelsSinkDeliversAndQueuesEndingEvents) {
    make_instance();
    int registration = 1;
    // events[0] is event 1, delivered in process; events[2] is event 3, which goes to the queue.
    ref->events[0] = &registration;   // event 1: in process
    ref->events[2] = &registration;   // event 3: queued
    qor_om_compref* ended = ref;
    end_instance();
    EXPECT_EQ(host.sink.delivered, 1);
    ASSERT_EQ(host.sink.queued, 1);
    EXPECT_EQ(host.sink.queue[0].number, 3);
    EXPECT_EQ(host.sink.queue[0].delivery, 2);
    EXPECT_EQ(host.sink.queue[0].reason, 3);
    EXPECT_EQ(host.sink.queue[0].reference, ended);
}

TEST_F(RiskCalls, EndingEventsGoInOrderAndTheSessionEmpties) {
    make_instance();
    struct Seen {
        std::vector<std::pair<int, int>> events;   // number, delivery
    } seen;
    host.sink.listener = &seen;
    host.sink.notify = [](qor_om_trace_sink* sink, const qor_om_event* e, int) {
        static_cast<Seen*>(sink->listener)->events.push_back({e->number, e->delivery});
    };
    host.sink.enqueue = [](qor_om_trace_sink* sink, const qor_om_event* e) {
        static_cast<Seen*>(sink->listener)->events.push_back({e->number, e->delivery});
        // The queue refuses event 6, which makes rskV1m0ClassDeleteSelf answer 1.
        return e->number == 6 ? 1 : 0;
    };
    int registration = 1;
    // Registering every event slot makes the end of the instance raise events 1 to 7.
    for (void*& r : ref->events) r = &registration;
    reinterpret_cast<rsk_forwarder_form_count>(iface->ops[1])(iface, &ctx, nullptr);
    iface = nullptr;
    auto* comp = static_cast<RiskComponent*>(ref->component.load());
    EXPECT_EQ(rskV1m0ClassDeleteSelf(ref->class_object, &ctx, comp), 1);   // event 6 failed
    // The caller's own count remains; give it back.
    ref->count.fetch_sub(1);
    ctx.refs->free_reference(&ctx, ref);
    ref = nullptr;
    // Events come in number order, each recorded once with its delivery: 0 for event 1, 2 for
    // events 3 and 6, and 1 for the rest.
    EXPECT_EQ(seen.events, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 1}, {6, 2}, {7, 1}}));
    EXPECT_EQ(host.session.members.load(), 0);
}

}  // namespace
}  // namespace risk_test

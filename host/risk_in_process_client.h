// The in-process client of the Risk component: the same API as the socket clients (calls by name
// or typed methods answering the code and the exact reply bytes, AddRef and Release on the
// client's own count), reaching the instance through one of the three routes of the object
// model: the in-process stubs, the interface forwarders or marshalled parameter blocks.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/om.h"
#include "host/risk_interface.h"

namespace qor::om {

class InProcessClient {
public:
    struct Reply {
        int32_t code = -1;
        bool has_bytes = false;
        std::string bytes;
        int32_t count = 0;
    };
    using Value = std::variant<std::string, int32_t>;
    // Codes of a call that the client refuses itself (as the server does).
    static constexpr int32_t kBadRequest = static_cast<int32_t>(0x8003c850u);

    explicit InProcessClient(qor_om_route route = qor_om_route::stub) : route_(route) {}
    ~InProcessClient() { close(); }
    InProcessClient(const InProcessClient&) = delete;
    InProcessClient& operator=(const InProcessClient&) = delete;

    // Makes the object model, the class (from this entry, or the installed module's), one
    // instance and its Risk interface: 0 or the code that stopped it.
    int32_t connect(qor_om_class_entry_fn entry = nullptr) {
        close();
        qor_om_host_init(&host_, "in-process");
        qor_om_context_init(&ctx_, &host_);
        if (!entry) entry = qor_om_risk_class_entry();
        if (!entry) return 1;
        int32_t code = qor_om_register_class(&host_, entry, RSK_V1M0_CLSID);
        if (code != 0) return code;
        registered_ = true;
        code = ctx_.model->create_instance(&ctx_, RSK_V1M0_CLSID, &ref_);
        if (code == 0) code = ctx_.call->query_interface(ref_, &ctx_, RSK_V1M0_IID, &iface_);
        return code;
    }

    // Ends the instance and with it the session: 0, or 1 when the save at the end of the session
    // was refused or failed (its changes are not kept); ended() then holds the end's reply
    // document with the reason, as the server sends it to a socket client that closes.
    int32_t close() {
        if (iface_) reinterpret_cast<int32_t (*)(qor_om_interface*, qor_om_context*, int32_t*)>(iface_->ops[1])(iface_, &ctx_, nullptr);
        iface_ = nullptr;
        int32_t code = 0;
        if (ref_) code = ref_->class_object->ops->remove(ref_->class_object, &ctx_, ref_);
        if (ref_) ended_ = Reply{0, !host_.session.end_reply.empty(), host_.session.end_reply, 0};
        ref_ = nullptr;
        if (registered_) qor_om_host_term(&host_);
        registered_ = false;
        own_count_ = 1;
        return code;
    }
    const Reply& ended() const { return ended_; }

    Reply call(const std::string& method, const std::vector<Value>& values) {
        for (const risk_method& m : risk_methods) {
            if (method != m.name) continue;
            if (m.slot == 0 || static_cast<int>(values.size()) != m.arity) break;
            return request(static_cast<int16_t>(m.slot + 2), values);
        }
        return refused();
    }
    Reply add_ref() { return request(0, {}); }
    Reply release() { return request(1, {}); }

    // Method number 0 AddRef, 1 Release, s + 2 slot s; values in the slot's order and kinds.
    Reply request(int16_t method_number, const std::vector<Value>& values) {
        Reply reply;
        if (method_number == 0 || method_number == 1) {
            if (method_number == 1 && own_count_ <= 1) return refused();
            own_count_ += method_number == 0 ? 1 : -1;
            reply.code = 0;
            reply.count = own_count_;
            return reply;
        }
        int slot = method_number - 2;
        if (!ref_ || slot < 1 || slot >= RISK_METHOD_COUNT) return refused();
        if (slot == 1) {
            qor_om_interface* methods = nullptr;
            reply.code = reinterpret_cast<int32_t (*)(qor_om_compref*, qor_om_context*, qor_om_interface**)>(
                ref_->class_object->local_stubs[1])(ref_, &ctx_, &methods);
            if (methods) {
                qor_om_compref* outside = methods->compref;
                reinterpret_cast<int32_t (*)(qor_om_interface*, qor_om_context*, int32_t*)>(methods->ops[1])(methods, &ctx_, nullptr);
                outside->class_object->ops->remove(outside->class_object, &ctx_, outside);
            }
            return reply;
        }
        const risk_method& row = risk_methods[slot];
        if (static_cast<int>(values.size()) != row.arity) return refused();
        qor_om_value in[4] = {};
        for (int p = 0; p < row.arity; ++p) {
            bool integer = row.params[p].kind == risk_param_kind::int32;
            if (integer != std::holds_alternative<int32_t>(values[static_cast<size_t>(p)])) return refused();
            if (integer) {
                in[p].number = std::get<int32_t>(values[static_cast<size_t>(p)]);
            } else {
                const std::string& text = std::get<std::string>(values[static_cast<size_t>(p)]);
                if (text.find('\0') != std::string::npos) return refused();
                in[p].text = text.c_str();
            }
        }
        char* out = nullptr;
        reply.code = qor_om_call_risk(route_, ref_, iface_, &ctx_, slot, in, &out);
        if (reply.code == 0 && out) {
            int32_t length = qor_om_result_length(out);
            reply.has_bytes = true;
            reply.bytes.assign(out, static_cast<size_t>(length));
            qor_om_free_result(&host_, out, length);
        }
        return reply;
    }

    // The typed methods, one per slot from 1 on.
#include "host/risk_typed_methods.h"

private:
    static Reply refused() {
        Reply r;
        r.code = kBadRequest;
        return r;
    }
    qor_om_route route_;
    qor_om_host host_;
    qor_om_context ctx_{};
    qor_om_compref* ref_ = nullptr;
    qor_om_interface* iface_ = nullptr;
    bool registered_ = false;
    int32_t own_count_ = 1;
    Reply ended_;
};

}  // namespace qor::om

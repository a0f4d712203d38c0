// A worker serves one connection in its own process: it loads the component module, makes its
// WORK, runs the session's start-up program, creates one Risk instance whose session is the
// connection, and answers the connection's calls in order through the marshalled route. Every
// request is read whole and checked against the method table before a block is built. A watcher
// thread notices a client that hangs up during a long call; the worker then ends after a grace
// time, and the listener removes what it left.
#include "runtime/om/server/worker.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/kernel.h"
#include "host/om.h"
#include "host/print.h"
#include "host/risk_interface.h"
#include "runtime/core/print_internal.h"
#include "runtime/om/server/frame_codec.h"
#include "runtime/om/server/socket_io.h"
#include "runtime/storage/libraries.h"
#include "runtime/submit/program_runner.h"

namespace qor::om {

namespace {

// Watches the connection while a call runs: a client that hangs up ends the worker once the
// grace time has passed without the call ending. One thread for the connection's life, woken at
// the start of each call, so a call costs no thread start.
class HangupWatch {
public:
    HangupWatch(int fd, int grace_ms) : fd_(fd), grace_ms_(grace_ms), thread_([this] { watch(); }) {}
    ~HangupWatch() {
        {
            std::lock_guard<std::mutex> hold(guard_);
            ending_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void call_begins() {
        {
            std::lock_guard<std::mutex> hold(guard_);
            in_call_ = true;
        }
        wake_.notify_one();
    }
    void call_ends() {
        std::lock_guard<std::mutex> hold(guard_);
        in_call_ = false;
    }

private:
    bool in_call() {
        std::lock_guard<std::mutex> hold(guard_);
        return in_call_;
    }
    void watch() {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(guard_);
                wake_.wait(hold, [this] { return in_call_ || ending_; });
                if (ending_) return;
            }
            while (in_call()) {
                pollfd p{fd_, POLLRDHUP, 0};
                if (::poll(&p, 1, 50) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms_);
                    while (in_call() && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    if (in_call()) ::_exit(3);
                    break;
                }
            }
        }
    }
    int fd_;
    int grace_ms_;
    std::mutex guard_;
    std::condition_variable wake_;
    bool in_call_ = false;
    bool ending_ = false;
    std::thread thread_;
};

// Marks one call for the watcher.
struct WatchedCall {
    explicit WatchedCall(HangupWatch& watch) : watch_(watch) { watch_.call_begins(); }
    ~WatchedCall() { watch_.call_ends(); }
    HangupWatch& watch_;
};

struct Connection {
    int fd;
    qor_om_host* host;
    qor_om_context* ctx;
    qor_om_compref* ref;       // null when the instance could not be made
    int32_t made_code;         // the code of making it
    int32_t own_count = 1;     // the connection's count on its instance
    HangupWatch* watch = nullptr;
};

bool reply(int fd, int32_t code, uint8_t tag = wire::REPLY_NONE, const char* bytes = nullptr, uint32_t length = 0,
           int32_t count = 0) {
    return write_frame(fd, wire::encode_reply(code, tag, bytes, length, count));
}

bool reply_reason(int fd, int32_t code, const std::string& reason) {
    return reply(fd, code, wire::REPLY_BYTES, reason.data(), static_cast<uint32_t>(reason.size()));
}

// GetMethodsInterface over the wire: an interface cannot travel, so it is released at once and
// only the code goes back.
int32_t call_methods_interface(Connection& c) {
    qor_om_interface* methods = nullptr;
    qor_om_param_descriptor result{};
    result.value = reinterpret_cast<intptr_t>(&methods);
    qor_om_param_block block{};
    block.compref = c.ref;
    block.method_number = 3;
    block.params = &result;
    int32_t code = c.ref->class_object->pe_stubs[3](&block, c.ctx);
    if (methods) {
        qor_om_compref* outside = methods->compref;
        using release_form = int32_t (*)(qor_om_interface*, qor_om_context*, int32_t*);
        reinterpret_cast<release_form>(methods->ops[1])(methods, c.ctx, nullptr);
        outside->class_object->ops->remove(outside->class_object, c.ctx, outside);
    }
    return code;
}

// Answers one valid request; false when the reply cannot be written.
bool answer(Connection& c, const wire::Request& request) {
    if (request.method_number == 0) {
        ++c.own_count;
        return reply(c.fd, 0, wire::REPLY_COUNT, nullptr, 0, c.own_count);
    }
    if (request.method_number == 1) {
        // The connection's own hold keeps the instance: a Release below it is refused.
        if (c.own_count <= 1) return reply_reason(c.fd, wire::BAD_REQUEST, "Release below the connection's own count");
        --c.own_count;
        return reply(c.fd, 0, wire::REPLY_COUNT, nullptr, 0, c.own_count);
    }
    if (!c.ref) return reply(c.fd, c.made_code);
    int slot = wire::slot_of(request);
    WatchedCall watched(*c.watch);
    if (slot == 1) return reply(c.fd, call_methods_interface(c));
    qor_om_value values[4] = {};
    for (size_t i = 0; i < request.values.size(); ++i) {
        const wire::Value& v = request.values[i];
        values[i] = v.tag == wire::TAG_INT32 ? qor_om_value{v.number, nullptr} : qor_om_value{0, v.text.c_str()};
    }
    char* text = nullptr;
    int32_t code = qor_om_call_risk(qor_om_route::marshalled, c.ref, nullptr, c.ctx, slot, values, &text);
    bool written;
    if (code == 0 && text) {
        int32_t length = qor_om_result_length(text);
        written = reply(c.fd, 0, wire::REPLY_BYTES, text, static_cast<uint32_t>(length));
        qor_om_free_result(c.host, text, length);
    } else {
        written = reply(c.fd, code);
    }
    return written;
}

// Serves requests until the client hangs up (true) or breaks a frame (false).
bool serve_requests(Connection& c, const ServeOptions& options) {
    std::vector<uint8_t> body;
    for (;;) {
        uint8_t first;
        ReadResult r = read_exact(c.fd, &first, 1, options.idle_timeout_ms > 0 ? options.idle_timeout_ms : -1);
        if (r == ReadResult::closed) return true;
        if (r != ReadResult::done) return false;
        uint8_t rest[3];
        if (read_exact(c.fd, rest, 3, options.frame_timeout_ms) != ReadResult::done) {
            reply_reason(c.fd, wire::BAD_FRAME, "the frame's length is cut short");
            return false;
        }
        uint32_t length = first | (uint32_t{rest[0]} << 8) | (uint32_t{rest[1]} << 16) | (uint32_t{rest[2]} << 24);
        if (length == 0 || length > options.max_request) {
            reply_reason(c.fd, wire::BAD_FRAME, "a request of " + std::to_string(length) + " bytes is out of bounds (1 to " +
                                                    std::to_string(options.max_request) + ")");
            return false;
        }
        body.resize(length);
        if (read_exact(c.fd, body.data(), length, options.frame_timeout_ms) != ReadResult::done) {
            reply_reason(c.fd, wire::BAD_FRAME, "the request's body is cut short");
            return false;
        }
        wire::Request request;
        std::string why = wire::decode_request(body.data(), body.size(), request);
        if (!why.empty()) {
            reply_reason(c.fd, wire::BAD_FRAME, why);
            return false;
        }
        why = wire::validate_request(request);
        if (!why.empty()) {
            if (!reply_reason(c.fd, wire::BAD_REQUEST, why)) return false;
            continue;
        }
        if (!answer(c, request)) return false;
    }
}

}  // namespace

int run_worker(int fd, int connection_number, const ServeOptions& options) {
    if (!options.log_dir.empty()) {
        std::string path = options.log_dir + "/connection-" + std::to_string(connection_number) + ".log";
        qor_print_set_log_file(path.c_str());
    }
    // Trace lines carry whole reply documents: the log's longest line keeps most of them whole.
    if (options.trace > 0) xplogl(1024);
    if (qor::runtime::library_directory("WORK").empty()) xpslog("%s", "ERROR: The WORK directory cannot be created.");
    if (!options.session_init.empty()) qor::runtime::run_program_file(options.session_init);

    qor_om_host host;
    char session[64];
    std::snprintf(session, sizeof session, "connection-%d", connection_number);
    qor_om_host_init(&host, session);
    qor_om_context ctx;
    qor_om_context_init(&ctx, &host);
    Connection c{fd, &host, &ctx, nullptr, 1};
    qor_om_class_entry_fn entry = qor_om_risk_class_entry();
    int32_t code = entry ? qor_om_register_class(&host, entry, RSK_V1M0_CLSID) : 1;
    bool registered = code == 0;
    if (registered) code = ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &c.ref);
    c.made_code = code;
    if (code != 0) xpslog("ERROR: The Risk component of %s could not be made (code %i).", session, code);

    bool clean;
    {
        HangupWatch watch(fd, options.hangup_grace_ms);
        c.watch = &watch;
        clean = serve_requests(c, options);
        c.watch = nullptr;
    }
    if (c.ref) c.ref->class_object->ops->remove(c.ref->class_object, &ctx, c.ref);
    // A client that closed its side waits for the session's end: it is told how it ended, as a
    // call's reply (code 0, the end's document: status 1 and the reason when the save at the end
    // of the session was refused or failed, so the session's changes are not kept).
    if (clean) {
        const std::string& ended = host.session.end_reply;
        if (ended.empty()) reply(fd, 0);
        else reply(fd, 0, wire::REPLY_BYTES, ended.data(), static_cast<uint32_t>(ended.size()));
    }
    if (registered) qor_om_host_term(&host);
    if (options.monitor) qor_om_monitor_log_table();
    qor_print_set_log_file(nullptr);
    qor::runtime::remove_work_library();
    // The connection is closed last: a client that waits for its end (the clients' close) then
    // knows the session is over, its environment saved or given back and its files removed.
    ::close(fd);
    return clean ? 0 : 4;
}

}  // namespace qor::om

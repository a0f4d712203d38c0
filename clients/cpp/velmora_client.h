// A C++ client of the Risk component served by `qor --serve`, with no dependency on the engine's
// runtime: connect to "127.0.0.1:PORT" or "unix:PATH" (the hello with the server's token is said
// at once), then call any method by name with its values, or through the typed method of the
// same name generated from the method table. Each call answers the code and the exact reply bytes.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/risk_interface.h"

namespace velmora {

struct Reply {
    int32_t code = -1;            // the method's code, or the server's refusal code
    bool has_bytes = false;
    std::string bytes;            // the reply document, or the reason of a refusal
    int32_t count = 0;            // AddRef and Release
};

// The server's refusals (docs/component.md).
constexpr int32_t kBadRequest = static_cast<int32_t>(0x8003c850u);
constexpr int32_t kBadFrame = static_cast<int32_t>(0x8003c851u);
constexpr int32_t kServerBusy = static_cast<int32_t>(0x8003c852u);
constexpr int32_t kNotAuthenticated = static_cast<int32_t>(0x8003c853u);
constexpr int16_t kHelloMethod = -2;

using Value = std::variant<std::string, int32_t>;

class Client {
public:
    Client() = default;
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects and says the hello with the token: read from token_file, else the token itself
    // from VELMORA_TOKEN, else read from the file VELMORA_TOKEN_FILE names, else empty (a server
    // started with --no-token). False with a reason in error(), and the server's refusal code in
    // refusal() (kNotAuthenticated, kServerBusy) when it refused.
    bool connect(const std::string& address, const std::string& token_file = "");
    int32_t refusal() const { return refusal_; }
    // Ends the session and waits (bounded) for the server to end it. The server tells how it
    // ended as a call's reply, kept in ended(): false, with the reply's message in error(), when
    // the save at the end of the session was refused or failed (its changes are not kept).
    bool close();
    const Reply& ended() const { return ended_; }
    const std::string& error() const { return error_; }

    // Any method by name; a reply with code kBadRequest when the name or values do not fit.
    Reply call(const std::string& method, const std::vector<Value>& values);
    Reply add_ref();
    Reply release();
    // A raw request: method number (0 AddRef, 1 Release, s + 2 slot s) and values.
    Reply request(int16_t method_number, const std::vector<Value>& values);

    // The typed methods, one per slot from 1 on (client.OpenEnvironment("DESK")).
#include "host/risk_typed_methods.h"

private:
    bool open_socket(const std::string& address);
    bool read_exact(void* into, size_t n);
    int fd_ = -1;
    std::string error_;
    int32_t refusal_ = 0;
    Reply ended_;
};

}  // namespace velmora

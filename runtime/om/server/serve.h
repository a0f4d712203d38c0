// `qor --serve`: a listener on loopback TCP addresses and Unix-domain sockets that admits a
// connection once its hello carries the server's token and then starts one worker process for it; the worker loads the modules, makes its own WORK, runs the
// session's start-up program, creates one Risk instance for the connection and serves its calls
// in order (docs/component.md).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/export.h"

namespace qor::om {

struct ServeOptions {
    std::vector<std::string> listen;          // "127.0.0.1:PORT" (0: any free port) or "unix:PATH"
    int max_clients = 16;
    uint32_t max_request = 16u << 20;         // bytes of a request body
    int frame_timeout_ms = 10000;             // the rest of a frame once its first byte came
    int idle_timeout_ms = 30 * 60 * 1000;     // between calls; 0 waits without limit
    int hello_timeout_ms = 5000;              // from the connection to its whole hello
    std::string token_file;                   // empty: the default place (token_file.h)
    bool no_token = false;                    // Unix sockets only: the peer's user is the check
    int hangup_grace_ms = 2000;               // a call still running when its client hangs up
    std::string session_init;                 // program run when a session starts
    int trace = 0;
    bool monitor = false;
    std::string log_file;
    std::string log_dir;                      // one log per connection
};

// Checks an address for --listen: empty when it is loopback or a Unix socket, else why not.
QOR_HOST_API std::string check_listen_address(const std::string& address);
// Serves until SIGTERM or SIGINT: 0 then; 2 with a message when an address cannot be served.
QOR_HOST_API int serve(const ServeOptions& options);

}  // namespace qor::om

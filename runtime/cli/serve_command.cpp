// The options of `qor --serve` and starting the component server with them.
#include "runtime/cli/serve_command.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/kernel.h"
#include "runtime/cli/cli_options.h"
#include "runtime/core/print_internal.h"
#include "runtime/om/server/serve.h"

namespace qor::cli {

namespace {

void print_serve_help() {
    std::printf(
        "usage: qor --serve --listen ADDRESS [--listen ADDRESS ...] [options]\n"
        "\n"
        "Serves the Risk component to clients: one worker process per connection, started once the\n"
        "connection's hello carries the token that the server writes to its token file.\n"
        "  --listen 127.0.0.1:PORT   a loopback TCP address (PORT 0: any free port)\n"
        "  --listen unix:PATH        a Unix-domain socket (mode 0600)\n"
        "  --max-clients N           connections served at once (16)\n"
        "  --max-request BYTES       largest request body (16777216)\n"
        "  --frame-timeout MS        time for the rest of a frame once it began (10000)\n"
        "  --idle-timeout MS         time between calls before the connection ends (1800000; 0: none)\n"
        "  --hello-timeout MS        time from connecting to the whole hello (5000)\n"
        "  --token-file PATH         where the token goes (default: beside the first Unix socket,\n"
        "                            else $XDG_RUNTIME_DIR/velmora/ or ~/.cache/qor/serve-PORT.token)\n"
        "  --no-token                Unix sockets only: no token, the peer's user is the check\n"
        "  --session-init FILE       program run at the start of every session\n"
        "  --trace N                 object-model trace level (0 off)\n"
        "  --monitor                 count calls and time per method, logged at each session end\n"
        "  --log FILE                the log (default: standard error)\n"
        "  --log-dir DIR             one log per connection, DIR/connection-N.log\n"
        "  --module-path DIRS        directories searched for module libraries\n"
        "  --msgids                  prefix every numbered message with its table and number\n");
}

// Accepts only plain decimal digits, at most ten of them, so signs, blanks and empty text fail
// before atol runs; the bounds are inclusive, so "0" fails for --max-clients (low 1) and "16"
// passes for --max-request (low 16).
bool number(const std::string& text, long low, long high, long& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
    out = std::atol(text.c_str());
    return out >= low && out <= high;
}

}  // namespace

// Reads argv from index 2, since argv[1] is "--serve", left to right; the first bad option ends
// the command with status 2, and --help prints and returns 0 wherever it stands, unless an earlier
// option already failed.
int serve_command(int argc, char** argv) {
    qor::om::ServeOptions options;
    std::string module_path;
    bool msgids = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_serve_help();
            return 0;
        }
        if (arg == "--monitor") {
            options.monitor = true;
            continue;
        }
        if (arg == "--msgids") {
            msgids = true;
            continue;
        }
        if (arg == "--no-token") {
            options.no_token = true;
            continue;
        }
        // Only the four flags above stand alone; every other word, known or not, needs a following
        // value, so "qor --serve --bogus" reports that --bogus needs a value rather than that it
        // is unknown.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "qor: option %s needs a value\n", arg.c_str());
            return 2;
        }
        // The next word is always taken as the value, even one that starts with "--".
        std::string value = argv[++i];
        long n = 0;
        // --listen may repeat: each address is checked (empty text back means accepted) and
        // appended in the order given.
        if (arg == "--listen") {
            std::string why = qor::om::check_listen_address(value);
            if (!why.empty()) {
                std::fprintf(stderr, "qor: %s\n", why.c_str());
                return 2;
            }
            options.listen.push_back(value);
        } else if (arg == "--max-clients" && number(value, 1, 4096, n)) {
            options.max_clients = static_cast<int>(n);
        } else if (arg == "--max-request" && number(value, 16, 1L << 30, n)) {
            options.max_request = static_cast<uint32_t>(n);
        } else if (arg == "--frame-timeout" && number(value, 1, 3600000, n)) {
            options.frame_timeout_ms = static_cast<int>(n);
        } else if (arg == "--idle-timeout" && number(value, 0, 86400000, n)) {
            options.idle_timeout_ms = static_cast<int>(n);
        } else if (arg == "--hello-timeout" && number(value, 1, 600000, n)) {
            options.hello_timeout_ms = static_cast<int>(n);
        } else if (arg == "--token-file" && !value.empty()) {
            options.token_file = value;
        } else if (arg == "--trace" && number(value, 0, 9, n)) {
            options.trace = static_cast<int>(n);
        } else if (arg == "--session-init") {
            options.session_init = value;
        } else if (arg == "--log") {
            options.log_file = value;
        } else if (arg == "--log-dir") {
            options.log_dir = value;
        } else if (arg == "--module-path") {
            module_path = value;
        } else {
            std::fprintf(stderr, "qor: unknown or invalid option %s %s\nTry 'qor --serve --help'.\n", arg.c_str(),
                         value.c_str());
            return 2;
        }
    }
    // Settings are applied only after the whole list parsed, so a failing option leaves the module
    // path and message ids untouched; an empty path keeps the default search.
    if (!module_path.empty()) qor_set_module_path(module_path.c_str());
    // Set even when --msgids was not given, to false.
    qor_print_set_msgids(msgids);
    default_sample_library();
    return qor::om::serve(options);
}

}  // namespace qor::cli

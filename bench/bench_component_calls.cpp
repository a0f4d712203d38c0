// Calls per second of trivial Risk methods (CheckPath, answered 3 by the interface itself, and
// GetEnvNameList, answered by the echo services) in process and through `qor --serve` over
// 127.0.0.1 TCP and a Unix socket, measured in interleaved rounds in one run. Prints the
// per-call socket overhead against the in-process call of the same run, a bare loopback round
// trip of the same size for scale, the cost of a new connection (its hello and its worker
// process), and the load average. With QOR_BENCH_BASELINE_QOR naming a qor of the server before
// the hello, a warm call and a new connection with its first call are timed against it in the
// same run, through the same bare client, and the ratios printed. Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clients/cpp/velmora_client.h"
#include "component/interface/echo_services.h"
#include "component/interface/risk_class.h"
#include "host/om.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The server, started with the echo services; its two addresses and its token file.
struct Server {
    pid_t pid = -1;
    std::string tcp, unix_path, token_file;
};

// qor is the binary; a server of before the hello takes no token file and announces none.
Server start_server(const std::string& qor, const std::string& socket_path, bool with_token) {
    Server s;
    int out[2];
    if (::pipe(out) != 0) return s;
    s.pid = ::fork();
    if (s.pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::setenv("QOR_COMPONENT_ECHO_SERVICES", "1", 1);
        std::string listen_unix = "unix:" + socket_path;
        std::string token_file = socket_path + ".token";
        if (with_token)
            ::execl(qor.c_str(), "qor", "--serve", "--listen", "127.0.0.1:0", "--listen", listen_unix.c_str(),
                    "--token-file", token_file.c_str(), "--log", "/dev/null", static_cast<char*>(nullptr));
        else
            ::execl(qor.c_str(), "qor", "--serve", "--listen", "127.0.0.1:0", "--listen", listen_unix.c_str(),
                    "--log", "/dev/null", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char c;
    int lines = 0;
    while (lines < 2 && ::read(out[0], &c, 1) == 1) {
        if (c == '\n') ++lines;
        text += c;
    }
    ::close(out[0]);
    size_t at = text.find("listening on 127.0.0.1:");
    if (at != std::string::npos) s.tcp = text.substr(at + 13, text.find_first_of(" \n", at + 13) - at - 13);
    s.unix_path = socket_path;
    if (with_token) s.token_file = socket_path + ".token";
    return s;
}

// A bare client of the wire, the same bytes for both servers: a TCP connection, and one frame
// sent and one reply frame read.
int bare_connect(const std::string& address) {
    size_t colon = address.rfind(':');
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1)));
    ::inet_pton(AF_INET, address.substr(0, colon).c_str(), &where.sin_addr);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends a frame and reads the reply's code; -1 when the connection fails.
int64_t bare_call(int fd, const std::string& frame) {
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return -1;
    auto read_exact = [fd](char* into, size_t n) {
        for (size_t got = 0; got < n;) {
            ssize_t r = ::recv(fd, into + got, n - got, 0);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    char head[4];
    if (!read_exact(head, 4)) return -1;
    uint32_t length = 0;
    std::memcpy(&length, head, 4);
    std::string body(length, '\0');
    if (length < 5 || !read_exact(body.data(), length)) return -1;
    int32_t code = 0;
    std::memcpy(&code, body.data(), 4);
    return code;
}

// A request frame of one method number with at most one string value (little-endian host).
std::string bare_frame(int16_t method_number, const std::string* text) {
    std::string body;
    auto put = [&body](const void* bytes, size_t n) { body.append(static_cast<const char*>(bytes), n); };
    uint8_t version = 1, tag = 1;
    int16_t zero = 0;
    uint16_t count = text ? 1 : 0;
    put(&version, 1);
    put(&zero, 2);
    put(&method_number, 2);
    put(&zero, 2);
    put(&count, 2);
    if (text) {
        uint32_t n = static_cast<uint32_t>(text->size());
        put(&tag, 1);
        put(&n, 4);
        body += *text;
    }
    uint32_t length = static_cast<uint32_t>(body.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + body;
}

std::string read_token(const std::string& path) {
    std::string token;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char line[80] = {};
        if (std::fgets(line, sizeof line, f)) token.assign(line, std::strcspn(line, "\n"));
        std::fclose(f);
    }
    return token;
}

// A new connection and its first call (with the hello first where a token is given), in ms;
// negative when a reply is not 0.
double new_connection_ms(const std::string& tcp, const std::string& hello, const std::string& call) {
    auto start = Clock::now();
    int fd = bare_connect(tcp);
    bool good = fd >= 0 && (hello.empty() || bare_call(fd, hello) == 0) && bare_call(fd, call) == 0;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (fd >= 0) ::close(fd);
    return good ? ms : -1;
}

void stop_server(const Server& s) {
    if (s.pid <= 0) return;
    ::kill(s.pid, SIGTERM);
    int status = 0;
    ::waitpid(s.pid, &status, 0);
}

// A bare loopback round trip of the same sizes (one request, one reply) to an echoing thread.
double bare_round_trip_ns(int calls, size_t request, size_t reply) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where);
    socklen_t size = sizeof where;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size);
    ::listen(listener, 1);
    std::thread peer([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> in(request), out(reply, 'x');
        for (int i = 0; i < calls; ++i) {
            size_t got = 0;
            while (got < request) got += static_cast<size_t>(::recv(fd, in.data() + got, request - got, 0));
            ::send(fd, out.data(), reply, 0);
        }
        ::close(fd);
    });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    std::vector<char> out(request, 'q'), in(reply);
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        ::send(fd, out.data(), request, 0);
        size_t got = 0;
        while (got < reply) got += static_cast<size_t>(::recv(fd, in.data() + got, reply - got, 0));
    }
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
    ::close(fd);
    peer.join();
    ::close(listener);
    return ns;
}

}  // namespace

int main() {
    constexpr int kRounds = 7;
    constexpr int kCalls = 2000;
    rsk_set_services(rsk_echo_services());
    qor_om_host host;
    qor_om_host_init(&host, "bench");
    qor_om_context ctx;
    qor_om_context_init(&ctx, &host);
    qor_om_compref* ref = nullptr;
    if (qor_om_register_class(&host, tolvix, RSK_V1M0_CLSID) != 0 ||
        ctx.model->create_instance(&ctx, RSK_V1M0_CLSID, &ref) != 0) {
        std::fprintf(stderr, "the Risk class could not be made\n");
        return 1;
    }
    std::string socket_path = "/tmp/bench-component-" + std::to_string(::getpid()) + ".sock";
    Server server = start_server(std::string(QOR_BIN_DIR) + "/qor", socket_path, true);
    velmora::Client tcp, local;
    if (server.tcp.empty() || !tcp.connect(server.tcp, server.token_file) ||
        !local.connect("unix:" + socket_path, server.token_file)) {
        std::fprintf(stderr, "the server could not be reached (%s)\n", tcp.error().c_str());
        stop_server(server);
        return 1;
    }

    // The same reply by every route, checked before timing.
    char* in_process = nullptr;
    int32_t code = qor_om_call_risk(qor_om_route::stub, ref, nullptr, &ctx, 7, nullptr, &in_process);
    velmora::Reply over_tcp = tcp.GetEnvNameList();
    velmora::Reply over_unix = local.GetEnvNameList();
    std::string expected(in_process, static_cast<size_t>(qor_om_result_length(in_process)));
    qor_om_free_result(&host, in_process, qor_om_result_length(in_process));
    if (code != 0 || over_tcp.bytes != expected || over_unix.bytes != expected || tcp.CheckPath("x").code != 3) {
        std::fprintf(stderr, "the routes answer differently\n");
        stop_server(server);
        return 1;
    }

    struct Slot {
        const char* name;
        int slot;
    } slots[] = {{"CheckPath", 16}, {"GetEnvNameList", 7}};
    for (const Slot& s : slots) {
        std::vector<double> own, over_tcp_ns, over_unix_ns, bare;
        qor_om_value value{0, "x"};
        for (int round = 0; round < kRounds; ++round) {
            auto start = Clock::now();
            for (int i = 0; i < kCalls; ++i) {
                char* reply = nullptr;
                qor_om_call_risk(qor_om_route::stub, ref, nullptr, &ctx, s.slot, &value, &reply);
                if (reply) qor_om_free_result(&host, reply, qor_om_result_length(reply));
            }
            own.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls);
            for (auto [client, into] : {std::pair{&tcp, &over_tcp_ns}, std::pair{&local, &over_unix_ns}}) {
                start = Clock::now();
                for (int i = 0; i < kCalls; ++i)
                    s.slot == 16 ? client->CheckPath("x") : client->GetEnvNameList();
                into->push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls);
            }
            // A bare loopback round trip of the same sizes, in the same round.
            bare.push_back(bare_round_trip_ns(kCalls / 4, 14, static_cast<size_t>(13 + expected.size())));
        }
        double a = median(own), t = median(over_tcp_ns), u = median(over_unix_ns);
        std::printf("%-15s in process %8.0f ns (%9.0f calls/s) | TCP %8.0f ns (%7.0f calls/s) overhead %6.1f us "
                    "ratio %6.1f | Unix %8.0f ns (%7.0f calls/s) overhead %6.1f us ratio %6.1f\n",
                    s.name, a, 1e9 / a, t, 1e9 / t, (t - a) / 1000, t / a, u, 1e9 / u, (u - a) / 1000, u / a);
        double b = median(bare);
        bool within = (t - a) <= 50000 && (u - a) <= 50000;
        std::printf("%-15s socket overhead %s the 50 us target; bare loopback TCP round trip %.1f us, the "
                    "server adds %.1f us to it\n",
                    s.name, within ? "within" : "OVER", b / 1000, (t - a - b) / 1000);
    }

    // A new connection: accept, fork, module load, WORK and instance, then the first call.
    std::vector<double> connects;
    for (int i = 0; i < 10; ++i) {
        auto start = Clock::now();
        velmora::Client fresh;
        fresh.connect(server.tcp, server.token_file);
        fresh.GetEnvNameList();
        connects.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("new connection, its hello and its first call: %.2f ms (median of 10)\n", median(connects));

    // Against the server of before the hello, through the same bare client in interleaved rounds.
    const char* baseline_qor = std::getenv("QOR_BENCH_BASELINE_QOR");
    if (baseline_qor && *baseline_qor) {
        std::string baseline_socket = socket_path + ".baseline";
        Server before = start_server(baseline_qor, baseline_socket, false);
        std::string token = read_token(server.token_file);
        std::string hello = bare_frame(-2, &token);
        std::string call = bare_frame(7 + 2, nullptr);   // GetEnvNameList, slot 7
        int now_fd = bare_connect(server.tcp), then_fd = before.tcp.empty() ? -1 : bare_connect(before.tcp);
        if (now_fd < 0 || then_fd < 0 || bare_call(now_fd, hello) != 0 || bare_call(now_fd, call) != 0 ||
            bare_call(then_fd, call) != 0) {
            std::fprintf(stderr, "the baseline server %s could not be reached\n", baseline_qor);
        } else {
            std::vector<double> warm_now, warm_then, fresh_now, fresh_then;
            for (int round = 0; round < 2 * kRounds; ++round) {
                // Each server goes first in every other round, so neither gains from its place.
                std::pair<int, std::vector<double>*> order[2] = {{now_fd, &warm_now}, {then_fd, &warm_then}};
                if (round % 2) std::swap(order[0], order[1]);
                for (auto [fd, into] : order) {
                    auto start = Clock::now();
                    for (int i = 0; i < kCalls; ++i) bare_call(fd, call);
                    into->push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls);
                }
                if (round % 2) continue;
                for (int i = 0; i < 3; ++i) {
                    fresh_now.push_back(new_connection_ms(server.tcp, hello, call));
                    fresh_then.push_back(new_connection_ms(before.tcp, "", call));
                }
            }
            double wn = median(warm_now), wt = median(warm_then), fn = median(fresh_now), ft = median(fresh_then);
            bool all_served = *std::min_element(fresh_now.begin(), fresh_now.end()) > 0 &&
                              *std::min_element(fresh_then.begin(), fresh_then.end()) > 0;
            std::printf("warm GetEnvNameList over TCP: %.1f us, before the hello %.1f us, ratio %.2f\n", wn / 1000,
                        wt / 1000, wn / wt);
            std::printf("new connection and its first call over TCP: %.2f ms with the hello, before the hello %.2f ms, "
                        "ratio %.2f (%s the 1.5x bound%s; median of %zu)\n",
                        fn, ft, fn / ft, fn <= 1.5 * ft ? "within" : "OVER", all_served ? "" : ", a call FAILED",
                        fresh_now.size());
        }
        if (now_fd >= 0) ::close(now_fd);
        if (then_fd >= 0) ::close(then_fd);
        stop_server(before);
    } else {
        std::printf("(QOR_BENCH_BASELINE_QOR unset: no comparison with the server of before the hello)\n");
    }
    double load[3] = {};
    if (::getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);

    tcp.close();
    local.close();
    stop_server(server);
    ref->class_object->ops->remove(ref->class_object, &ctx, ref);
    qor_om_host_term(&host);
    return 0;
}

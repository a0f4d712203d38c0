// The listener of `qor --serve`: it binds the loopback and Unix-domain addresses, writes the
// token file, accepts connections and reads each one's hello itself (hello_gate.h); only an
// admitted connection gets a worker process. It reaps the workers and removes the WORK of any
// that ended abnormally. It is single-threaded (poll and a self-pipe for signals) and loads
// nothing itself, so that each fork starts from a clean process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/om.h"
#include "host/print.h"
#include "runtime/core/print_internal.h"
#include "runtime/om/server/frame_codec.h"
#include "runtime/om/server/hello_gate.h"
#include "runtime/om/server/serve.h"
#include "runtime/om/server/socket_io.h"
#include "runtime/om/server/token_file.h"
#include "runtime/om/server/worker.h"
#include "runtime/storage/staging_files.h"

namespace qor::om {

namespace {

// The self-pipe. The handler writes one byte per caught signal to the write end, and the poll loop
// in serve reads the read end, so signals are acted on outside the handler. pipe2 in serve makes
// both ends non-blocking and close-on-exec.
int signal_pipe[2] = {-1, -1};

void on_signal(int number) {
    // errno is saved and restored because the handler's write may change it under code that is
    // about to check errno, such as the poll loop's EINTR test.
    int saved = errno;
    // The loop compares each byte read with SIGTERM and SIGINT; any other byte (SIGCHLD) only
    // leads to a reap.
    unsigned char byte = static_cast<unsigned char>(number);
    ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

// One bound socket. An empty unix_path marks a TCP listener, which decides peer description,
// TCP_NODELAY and whether a file is unlinked at the end.
struct Listener {
    int fd = -1;
    std::string unix_path;   // removed at the end
    std::string announced;   // the address on the "listening on" line
    int port = 0;            // a TCP listener's port
};

bool split_tcp(const std::string& address, std::string& host, int& port) {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    host = address.substr(0, colon);
    std::string digits = address.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(digits.c_str());
    return port <= 65535;
}

// Binds one address. The socket does not block: the listener accepts until none waits.
std::string open_listener(const std::string& address, Listener& out) {
    if (address.rfind("unix:", 0) == 0) {
        std::string path = address.substr(5);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // The path and its terminating NUL must fit in sun_path, because the memcpy below copies
        // size()+1 bytes.
        if (path.empty() || path.size() >= sizeof where.sun_path) return "the socket path of " + address + " is empty or too long";
        struct stat st;
        // lstat does not follow a symbolic link. A socket left by an earlier run is unlinked so
        // that bind can succeed; any other kind of file is refused and left alone.
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode)) return path + " exists and is not a socket";
            ::unlink(path.c_str());
        }
        std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // The umask is set only around bind so that the socket file gets mode 0600; other files
        // the process makes keep the old mask.
        mode_t kept = ::umask(0177);   // the socket is the user's alone (0600)
        int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
        ::umask(kept);
        // One test covers socket, bind and listen; errno is read before close can change it.
        if (fd < 0 || bound != 0 || ::listen(fd, SOMAXCONN) != 0) {
            std::string why = std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return "cannot listen on " + address + ": " + why;
        }
        out.fd = fd;
        out.unix_path = path;
        out.announced = "unix:" + path;
        return "";
    }
    std::string host;
    int port = 0;
    // The result is not checked here: serve opens only addresses that check_listen_address, which
    // makes the same split, has accepted.
    split_tcp(address, host, port);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &where.sin_addr);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return "cannot listen on " + address + ": " + why;
    }
    socklen_t size = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    out.fd = fd;
    out.port = ntohs(where.sin_port);
    out.announced = host + ":" + std::to_string(out.port);
    return "";
}

// TMPDIR when it is set and not empty, else /tmp; this is the root given to
// sweep_stale_work_directories.
std::string temporary_root() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Reaps ended workers; an abnormal end is logged and its WORK removed.
void reap(std::set<pid_t>& workers) {
    // waitpid with WNOHANG is repeated until no ended child is left, because several SIGCHLD may
    // arrive as one. The sweep runs once, and only when some worker ended by a signal or with a
    // nonzero code.
    bool abnormal = false;
    for (;;) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) break;
        workers.erase(pid);
        if (WIFSIGNALED(status)) {
            xpslog("NOTE: The worker %li of the component server ended by signal %i.", static_cast<long>(pid),
                   WTERMSIG(status));
            abnormal = true;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            xpslog("NOTE: The worker %li of the component server ended with code %i.", static_cast<long>(pid),
                   WEXITSTATUS(status));
            abnormal = true;
        }
    }
    if (abnormal) qor::runtime::sweep_stale_work_directories(temporary_root());
}

// A busy client gets a SERVER_BUSY reply with the reason rather than a silent close; the
// descriptor is closed whether or not the write succeeds.
void refuse_busy(int fd, int max_clients) {
    std::string why = "the server already serves its " + std::to_string(max_clients) + " clients";
    write_frame(fd, wire::encode_reply(wire::SERVER_BUSY, wire::REPLY_BYTES, why.data(), static_cast<uint32_t>(why.size())));
    ::close(fd);
}

// Who is at the other end, for the log: the TCP peer's address, or a Unix peer's process and
// user. A Unix peer of another user (not root either) gets a reason to refuse it.
std::string describe_peer(int fd, const Listener& l, std::string& refusal) {
    // On a TCP listener the text is "address:port". If getpeername fails, the text stays "?" and
    // the port is 0 from the zeroed struct.
    if (l.unix_path.empty()) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        char text[INET_ADDRSTRLEN] = "?";
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0)
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
    }
    ucred who{};
    socklen_t size = sizeof who;
    // SO_PEERCRED gives the connecting process's pid and uid. When it cannot be read, the peer is
    // refused, because the user check cannot be made.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &size) != 0) {
        refusal = "the peer's credentials cannot be read";
        return "unix:" + l.unix_path;
    }
    // Only root and the server's effective user pass. This applies to every Unix peer, with or
    // without a token.
    if (who.uid != ::geteuid() && who.uid != 0)
        refusal = "the peer's user " + std::to_string(who.uid) + " is not the server's user";
    return "unix:" + l.unix_path + " (process " + std::to_string(who.pid) + ", user " + std::to_string(who.uid) + ")";
}

}  // namespace

std::string check_listen_address(const std::string& address) {
    if (address.rfind("unix:", 0) == 0) return address.size() > 5 ? "" : "unix: needs a path";
    std::string host;
    int port = 0;
    if (!split_tcp(address, host, port)) return address + " is not HOST:PORT or unix:PATH";
    in_addr ip{};
    if (::inet_pton(AF_INET, host.c_str(), &ip) != 1) return host + " is not an IPv4 address";
    if ((ntohl(ip.s_addr) >> 24) != 127) return host + " is not a loopback address (127.0.0.0/8): refused";
    return "";
}

int serve(const ServeOptions& options) {
    // Every address is checked before any socket opens, so a bad one leaves nothing bound.
    for (const std::string& address : options.listen) {
        std::string why = check_listen_address(address);
        if (!why.empty()) {
            std::fprintf(stderr, "qor: %s\n", why.c_str());
            return 2;
        }
        // A TCP peer's user cannot be checked, so --no-token is refused unless every listener is a
        // Unix socket.
        if (options.no_token && address.rfind("unix:", 0) != 0) {
            std::fprintf(stderr, "qor: --no-token is for Unix-socket listeners only: a TCP connection must carry the token\n");
            return 2;
        }
    }
    if (options.listen.empty()) {
        std::fprintf(stderr, "qor: --serve needs at least one --listen address\n");
        return 2;
    }
    // Signals are caught from here on: a SIGTERM as soon as the address is announced still ends
    // the server cleanly, its token file removed.
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts most interrupted calls. poll still returns EINTR after a handler runs,
    // and the loop tolerates that.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGCHLD, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // The signals are unblocked in case the starting process passed down a mask that blocks them;
    // a blocked SIGTERM would never reach the pipe.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTERM);
    sigaddset(&unblock, SIGINT);
    sigaddset(&unblock, SIGCHLD);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);

    std::vector<Listener> listeners;
    // Used on every failure after a listener is open and at the end; it closes each socket and
    // removes each socket file.
    auto close_listeners = [&listeners] {
        for (Listener& l : listeners) {
            ::close(l.fd);
            if (!l.unix_path.empty()) ::unlink(l.unix_path.c_str());
        }
    };
    for (const std::string& address : options.listen) {
        Listener l;
        std::string why = open_listener(address, l);
        if (!why.empty()) {
            std::fprintf(stderr, "qor: %s\n", why.c_str());
            close_listeners();
            return 2;
        }
        // Only an opened listener is kept, so close_listeners never meets fd -1.
        listeners.push_back(l);
    }

    // The token, written before any address is announced, so a client that reads the line finds it.
    HelloGate gate;
    gate.timeout_ms = options.hello_timeout_ms;
    gate.check_token = !options.no_token;
    std::string token_path;
    if (gate.check_token) {
        std::string first_socket;
        int first_port = 0;
        // The first Unix path and the first TCP port, in --listen order. The port is the bound
        // one, so a port-0 address names the real port.
        for (const Listener& l : listeners) {
            if (first_socket.empty() && !l.unix_path.empty()) first_socket = l.unix_path;
            if (first_port == 0 && l.unix_path.empty()) first_port = l.port;
        }
        std::string why;
        token_path = options.token_file.empty() ? default_token_path(first_socket, first_port, why) : options.token_file;
        gate.token = draw_token();
        if (why.empty() && gate.token.empty()) why = "no random bytes for the token: " + std::string(std::strerror(errno));
        // Each step runs only while why is still empty, so the first failure is the one reported.
        // errno above is the one left by the random draw.
        if (why.empty()) why = write_token_file(token_path, gate.token);
        if (!why.empty()) {
            std::fprintf(stderr, "qor: %s\n", why.c_str());
            close_listeners();
            return 2;
        }
    }
    for (const Listener& l : listeners) {
        if (gate.check_token) std::printf("listening on %s (token file %s)\n", l.announced.c_str(), token_path.c_str());
        else std::printf("listening on %s (no token: the peer's user is checked)\n", l.announced.c_str());
    }
    // stdout may be a pipe and fully buffered; the flush lets a client reading it see the lines at
    // once.
    std::fflush(stdout);
    if (!options.log_file.empty()) qor_print_set_log_file(options.log_file.c_str());
    qor_om_set_trace_level(options.trace);
    qor_om_monitor_enable(options.monitor);

    // The live workers, whose count is compared with max_clients. connections numbers each
    // admitted connection, and that number names the worker's session and log.
    std::set<pid_t> workers;
    int connections = 0;
    bool stopping = false;

    // An authenticated connection: answered busy, or its hello is acknowledged and a worker forked.
    auto admit = [&](int fd) {
        // Reaping first keeps workers that ended since the last signal from counting against
        // max_clients.
        reap(workers);
        if (static_cast<int>(workers.size()) >= options.max_clients) {
            refuse_busy(fd, options.max_clients);
            return;
        }
        // A code-0 reply with no payload acknowledges the hello. It is sent non-blocking so a
        // stalled peer cannot hold the listener; a short or failed send closes the connection
        // without a worker.
        std::vector<uint8_t> welcome = wire::encode_reply(0, wire::REPLY_NONE, nullptr, 0);
        if (::send(fd, welcome.data(), welcome.size(), MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(welcome.size())) {
            ::close(fd);
            return;
        }
        ++connections;
        // All stdio buffers are flushed before fork so buffered output is not written twice, once
        // by each process.
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child keeps only its own connection: it closes the listening sockets, the other
            // waiting hellos and the self-pipe, then zeroes its copy of the token.
            for (const Listener& l : listeners) ::close(l.fd);
            for (const WaitingConnection& other : gate.waiting) ::close(other.fd);
            ::close(signal_pipe[0]);
            ::close(signal_pipe[1]);
            std::fill(gate.token.begin(), gate.token.end(), '\0');
            // Default handlers let the listener's SIGTERM end the worker, and stop the handler
            // from writing to the pipe the child has closed.
            struct sigaction plain{};
            plain.sa_handler = SIG_DFL;
            ::sigaction(SIGCHLD, &plain, nullptr);
            ::sigaction(SIGTERM, &plain, nullptr);
            ::sigaction(SIGINT, &plain, nullptr);
            // A normal end runs the exit handlers, so that a leak checker sees the worker too.
            std::exit(run_worker(fd, connections, options));
        }
        ::close(fd);
        // When fork fails, the connection is closed and no worker is recorded.
        if (pid > 0) workers.insert(pid);
    };

    while (!stopping) {
        // The poll set is rebuilt each round because waiting connections come and go. The pipe is
        // at index 0, listener i at 1+i, and the waiting connections follow.
        std::vector<pollfd> wait;
        wait.push_back({signal_pipe[0], POLLIN, 0});
        for (const Listener& l : listeners) wait.push_back({l.fd, POLLIN, 0});
        for (const WaitingConnection& c : gate.waiting) wait.push_back({c.fd, POLLIN, 0});
        // The timeout is the time to the next hello deadline, or -1 when none waits, so
        // gate_expire runs on time. An EINTR just starts another round.
        if (::poll(wait.data(), wait.size(), gate_next_wait_ms(gate)) < 0 && errno != EINTR) break;
        if (wait[0].revents & POLLIN) {
            unsigned char signals[64];
            // Up to 64 bytes are read per round; any left over wake the next poll.
            ssize_t n = ::read(signal_pipe[0], signals, sizeof signals);
            for (ssize_t i = 0; i < n; ++i)
                if (signals[i] == SIGTERM || signals[i] == SIGINT) stopping = true;
            reap(workers);
        }
        if (stopping) break;
        // Hellos first: the descriptors in `wait` are those of this round's waiting connections.
        for (size_t i = 1 + listeners.size(); i < wait.size(); ++i) {
            if (!wait[i].revents) continue;
            // The connection is found again by descriptor for each entry, since gate_remove
            // earlier in this loop changes the deque; one no longer waiting is skipped.
            WaitingConnection* c = nullptr;
            for (WaitingConnection& w : gate.waiting)
                if (w.fd == wait[i].fd) c = &w;
            if (!c) continue;
            std::string why;
            HelloState state = gate_read(gate, *c, why);
            if (state == HelloState::incomplete) continue;
            // gate_remove does not close the descriptor; each branch below does, directly or
            // through admit or refuse_unauthenticated.
            WaitingConnection done = gate_remove(gate, wait[i].fd);
            if (state == HelloState::admitted) admit(done.fd);
            else if (state == HelloState::refused) refuse_unauthenticated(done.fd, done.peer, why);
            else ::close(done.fd);
        }
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (!(wait[1 + i].revents & POLLIN)) continue;
            // Every connection that waits is taken now; a bounded number per round keeps the
            // hellos of those taken before moving.
            for (int taken = 0; taken < 256; ++taken) {
                // The listening socket does not block, so accept4 fails once the queue is empty
                // and ends the round's accepting.
                int fd = ::accept4(listeners[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) break;
                int on = 1;
                // TCP_NODELAY is set on TCP peers only, so small frames go out at once.
                if (listeners[i].unix_path.empty()) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::string refusal;
                std::string peer = describe_peer(fd, listeners[i], refusal);
                // A refused Unix peer is answered and closed here and never enters the gate;
                // gate_take may refuse the oldest waiting connection instead.
                if (!refusal.empty()) refuse_unauthenticated(fd, peer, refusal);
                else gate_take(gate, fd, std::move(peer));
            }
        }
        // Expiry runs every round, including rounds woken only by the poll timeout.
        gate_expire(gate);
    }

    // Ending: the waiting connections are closed; every worker is asked to end, waited for,
    // and its WORK removed.
    for (const WaitingConnection& c : gate.waiting) ::close(c.fd);
    gate.waiting.clear();
    // Workers run with default handlers, so SIGTERM ends them.
    for (pid_t pid : workers) ::kill(pid, SIGTERM);
    // The workers get up to five seconds, reaped every 20 ms; reap also sweeps after abnormal
    // ends.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!workers.empty() && std::chrono::steady_clock::now() < until) {
        reap(workers);
        if (!workers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Workers still alive are killed, then waited for with blocking waitpid until the set is empty
    // or no child is left.
    for (pid_t pid : workers) ::kill(pid, SIGKILL);
    while (!workers.empty()) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, 0);
        if (pid <= 0) break;
        workers.erase(pid);
    }
    // The sweep runs unconditionally, because killed workers never removed their WORK.
    qor::runtime::sweep_stale_work_directories(temporary_root());
    close_listeners();
    if (!token_path.empty()) ::unlink(token_path.c_str());
    qor_print_set_log_file(nullptr);
    return 0;
}

}  // namespace qor::om

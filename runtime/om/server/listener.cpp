// The listener of `qor --serve`: it binds the loopback and Unix-domain addresses, accepts
// connections and starts one worker process for each, reaps the workers and removes the WORK
// of any that ended abnormally. It is single-threaded (poll and a self-pipe for signals) and
// loads nothing itself, so that each fork starts from a clean process.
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
#include "runtime/om/server/serve.h"
#include "runtime/om/server/socket_io.h"
#include "runtime/om/server/worker.h"
#include "runtime/storage/staging_files.h"

namespace qor::om {

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

struct Listener {
    int fd = -1;
    std::string unix_path;   // removed at the end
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

// Binds one address; the line announcing it goes to standard output.
std::string open_listener(const std::string& address, Listener& out) {
    if (address.rfind("unix:", 0) == 0) {
        std::string path = address.substr(5);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof where.sun_path) return "the socket path of " + address + " is empty or too long";
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode)) return path + " exists and is not a socket";
            ::unlink(path.c_str());
        }
        std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        mode_t kept = ::umask(0177);   // the socket is the user's alone (0600)
        int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
        ::umask(kept);
        if (fd < 0 || bound != 0 || ::listen(fd, 64) != 0) {
            std::string why = std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return "cannot listen on " + address + ": " + why;
        }
        out.fd = fd;
        out.unix_path = path;
        std::printf("listening on unix:%s\n", path.c_str());
        return "";
    }
    std::string host;
    int port = 0;
    split_tcp(address, host, port);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &where.sin_addr);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 64) != 0) {
        std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return "cannot listen on " + address + ": " + why;
    }
    socklen_t size = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    out.fd = fd;
    std::printf("listening on %s:%d\n", host.c_str(), ntohs(where.sin_port));
    return "";
}

std::string temporary_root() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Reaps ended workers; an abnormal end is logged and its WORK removed.
void reap(std::set<pid_t>& workers) {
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

void refuse_busy(int fd, int max_clients) {
    std::string why = "the server already serves its " + std::to_string(max_clients) + " clients";
    write_frame(fd, wire::encode_reply(wire::SERVER_BUSY, wire::REPLY_BYTES, why.data(), static_cast<uint32_t>(why.size())));
    ::close(fd);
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
    for (const std::string& address : options.listen) {
        std::string why = check_listen_address(address);
        if (!why.empty()) {
            std::fprintf(stderr, "qor: %s\n", why.c_str());
            return 2;
        }
    }
    if (options.listen.empty()) {
        std::fprintf(stderr, "qor: --serve needs at least one --listen address\n");
        return 2;
    }
    std::vector<Listener> listeners;
    for (const std::string& address : options.listen) {
        Listener l;
        std::string why = open_listener(address, l);
        if (!why.empty()) {
            std::fprintf(stderr, "qor: %s\n", why.c_str());
            for (Listener& open : listeners) ::close(open.fd);
            return 2;
        }
        listeners.push_back(l);
    }
    std::fflush(stdout);
    if (!options.log_file.empty()) qor_print_set_log_file(options.log_file.c_str());
    qor_om_set_trace_level(options.trace);
    qor_om_monitor_enable(options.monitor);

    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGCHLD, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTERM);
    sigaddset(&unblock, SIGINT);
    sigaddset(&unblock, SIGCHLD);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);

    std::set<pid_t> workers;
    int connections = 0;
    bool stopping = false;
    while (!stopping) {
        std::vector<pollfd> wait;
        wait.push_back({signal_pipe[0], POLLIN, 0});
        for (const Listener& l : listeners) wait.push_back({l.fd, POLLIN, 0});
        if (::poll(wait.data(), wait.size(), -1) < 0 && errno != EINTR) break;
        if (wait[0].revents & POLLIN) {
            unsigned char signals[64];
            ssize_t n = ::read(signal_pipe[0], signals, sizeof signals);
            for (ssize_t i = 0; i < n; ++i)
                if (signals[i] == SIGTERM || signals[i] == SIGINT) stopping = true;
            reap(workers);
        }
        for (size_t i = 1; i < wait.size() && !stopping; ++i) {
            if (!(wait[i].revents & POLLIN)) continue;
            int fd = ::accept4(wait[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            reap(workers);
            if (static_cast<int>(workers.size()) >= options.max_clients) {
                refuse_busy(fd, options.max_clients);
                continue;
            }
            ++connections;
            std::fflush(nullptr);
            pid_t pid = ::fork();
            if (pid == 0) {
                for (const Listener& l : listeners) ::close(l.fd);
                ::close(signal_pipe[0]);
                ::close(signal_pipe[1]);
                struct sigaction plain{};
                plain.sa_handler = SIG_DFL;
                ::sigaction(SIGCHLD, &plain, nullptr);
                ::sigaction(SIGTERM, &plain, nullptr);
                ::sigaction(SIGINT, &plain, nullptr);
                // A normal end runs the exit handlers, so that a leak checker sees the worker too.
                std::exit(run_worker(fd, connections, options));
            }
            ::close(fd);
            if (pid > 0) workers.insert(pid);
        }
    }

    // Ending: every worker is asked to end, waited for, and its WORK removed.
    for (pid_t pid : workers) ::kill(pid, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!workers.empty() && std::chrono::steady_clock::now() < until) {
        reap(workers);
        if (!workers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (pid_t pid : workers) ::kill(pid, SIGKILL);
    while (!workers.empty()) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, 0);
        if (pid <= 0) break;
        workers.erase(pid);
    }
    qor::runtime::sweep_stale_work_directories(temporary_root());
    for (Listener& l : listeners) {
        ::close(l.fd);
        if (!l.unix_path.empty()) ::unlink(l.unix_path.c_str());
    }
    qor_print_set_log_file(nullptr);
    return 0;
}

}  // namespace qor::om

// The C++ client of the Risk component (velmora_client.h): plain POSIX sockets, one write per
// request frame, TCP_NODELAY on TCP connections.
#include "velmora_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <type_traits>

namespace velmora {

namespace {

// How long closing waits for the server to end the session.
constexpr int kEndWaitSeconds = 60;

// Appends the value as sizeof(T) bytes, least significant first, whatever the host's byte order;
// put<uint16_t>(out, 0x0102) appends 0x02 then 0x01.
template <typename T>
void put(std::string& out, T value) {
    using U = std::make_unsigned_t<T>;
    // Shifting the unsigned form keeps negative values well defined: put<int16_t>(out, -1) appends
    // two 0xFF bytes.
    U v = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>(static_cast<uint8_t>(v >> (8 * i))));
}

// Reads sizeof(T) little-endian bytes starting at `at`. The caller must make sure that at +
// sizeof(T) is within `in`, because indexing is not checked here.
template <typename T>
T get(const std::string& in, size_t at) {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    // Each byte is narrowed to uint8_t before widening, so a char holding 0x80 to 0xFF does not
    // sign-extend into the upper bits.
    for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | (static_cast<U>(static_cast<uint8_t>(in[at + i])) << (8 * i)));
    return static_cast<T>(v);
}

// Exact-name linear search of risk_methods. Null when nothing matches, which call() turns into a
// refusal.
const risk_method* find_method(const std::string& name) {
    for (const risk_method& m : risk_methods)
        if (name == m.name) return &m;
    return nullptr;
}

// The token a hello carries; false when a named file cannot be read.
bool find_token(const std::string& token_file, std::string& token, std::string& error) {
    // An explicit token_file wins. Otherwise VELMORA_TOKEN gives the token itself, and
    // VELMORA_TOKEN_FILE is used as a path only when that is unset or empty. With none of them
    // set, the token stays empty and the result is still true.
    std::string path = token_file;
    if (path.empty()) {
        const char* given = std::getenv("VELMORA_TOKEN");
        const char* file = std::getenv("VELMORA_TOKEN_FILE");
        if (given && *given) {
            token = given;
        } else if (file && *file) {
            path = file;
        }
    }
    if (!path.empty()) {
        std::ifstream in(path);
        // Only the first line is taken. An empty file fails getline and is reported like an
        // unreadable one.
        if (!in || !std::getline(in, token)) {
            error = "cannot read the token file " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) token.pop_back();
    return true;
}

// Failures found on the client side are given the shape of a server refusal: code kBadRequest,
// with the reason as the reply's bytes.
Reply refused(const std::string& why) {
    Reply r;
    r.code = kBadRequest;
    r.has_bytes = true;
    r.bytes = why;
    return r;
}

}  // namespace

// Destruction ends the session the same way close() does, including its bounded wait.
Client::~Client() { close(); }

bool Client::close() {
    // Never connected or already closed: there is no session to end, and ended_ keeps whatever it
    // held.
    if (fd_ < 0) return true;
    ended_ = Reply{};
    std::string received;
    // The session ends with the client: the server's worker closes its end only once the
    // session's instance is ended (its environment saved or given back, its files removed), so
    // the next session of this client finds the environment settled. The wait is bounded.
    ::shutdown(fd_, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kEndWaitSeconds);
    char sink[4096];
    // Reads until the server closes (recv gives 0), an error occurs, or the deadline passes. Each
    // poll waits only for the time left, and EINTR retries.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.append(sink, static_cast<size_t>(n));
    }
    ::close(fd_);
    fd_ = -1;
    // The session's end, as a call's reply: code, tag, and the end's document.
    if (received.size() < 9 || get<uint32_t>(received, 0) + 4 > received.size()) return true;
    ended_.code = get<int32_t>(received, 4);
    if (static_cast<uint8_t>(received[8]) == 1 && received.size() >= 13) {
        ended_.has_bytes = true;
        // substr stops at the received data when the declared length is larger.
        ended_.bytes = received.substr(13, get<uint32_t>(received, 9));
    }
    // The status line of the document (docs/component-services.md) says whether it failed; a
    // refusal code answers a request the server could not read, not the session's end.
    const bool failed = ended_.code == 0 && ended_.bytes.find("<N n=\"status\">1</N>") != std::string::npos;
    if (!failed) return true;
    const std::string open = "<S n=\"message\"><![CDATA[";
    const size_t at = ended_.bytes.find(open);
    // When the message marker or its closing "]]></S>" is missing, a generic text is used instead.
    const size_t end = at == std::string::npos ? at : ended_.bytes.find("]]></S>", at);
    error_ = end == std::string::npos ? "the session's end failed"
                                      : ended_.bytes.substr(at + open.size(), end - at - open.size());
    return false;
}

bool Client::connect(const std::string& address, const std::string& token_file) {
    // Any earlier session is ended first, so fd_ and refusal_ start fresh.
    close();
    refusal_ = 0;
    std::string token;
    if (!find_token(token_file, token, error_) || !open_socket(address)) return false;
    // The hello is the first request on the socket, with the token as its only string value. It is
    // sent by number, without the method table.
    Reply welcome = request(kHelloMethod, {token});
    // A refused client is left unconnected, and the code stays in refusal_ for the caller. The
    // server's text follows the prefix in error_.
    if (welcome.code != 0) {
        refusal_ = welcome.code;
        const char* what = welcome.code == kNotAuthenticated ? "not authenticated: "
                           : welcome.code == kServerBusy     ? "server busy: "
                                                             : "the hello was not answered: ";
        error_ = what + welcome.bytes;
        close();
        return false;
    }
    return true;
}

bool Client::open_socket(const std::string& address) {
    // "unix:/run/x.sock" gives the path "/run/x.sock". The path must fit sun_path together with
    // its terminating NUL, hence >=.
    if (address.rfind("unix:", 0) == 0) {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::string path = address.substr(5);
        if (path.size() >= sizeof where.sun_path) {
            error_ = "socket path too long";
            return false;
        }
        std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
            error_ = std::strerror(errno);
            close();
            return false;
        }
        return true;
    }
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        error_ = "address is not HOST:PORT or unix:PATH";
        return false;
    }
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
    if (::inet_pton(AF_INET, address.substr(0, colon).c_str(), &where.sin_addr) != 1) {
        error_ = "not an IPv4 address";
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // With TCP_NODELAY, each single-write request frame leaves at once instead of waiting for
    // earlier data to be acknowledged.
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        error_ = std::strerror(errno);
        close();
        return false;
    }
    return true;
}

// recv may return fewer bytes than asked for, so this loops. It returns false on peer close or on
// any error other than EINTR, leaving `into` partly filled.
bool Client::read_exact(void* into, size_t n) {
    auto* at = static_cast<char*>(into);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::recv(fd_, at + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Each value is tag 1, a uint32 length and the bytes, or tag 2 and an int32. A single integer
// value makes 9 header bytes plus 5, so 14 body bytes in an 18-byte frame.
Reply Client::request(int16_t method_number, const std::vector<Value>& values) {
    std::string body;
    put<uint8_t>(body, 1);
    put<int16_t>(body, 0);
    put<int16_t>(body, method_number);
    put<int16_t>(body, 0);
    put<uint16_t>(body, static_cast<uint16_t>(values.size()));
    for (const Value& v : values) {
        if (const std::string* text = std::get_if<std::string>(&v)) {
            put<uint8_t>(body, 1);
            put<uint32_t>(body, static_cast<uint32_t>(text->size()));
            body += *text;
        } else {
            put<uint8_t>(body, 2);
            put<int32_t>(body, std::get<int32_t>(v));
        }
    }
    std::string frame;
    put<uint32_t>(frame, static_cast<uint32_t>(body.size()));
    frame += body;
    Reply reply;
    if (fd_ < 0) return refused("not connected");
    size_t sent = 0;
    // A partial send continues from where it stopped. With MSG_NOSIGNAL, a closed peer gives an
    // error instead of SIGPIPE.
    while (sent < frame.size()) {
        ssize_t w = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        // A server that refused at once has written why before it closed: read that.
        if (w <= 0) break;
        sent += static_cast<size_t>(w);
    }
    std::string head(4, '\0');
    if (!read_exact(head.data(), 4)) return refused("the connection is closed");
    std::string answer(get<uint32_t>(head, 0), '\0');
    // A reply needs at least the 4-byte code and the tag byte.
    if (answer.size() < 5 || !read_exact(answer.data(), answer.size())) return refused("the reply is cut short");
    reply.code = get<int32_t>(answer, 0);
    uint8_t tag = static_cast<uint8_t>(answer[4]);
    // Tag 1 carries bytes and tag 3 carries a count. Any other tag leaves only the code set.
    if (tag == 1 && answer.size() >= 9) {
        uint32_t n = get<uint32_t>(answer, 5);
        reply.has_bytes = true;
        reply.bytes = answer.substr(9, n);
    } else if (tag == 3 && answer.size() >= 9) {
        reply.count = get<int32_t>(answer, 5);
    }
    return reply;
}

Reply Client::call(const std::string& method, const std::vector<Value>& values) {
    const risk_method* m = find_method(method);
    // A slot of 0 marks an entry that cannot be called. This check and the arity check happen
    // before anything is sent, so a bad call never reaches the server.
    if (!m || m->slot == 0) return refused("the Risk interface has no method " + method);
    if (static_cast<int>(values.size()) != m->arity) return refused(method + " takes " + std::to_string(m->arity) + " values");
    // Numbers 0 and 1 are add_ref and release, so slot n is sent as n + 2; slot 3 goes out as
    // method 5.
    return request(static_cast<int16_t>(m->slot + 2), values);
}

Reply Client::add_ref() { return request(0, {}); }
Reply Client::release() { return request(1, {}); }

}  // namespace velmora

// The connections waiting for their hello, read by the listener without blocking (hello_gate.h).
#include "runtime/om/server/hello_gate.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/print.h"
#include "runtime/om/server/frame_codec.h"
#include "runtime/om/server/token_file.h"

namespace qor::om {

namespace {

using Clock = std::chrono::steady_clock;

// Reads into [at, at + n) what the socket holds now: bytes read, 0 when the peer closed, -1
// when nothing is there yet, -2 on an error.
ssize_t read_some(int fd, uint8_t* at, size_t n) {
    for (;;) {
        ssize_t r = ::recv(fd, at, n, MSG_DONTWAIT);
        if (r >= 0) return r;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

}  // namespace

void refuse_unauthenticated(int fd, const std::string& peer, const std::string& why) {
    std::vector<uint8_t> frame =
        wire::encode_reply(wire::NOT_AUTHENTICATED, wire::REPLY_BYTES, why.data(), static_cast<uint32_t>(why.size()));
    // The frame is small and the socket's buffer empty: it goes in one call or not at all, and
    // the listener never waits on a peer that does not read.
    ssize_t ignored = ::send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    ::close(fd);
    xpslog("NOTE: The component server refused the connection from %s: not authenticated, %s.", peer.c_str(),
           why.c_str());
}

void gate_take(HelloGate& gate, int fd, std::string peer) {
    while (gate.waiting.size() >= gate.cap) {
        WaitingConnection oldest = gate.waiting.front();
        gate.waiting.pop_front();
        refuse_unauthenticated(oldest.fd, oldest.peer,
                               "more than " + std::to_string(gate.cap) + " connections wait for their hello");
    }
    WaitingConnection c;
    c.fd = fd;
    c.peer = std::move(peer);
    c.deadline = Clock::now() + std::chrono::milliseconds(gate.timeout_ms);
    gate.waiting.push_back(std::move(c));
}

HelloState gate_read(const HelloGate& gate, WaitingConnection& c, std::string& why) {
    if (c.head_got < sizeof c.head) {
        ssize_t r = read_some(c.fd, c.head + c.head_got, sizeof c.head - c.head_got);
        if (r == 0 || r == -2) return HelloState::gone;
        if (r < 0) return HelloState::incomplete;
        c.head_got += static_cast<size_t>(r);
        if (c.head_got < sizeof c.head) return HelloState::incomplete;
        uint32_t length = c.head[0] | (uint32_t{c.head[1]} << 8) | (uint32_t{c.head[2]} << 16) | (uint32_t{c.head[3]} << 24);
        if (length == 0 || length > wire::HELLO_LIMIT) {
            why = "the first frame has " + std::to_string(length) + " bytes, a hello 1 to " +
                  std::to_string(wire::HELLO_LIMIT);
            return HelloState::refused;
        }
        c.body.resize(length);
    }
    // Exactly the hello's bytes are read: what follows it is the worker's to read.
    ssize_t r = read_some(c.fd, c.body.data() + c.body_got, c.body.size() - c.body_got);
    if (r == 0 || r == -2) return HelloState::gone;
    if (r < 0) return HelloState::incomplete;
    c.body_got += static_cast<size_t>(r);
    if (c.body_got < c.body.size()) return HelloState::incomplete;
    std::string token;
    why = wire::read_hello(c.body.data(), c.body.size(), token);
    if (!why.empty()) return HelloState::refused;
    if (gate.check_token && !same_token(token, gate.token)) {
        why = token.empty() ? "the hello carries no token" : "wrong token";
        return HelloState::refused;
    }
    return HelloState::admitted;
}

void gate_expire(HelloGate& gate) {
    auto now = Clock::now();
    for (auto it = gate.waiting.begin(); it != gate.waiting.end();) {
        if (it->deadline > now) {
            ++it;
            continue;
        }
        refuse_unauthenticated(it->fd, it->peer, "no hello within " + std::to_string(gate.timeout_ms) + " ms");
        it = gate.waiting.erase(it);
    }
}

int gate_next_wait_ms(const HelloGate& gate) {
    if (gate.waiting.empty()) return -1;
    auto first = gate.waiting.front().deadline;
    for (const WaitingConnection& c : gate.waiting) first = std::min(first, c.deadline);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

WaitingConnection gate_remove(HelloGate& gate, int fd) {
    for (auto it = gate.waiting.begin(); it != gate.waiting.end(); ++it) {
        if (it->fd != fd) continue;
        WaitingConnection c = std::move(*it);
        gate.waiting.erase(it);
        return c;
    }
    return {};
}

}  // namespace qor::om

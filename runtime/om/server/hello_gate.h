// Connections that have not said their hello yet. The listener reads each hello itself, a few
// bytes at a time as they come and within the hello time limit, so that a connection that never
// authenticates costs a descriptor and a few hundred bytes, never a worker. Their number has its
// own cap: beyond it the oldest waiting connection is closed.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qor::om {

struct WaitingConnection {
    int fd = -1;
    std::string peer;                                   // the address logged with a refusal
    std::chrono::steady_clock::time_point deadline;     // the hello must be whole by then
    uint8_t head[4] = {};
    size_t head_got = 0;
    std::vector<uint8_t> body;                          // sized once the length word is whole
    size_t body_got = 0;
};

struct HelloGate {
    std::string token;          // what a hello must carry
    bool check_token = true;    // false with --no-token (Unix sockets only)
    int timeout_ms = 5000;
    size_t cap = 64;
    std::deque<WaitingConnection> waiting;              // oldest first
};

enum class HelloState { incomplete, admitted, refused, gone };

// Takes a new connection into the gate; the oldest one beyond the cap is refused.
void gate_take(HelloGate& gate, int fd, std::string peer);
// Reads what has come on one waiting connection, without blocking. `refused` sets why; `gone`
// means the peer closed before its hello was whole.
HelloState gate_read(const HelloGate& gate, WaitingConnection& c, std::string& why);
// Answers "not authenticated" with the reason, logs it with the peer's address and closes.
void refuse_unauthenticated(int fd, const std::string& peer, const std::string& why);
// Refuses the connections whose time for the hello has passed.
void gate_expire(HelloGate& gate);
// Milliseconds until the next hello time limit passes; -1 when none waits.
int gate_next_wait_ms(const HelloGate& gate);
// Removes a connection from the gate by descriptor (not closing it).
WaitingConnection gate_remove(HelloGate& gate, int fd);

}  // namespace qor::om

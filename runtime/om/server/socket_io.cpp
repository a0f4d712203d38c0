// Whole reads and writes on a socket, with the time limits of a frame (socket_io.h).
#include "runtime/om/server/socket_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>

namespace qor::om {

// The deadline covers the whole read, not each recv: with a 10000 ms limit and bytes arriving in
// pieces, each poll waits only for what remains. timeout_ms < 0 makes poll wait with -1.
ReadResult read_exact(int fd, void* into, size_t n, int timeout_ms) {
    auto* at = static_cast<uint8_t*>(into);
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    while (got < n) {
        int wait = -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return ReadResult::timed_out;
            wait = static_cast<int>(left);
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        // An interrupted poll is retried, and the remaining time is computed again first.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return ReadResult::failed;
        if (ready == 0) return ReadResult::timed_out;
        ssize_t r = ::recv(fd, at + got, n - got, 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r < 0) return ReadResult::failed;
        // An end before any byte is a clean close between frames; an end in mid-read is a failure.
        if (r == 0) return got == 0 ? ReadResult::closed : ReadResult::failed;
        got += static_cast<size_t>(r);
    }
    return ReadResult::done;
}

// Partial sends are continued from where they stopped. MSG_NOSIGNAL turns a vanished peer into
// EPIPE instead of a SIGPIPE that would end the process.
bool write_frame(int fd, const std::vector<uint8_t>& frame) {
    size_t sent = 0;
    while (sent < frame.size()) {
        iovec part{const_cast<uint8_t*>(frame.data() + sent), frame.size() - sent};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        ssize_t w = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        // A zero-byte send also counts as failure, so the loop cannot spin.
        if (w <= 0) return false;
        sent += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace qor::om

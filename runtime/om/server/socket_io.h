// Reading and writing whole frames on a connected socket with time limits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor::om {

enum class ReadResult { done, closed, timed_out, failed };

// Reads exactly n bytes; timeout_ms < 0 waits without limit. `closed` when the peer ended the
// connection before the first byte.
ReadResult read_exact(int fd, void* into, size_t n, int timeout_ms);
// Writes a whole frame in one call where the socket takes it; false when the peer is gone.
bool write_frame(int fd, const std::vector<uint8_t>& frame);

}  // namespace qor::om

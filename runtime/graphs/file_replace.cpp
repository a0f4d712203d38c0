// Writing a page or an SVG file whole or not at all: the text goes to a temporary file beside
// the target, is flushed to disk, and is renamed over the target.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include "host/graphs.h"

int qor_graph_write_file(const std::string& path, const std::string& text, std::string* error) {
    const auto fail = [&](const std::string& what, const std::string& temporary) {
        if (error != nullptr) *error = what + " " + path + ": " + std::strerror(errno);
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return 1;
    };
    if (path.empty()) {
        errno = EINVAL;
        return fail("cannot write", "");
    }
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return fail("cannot create a temporary file for", "");
    ::fchmod(fd, 0644);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return fail("cannot write", temporary);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return fail("cannot write", temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot rename the temporary file to", temporary);
    return 0;
}

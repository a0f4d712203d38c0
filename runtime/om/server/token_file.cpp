// The token of the component server and its file (token_file.h).
#include "runtime/om/server/token_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/storage/private_directory.h"

namespace qor::om {

namespace {

// Makes a directory of the user's alone unless it is there; false, with the reason added to
// `why`, when it cannot be had or one there is not the user's own: whoever else may write in it
// could take the token file's name before the server or put another file in its place.
bool private_directory(const std::string& path, std::string& why) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why += path + " cannot be made (" + std::strerror(errno) + "); ";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why += path + " cannot be opened (" + std::strerror(errno) + "); ";
        return false;
    }
    const char* refusal = qor::runtime::private_directory_refusal(fd);
    ::close(fd);
    if (refusal == nullptr) return true;
    why += path + " is not used: " + refusal + "; ";
    return false;
}

}  // namespace

std::string draw_token() {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    std::memset(bytes, 0, sizeof bytes);
    return token;
}

std::string default_token_path(const std::string& first_socket_path, int first_port, std::string& why) {
    if (!first_socket_path.empty()) return first_socket_path + ".token";
    std::string name = "/serve-" + std::to_string(first_port) + ".token";
    std::string refused;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        std::string directory = std::string(runtime) + "/velmora";
        if (private_directory(directory, refused)) return directory + name;
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        // The file's own directory must be the user's, as the methods cache's must; ~/.cache is
        // only made when missing.
        std::string cache = std::string(home) + "/.cache";
        std::string directory = cache + "/qor";
        (void)::mkdir(cache.c_str(), 0700);
        if (private_directory(directory, refused)) return directory + name;
    }
    why = "there is no place for the token file (" + refused +
          "$XDG_RUNTIME_DIR and $HOME do not serve): give --token-file";
    return "";
}

std::string write_token_file(const std::string& path, const std::string& token) {
    // The directory is checked as the default places are: whoever else may write in it could take
    // the file's name before the server or replace the file once written.
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd < 0)
        return "the token file's directory " + directory + " cannot be opened: " + std::strerror(errno);
    const char* refusal = qor::runtime::private_directory_refusal(directory_fd);
    ::close(directory_fd);
    if (refusal != nullptr)
        return "the token file's directory " + directory + " is not used: " + refusal +
               " (give a directory of your own)";
    // Written whole under a temporary name, then linked into place: link() never replaces a file,
    // so the name is taken exclusively and no reader sees half a token.
    std::string temporary = path + ".new-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot create the token file " + temporary + ": " + std::strerror(errno);
    std::string line = token + "\n";
    bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    written = ::close(fd) == 0 && written;
    if (!written) {
        std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        return "cannot write the token file " + temporary + ": " + why;
    }
    int linked = ::link(temporary.c_str(), path.c_str());
    int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked != 0 && link_error == EEXIST)
        return "the token file " + path + " exists already (another server's, or left by one that was killed: remove it)";
    if (linked != 0) return "cannot make the token file " + path + ": " + std::strerror(link_error);
    return "";
}

bool same_token(std::string_view presented, std::string_view expected) {
    if (presented.size() != expected.size() || expected.empty()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        difference = static_cast<unsigned char>(difference | (presented[i] ^ expected[i]));
    return difference == 0;
}

}  // namespace qor::om

// Writing a page or an SVG file whole or not at all, through the writer every step that replaces
// files shares: a staging file beside the target, synced, renamed over it; a target that is not a
// regular file is refused, and a directory that does not exist is not made.
#include <cstring>
#include <string>

#include "host/graphs.h"
#include "runtime/storage/replaced_files.h"

int qor_graph_write_file(const std::string& path, const std::string& text, std::string* error) {
    if (path.empty()) {
        if (error != nullptr) *error = "cannot write a file without a name";
        return 1;
    }
    const char* kind = "";
    const int failure = qor::runtime::write_file_replacing(path, text, &kind);
    if (failure == 0) return 0;
    if (failure == qor::runtime::kPlaceNotRegular) {
        if (error != nullptr) *error = qor::runtime::not_regular_file_refusal(path, kind);
        return 2;
    }
    if (error != nullptr) *error = "cannot write " + path + ": " + std::strerror(failure);
    return 1;
}

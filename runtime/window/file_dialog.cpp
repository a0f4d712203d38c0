// The host's file chooser without a window (wuxopsl, host/editor_window.h): the answer the
// caller hands in, or a path typed on the window's terminal, checked against the filters
// offered and required to be a file that can be read.
#include <fnmatch.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/editor_window.h"
#include "host/print.h"
#include "runtime/core/service_guard.h"

namespace {

std::string joined(const std::vector<std::string>& filters) {
    std::string text;
    for (const std::string& filter : filters) text += (text.empty() ? "" : ", ") + filter;
    return text;
}

// A filter applies to the file's own name, as a chooser lists the files of one directory.
bool matches_a_filter(const std::vector<std::string>& filters, const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string& filter : filters)
        if (::fnmatch(filter.c_str(), name.c_str(), 0) == 0) return true;
    return false;
}

}  // namespace

int wuxopsl(qor_window* window, const std::vector<std::string>& filters, std::string* path) try {
    if (path->empty() && window != nullptr && window->terminal) {
        std::string typed;
        if (fmio(window, 2, "File (" + joined(filters) + "): ", &typed) != 0) return 1;
        *path = typed;
    }
    if (path->empty()) return 1;
    if (!matches_a_filter(filters, *path)) {
        xpslog("%1zThe file %s is not one of the kinds offered (%s).", path->c_str(), joined(filters).c_str());
        return 1;
    }
    struct stat info;
    if (::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        xpslog("%1zThe file %s cannot be chosen: it is not a file that can be read.", path->c_str());
        return 1;
    }
    return 0;
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)

// The results directory of an output record brought into another environment, when an environment
// is converted or an output imported: one run's set copied (a reader of the directory), each file
// staged beside its place and renamed into place only when complete, so that no half-copied
// result is ever found.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/catalog_lists.h"
#include "catalog/environment.h"
#include "catalog/form_items.h"
#include "host/files.h"
#include "host/print.h"

namespace {

namespace fs = std::filesystem;
using form_items::view_of;

std::string directory_of(const RSKPATHNAME& path) {
    std::string text(path.buffer, path.name.length);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

int copy_output_files(const std::string& from, const std::string& to, const std::string& what,
                      std::vector<std::string>* failed) {
    const auto note = [](void* context, const char* path) { static_cast<std::vector<std::string>*>(context)->push_back(path); };
    const int rc = qor_results_copy(from.c_str(), to.c_str(), what.c_str(), note, failed);
    if (rc != 0 && failed->empty()) failed->push_back(from);
    return rc == 0 ? 0 : 1;
}

int copy_output_directory(const RSKENV* source, const RSKENV* target, qor_list_id definition) {
    RSOCHAR name{}, path{};
    if (rsogetc(definition, "NAME", -1, &name) != 0 || rsogetc(definition, "PATH", -1, &path) != 0) return 1;
    // The results are where the record says when that directory is there, else in the
    // source's output path under the output's name.
    std::error_code ignored;
    fs::path from(std::string(view_of(path)));
    if (from.empty() || !fs::is_directory(from, ignored))
        from = fs::path(directory_of(source->outpath)) / std::string(view_of(name));
    const fs::path to = fs::path(directory_of(target->outpath)) / std::string(view_of(name));
    int result = 0;
    std::error_code made;
    fs::create_directories(to, made);
    if (made) {
        const std::string shown = to.string();
        xpmlog(598, 3854, static_cast<int>(shown.size()), shown.data(), static_cast<int>(name.length), name.text);
        return 1;
    }
    // An output whose results are gone keeps its record; there is nothing to copy.
    std::vector<std::string> failed;
    if (fs::is_directory(from, ignored))
        result = copy_output_files(from.string(), to.string(), "The output " + std::string(view_of(name)), &failed);
    for (const std::string& shown : failed)
        xpmlog(598, 3854, static_cast<int>(shown.size()), shown.data(), static_cast<int>(name.length), name.text);
    const std::string new_path = to.string();
    const RSOCHAR path_value{new_path.size(), new_path.size(), new_path.data()};
    if (rsosetc(definition, "PATH", -1, &path_value) != 0) return 1;
    return result;
}

// The results directory of an output record brought into another environment, when an environment
// is converted or an output imported: every file copied, each one staged beside its place and
// renamed into place only when complete, so that no half-copied result is ever found.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include <unistd.h>

#include "catalog/catalog_lists.h"
#include "catalog/environment.h"
#include "catalog/form_items.h"
#include "host/print.h"

namespace {

namespace fs = std::filesystem;
using form_items::view_of;

std::string directory_of(const RSKPATHNAME& path) {
    std::string text(path.buffer, path.name.length);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// One file copied under a staging name (one that a sweep of a dead process's leftovers knows),
// then renamed into place. False when it failed (the staging file is removed).
bool copy_one(const fs::path& from, const fs::path& to) {
    const fs::path staged = to.string() + "." + std::to_string(getpid()) + "-0.qortmp";
    std::error_code failed;
    fs::copy_file(from, staged, fs::copy_options::overwrite_existing, failed);
    if (!failed) fs::rename(staged, to, failed);
    if (failed) {
        std::error_code ignored;
        fs::remove(staged, ignored);
        return false;
    }
    return true;
}

// Whether a file of the directory is one of its results: not a hidden file (the directory's lock)
// nor what a writer stages or sets aside while it replaces a result.
bool result_file(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    return name.find(".qortmp") == std::string::npos && name.find(".qorstaged") == std::string::npos &&
           name.find(".qoraside") == std::string::npos;
}

}  // namespace

int copy_output_files(const std::string& from, const std::string& to, std::vector<std::string>* failed) {
    std::error_code listed;
    fs::directory_iterator members(from, listed);
    if (listed) {
        failed->push_back(from);
        return 1;
    }
    int result = 0;
    for (const fs::directory_entry& each : members) {
        std::error_code ignored;
        if (!each.is_regular_file(ignored) || !result_file(each.path().filename().string())) continue;
        if (!copy_one(each.path(), fs::path(to) / each.path().filename())) {
            failed->push_back(each.path().string());
            result = 1;
        }
    }
    return result;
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
    if (fs::is_directory(from, ignored)) result = copy_output_files(from.string(), to.string(), &failed);
    for (const std::string& shown : failed)
        xpmlog(598, 3854, static_cast<int>(shown.size()), shown.data(), static_cast<int>(name.length), name.text);
    const std::string new_path = to.string();
    const RSOCHAR path_value{new_path.size(), new_path.size(), new_path.data()};
    if (rsosetc(definition, "PATH", -1, &path_value) != 0) return 1;
    return result;
}

// CheckFile: whether a name is a valid name of a catalog, a data set or a plain file, and
// whether that file exists, for reading or for writing, as the environment resolves names (its
// search paths under the SEARCH option). The reply's status is the answer: 0 valid and existing,
// 1 not valid or not found, 2 valid but not existing.
#include <cctype>
#include <cstring>
#include <string>

#include "common/files/names.h"
#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/engine_table.h"
#include "host/files.h"

namespace {

constexpr const char* kExists = " valid name and file exist.";

enum class FileKind { catalog, data_set, plain_file };

FileKind kind_of(const char* type) {
    const char first = type && type[0] ? static_cast<char>(std::toupper(static_cast<unsigned char>(type[0]))) : 'E';
    if (first == 'E') return FileKind::catalog;
    if (first == 'D') return FileKind::data_set;
    return FileKind::plain_file;
}

void answer(RSKSVCCTX* c, int status, const char* message) {
    c->status = status;
    if (message) svc_note(c, "%s", message);
}

// Reading: the engine's resolution answers 0 found, 2 not found, 1 not a valid name.
void check_for_reading(RSKSVCCTX* c, const std::string& name, FileKind kind) {
    const RSKNAMEREC spec = svc_name_record(name);
    char libref[kRskLibrefCapacity + 1] = {};
    member_name member{};
    char path[QOR_PATH_MAX] = {};
    const char* type = kind == FileKind::catalog ? "CATALOG " : "DATASET ";
    const int rc = engine_routine<EngineSlot::rskpthg>()(c->control, &spec, type, 1, libref, &member, path, 0);
    if (kind == FileKind::catalog) {
        if (rc == 2) answer(c, 2, "valid filename but the file doesn't exist.");
        else if (rc != 0) answer(c, 1, "Invalid filename.");
        else answer(c, 0, kExists);
        return;
    }
    answer(c, rc == 0 ? 0 : (rc == 2 ? 2 : 1), rc == 0 ? kExists : nullptr);
}

// Writing: the name must resolve to a library and member; the member is then looked for there
// as the kind asked about (a data set as a data set, a catalog as a catalog).
void check_for_writing(RSKSVCCTX* c, const std::string& name, FileKind kind) {
    char libref[kRskLibrefCapacity + 1] = {};
    member_name member{};
    char physical[QOR_PATH_MAX] = {};
    const char* type = kind == FileKind::catalog ? "CATALOG " : "DATASET ";
    const int rc = engine_routine<EngineSlot::rskpthw>()(c->control, name.data(), static_cast<int>(name.size()), type,
                                                       libref, &member, physical, 0);
    if (rc != 0) {
        answer(c, rc == 2 ? 2 : 1, "Invalid filename");
        return;
    }
    int length = member.length;
    while (length > 0 && member.text[length - 1] == ' ') --length;
    const int exists = xdfxst2(libref, member.text, length, kind == FileKind::catalog ? "CATALOG " : "DATA    ");
    if (exists == 0) answer(c, 0, kExists);
    else answer(c, 2, "valid filename but the file doesn't exist");
}

void check_plain_file(RSKSVCCTX* c, const std::string& name) {
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) {
        char out[QOR_PATH_MAX] = {};
        if (engine_routine<EngineSlot::rskpthz>()(c->control, name.c_str(), out) == nullptr) {
            svc_fail(c, "ERROR: cannot find file %*s. in search path", static_cast<int>(name.size()), name.data());
            return;
        }
    } else if (zfexist(name.data(), static_cast<int>(name.size())) != 0) {
        svc_fail(c, "ERROR: cannot find file %*s.", static_cast<int>(name.size()), name.data());
        return;
    }
    answer(c, 0, kExists);
}

}  // namespace

// autosearchFlag "D..." turns the SEARCH option off and "E..." on for this call only.
const char* rskuvq_CheckFile(RSKSVCCTX* context, const char* fileName, const char* type, const char* inputOutputFlag,
                             const char* autosearchFlag, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        const std::string name = fileName ? fileName : "";
        const FileKind kind = kind_of(type);
        const bool output = inputOutputFlag && (inputOutputFlag[0] == 'o' || inputOutputFlag[0] == 'O');
        RSKOPTREC* options = c->control->options ? &c->control->options->current : nullptr;
        const uint8_t search_before = options ? options->search : 0;
        const char search = autosearchFlag ? static_cast<char>(std::toupper(static_cast<unsigned char>(autosearchFlag[0]))) : 0;
        if (options && search == 'D') options->search = 0;
        if (options && search == 'E') options->search = 1;
        if (kind == FileKind::plain_file) check_plain_file(c, name);
        else if (output) check_for_writing(c, name, kind);
        else check_for_reading(c, name, kind);
        if (options) options->search = search_before;
        return nullptr;
    });
}

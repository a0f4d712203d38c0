// Copying a model under new names, and a stored program's lines.
#include "modeleditor/model_copy_renamed.h"

#include <cctype>

#include "host/catalog.h"
#include "host/lists.h"
#include "host/model.h"
#include "host/print.h"
#include "modeleditor/specification_list.h"
#include "modeleditor/staged_save.h"

namespace {

// Returns an upper-case copy, so that rename keys and the names they are matched against compare
// without regard to case.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A name starts with a letter or underscore and goes on with letters, digits or underscores. The
// cast to unsigned char keeps characters above 127 out of the negative range that the ctype
// functions do not accept.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Fills the control's message with the set-421 message `number`. It does nothing when there is no
// control.
void put(model_control* control, int number) {
    if (control != nullptr) xpmstr(control->message, sizeof control->message, 421, number);
}

// The statements of the program `name` of an open catalog; false when it cannot be read.
bool program_lines(qor_catalog* catalog, std::string_view name, std::string_view type, std::vector<std::string>* lines) {
    // The stored program is read as a specification list. It counts only when its KIND item is "L"
    // and it has a SOURCE sublist, whose character items are the lines.
    qor_list* program = nullptr;
    const qor_list_id id = slnewl(&program, nullptr, 84);
    if (id == 0) return false;
    std::string_view kind;
    qor_list* source = nullptr;
    bool ok = read_spec(catalog, name, type, program, nullptr) == 0 && slgnc(program, "KIND", &kind) == 0 &&
              kind == "L" && slgnl(program, "SOURCE", &source) == 0 && source != nullptr;
    // Reading stops at the first item that cannot be read as a string, and the result is then
    // false.
    for (int i = 1; ok && i <= slcnt(source); ++i) {
        std::string line;
        ok = slstrng(source, i, &line) == 0;
        lines->push_back(line);
    }
    // The work list is freed by its id on every path once it has been made.
    slfree(id, 0);
    return ok;
}

// The SOURCE entry's lines; false when there is none.
bool source_lines(qor_catalog* catalog, std::string_view name, std::vector<std::string>* lines) {
    // The entry is read in 4096-byte chunks until a read fails or comes back short. For example,
    // 5000 bytes take a full read and then one of 904.
    qor_entry* entry = nullptr;
    if (xlmopen(catalog, name, "SOURCE", QOR_CO_INPUT, &entry) != 0) return false;
    std::string bytes;
    char buffer[4096];
    size_t got = 0;
    int rc = 0;
    do {
        rc = xcread(entry, buffer, sizeof buffer, &got);
        bytes.append(buffer, got);
    } while (rc == 0 && got == sizeof buffer);
    xlmclos(entry, 0);
    size_t start = 0;
    // Splits the bytes at newlines. A final newline adds no empty line, but "a\n\nb" gives three
    // lines: "a", "" and "b".
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        lines->push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// Feeds every line to a fresh model-source parser and then a closing statement. The text checks
// only when the parser reports it complete, and the parser is ended either way.
bool checks(const std::vector<std::string>& lines) {
    qor_model_source* source = nullptr;
    if (modintl(&source) != 0) return false;
    for (const std::string& line : lines) modprsl(source, line.c_str(), static_cast<int>(line.size()));
    const bool clean = modprsl(source, ";_q_U_i_T_;", -1) == QOR_MODPARSE_COMPLETE;
    modendl(source);
    return clean;
}

// A linear search on the upper-cased name. When an old name appears twice, the first pair wins.
// The pointer points into `renames` and is valid only while that vector is unchanged.
const std::string* renamed(const model_renames& renames, const std::string& name) {
    const std::string key = upper(name);
    for (const auto& [old_name, new_name] : renames)
        if (old_name == key) return &new_name;
    return nullptr;
}

// The role lists and parameter names of a specification renamed.
void rename_specification(qor_list* modspec, qor_list* parameters, const model_renames& renames) {
    // Missing roles and items that are not strings are skipped. A matching item is replaced in
    // place, so its position is kept.
    for (const char* role : {"ENDO", "EXOG", "INSTR", "CONTROL", "WEIGHT", "IDVARS", "TEMP", "OUTVARS"}) {
        qor_list* list = nullptr;
        if (slgnl(modspec, role, &list) != 0 || list == nullptr) continue;
        for (int i = 1; i <= slcnt(list); ++i) {
            std::string name;
            if (slstrng(list, i, &name) != 0) continue;
            if (const std::string* to = renamed(renames, name)) slsitmc(list, i, *to);
        }
    }
    if (parameters == nullptr) return;
    // Parameters are named items: each renamed one is stored again under its new name, in place.
    for (int i = 1; i <= slcnt(parameters); ++i) {
        std::string_view name;
        double value = 0;
        // An item that has no name or no numeric value is left alone.
        if (slni(parameters, i, &name) != 0 || slitmd(parameters, i, &value) != 0) continue;
        if (const std::string* to = renamed(renames, std::string(name))) {
            const std::string new_name = *to;
            // Deleting and then inserting at the same index keeps the count and order of items.
            // This keeps `i` valid for the rest of the loop.
            slditm(parameters, i);
            slinsd(parameters, value, i, new_name);
        }
    }
}

}  // namespace

// A scan of each line, one character at a time. Comment state carries over to the next line, but
// quote state starts empty on every line, so an unclosed quote ends at the end of its line.
std::vector<std::string> rename_source_names(const std::vector<std::string>& lines, const model_renames& renames) {
    std::vector<std::string> out;
    bool in_comment = false;
    for (const std::string& line : lines) {
        std::string result;
        char quote = 0;
        for (size_t i = 0; i < line.size();) {
            const char c = line[i];
            if (in_comment) {
                if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
                    result += "*/";
                    i += 2;
                    in_comment = false;
                } else {
                    result += c;
                    ++i;
                }
            } else if (quote != 0) {
                if (c == quote) quote = 0;
                result += c;
                ++i;
            } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
                result += "/*";
                i += 2;
                in_comment = true;
            } else if (c == '\'' || c == '"') {
                quote = c;
                result += c;
                ++i;
            } else if (name_start(c) && (i == 0 || (!name_char(line[i - 1]) && line[i - 1] != '.'))) {
                size_t j = i;
                while (j < line.size() && name_char(line[j])) ++j;
                const std::string word = line.substr(i, j - i);
                const std::string* to = renamed(renames, word);
                result += to != nullptr ? *to : word;
                i = j;
            } else if (name_char(c)) {
                // The rest of a number or of a name that is not renamed (after a point, say).
                size_t j = i;
                while (j < line.size() && name_char(line[j])) ++j;
                result += line.substr(i, j - i);
                i = j;
            } else {
                result += c;
                ++i;
            }
        }
        out.push_back(result);
    }
    return out;
}

// Null or empty lists give no pairs and true. On a malformed item the result is false, and `out`
// keeps the pairs read before it.
bool read_renames(const qor_list* list, model_renames* out) {
    out->clear();
    for (int i = 1; list != nullptr && i <= slcnt(list); ++i) {
        qor_list* pair = nullptr;
        std::string_view old_name, new_name;
        if (slitml(list, i, &pair) != 0 || pair == nullptr || slgnc(pair, "OLD", &old_name) != 0 ||
            slgnc(pair, "NEW", &new_name) != 0 || old_name.empty() || new_name.empty())
            return false;
        // A pair such as OLD=x NEW=X changes nothing, so it is dropped. Stored names are upper
        // case.
        if (upper(old_name) == upper(new_name)) continue;
        out->emplace_back(upper(old_name), upper(new_name));
    }
    return true;
}

// The program is read with the request's own type, and the catalog is closed before anything is
// appended.
int mdlem2l(const model_request& request, model_control* control, qor_list* target) {
    qor_catalog* catalog = nullptr;
    std::vector<std::string> lines;
    bool ok = xlopen(request.libref, request.catalog, QOR_CO_INPUT, &catalog) == 0;
    if (ok) {
        ok = program_lines(catalog, upper(request.name), request.type, &lines);
        xlclose(catalog, 0);
    }
    if (!ok) {
        xpmlog(421, 3109);
        put(control, 3102);
        return -1;
    }
    for (const std::string& line : lines) {
        // Lines go in as unnamed character items at the end. If an insert fails, the items already
        // added stay in `target`.
        if (slinsc(target, line, QOR_SL_APPEND, "") != 0) {
            put(control, 3014);
            return -1;
        }
    }
    return 0;
}

int mdlemam(model_control* control, const model_request& request, qor_catalog* catalog, std::string_view name,
            std::string_view description, const model_renames& renames) {
    std::vector<std::string> lines;
    qor_catalog* from = nullptr;
    bool ok = xlopen(request.libref, request.catalog, QOR_CO_INPUT, &from) == 0;
    if (ok) {
        // The source is always the MODEL-type program of the request's catalog, whatever the
        // request's type.
        ok = program_lines(from, upper(request.name), "MODEL", &lines);
        xlclose(from, 0);
    }
    if (!ok) {
        xpmlog(421, 3109);
        put(control, 3102);
        return -1;
    }
    qor_entry* entry = nullptr;
    if (xlmopen(catalog, name, "SOURCE", QOR_CO_OUTPUT, &entry, description) != 0) return -1;
    for (const std::string& line : rename_source_names(lines, renames)) {
        if (xlmwrit(entry, line) != 0) {
            // A failed write discards the entry, so no partial SOURCE entry is kept.
            xlmclos(entry, QOR_CC_DISCARD);
            return -1;
        }
    }
    if (xlmclos(entry, 0) != 0) {
        // A failed commit leaves the handle open: give it up without writing.
        xlmclos(entry, QOR_CC_DISCARD);
        return -1;
    }
    return 0;
}

int mdlemap(model_control* control, const model_request& source, std::string_view libref, std::string_view catalog,
            std::string_view name, std::string_view type, std::string_view description, const qor_list* rename_list) {
    model_renames renames;
    // Malformed renames are refused before any catalog is opened.
    if (!read_renames(rename_list, &renames)) return kMdleBadName;
    qor_catalog* from = nullptr;
    if (xlopen(source.libref, source.catalog, QOR_CO_INPUT, &from) != 0) {
        if (control != nullptr)
            xpmstr(control->message, sizeof control->message, 421, 3008, static_cast<int>(source.libref.size()),
                   source.libref.data(), static_cast<int>(source.catalog.size()), source.catalog.data());
        return kMdleEntryUnopened;
    }
    const std::string source_name = upper(source.name);
    const std::string spec_type = upper(source.type) == "MODSPEC" ? "MODSPEC" : "MODPARMS";
    std::vector<std::string> lines;
    // Uses the SOURCE entry when there is one, and otherwise the program's lines. If both fail,
    // `lines` stays empty and the no-text branch below reports it.
    if (!source_lines(from, source_name, &lines)) program_lines(from, source_name, "MODEL", &lines);
    qor_list* spec = nullptr;
    const qor_list_id spec_id = slnewl(&spec, nullptr, 84);
    // When no list can be made, `read` takes the no-memory code, so the first branch below returns
    // kMdleNoMemory.
    const int read = spec_id != 0 ? read_spec(from, source_name, spec_type, spec, nullptr) : kMdleNoMemory;
    xlclose(from, 0);
    int rc = 0;
    const std::vector<std::string> text = rename_source_names(lines, renames);
    // The specification is judged first, so a model with neither specification nor text reports
    // 3111.
    if (read != 0) {
        put(control, 3111);
        rc = read == kMdleNoMemory ? kMdleNoMemory : kMdleNoSpecification;
    } else if (text.empty()) {
        put(control, 3107);
        rc = kMdleSourceUnreadable;
    } else if (!checks(text)) {
        put(control, 3155);
        rc = kMdleCompileFailed;
    } else {
        model_spec_lists parts;
        const std::string target_name = upper(name);
        const std::string target_type = upper(type) == "MODSPEC" ? "MODSPEC" : "MODPARMS";
        if (mdlesmk(spec, 1, &parts) != 0) {
            rc = kMdleNoMemory;
        } else {
            rename_specification(parts.modspec, parts.parameters, renames);
            // For example, libref "work", catalog "mods" and name "m1" give "WORK.MODS.M1.MODEL".
            slsnc(parts.modspec, "MODELFILE",
                  upper(libref) + "." + upper(catalog) + "." + target_name + ".MODEL");
            slsnc(parts.modspec, "MODELPATH", "");
            model_save_stage stage;
            mdle_stage_begin(&stage, upper(libref), upper(catalog), target_name);
            mdle_stage_source(&stage, text, description);
            // The source and the specification are staged and then committed together. If staging
            // fails, the commit is skipped, so neither entry is written.
            if (mdle_stage_list(&stage, target_type, spec, description) != 0 || mdle_commit(stage) != 0) {
                put(control, 3115);
                rc = kMdleSpecNotWritten;
            }
        }
    }
    // The specification list is freed on every path after it was made.
    if (spec_id != 0) slfree(spec_id, 0);
    return rc;
}

// Resolving a model's data set names: as written, then through the environment's paths.
#include "modeleditor/data_set_names.h"

#include <cctype>
#include <cstring>

#include "catalog/engine_calls.h"
#include "common/files/names.h"
#include "host/files.h"
#include "host/kit.h"

namespace {

// Sets all 8 bytes to blanks, then copies at most 8 characters in upper case, so longer text is
// cut: "mylibrary" becomes "MYLIBRAR".
void set_padded(char (&field)[8], std::string_view text) {
    std::memset(field, ' ', 8);
    for (size_t i = 0; i < text.size() && i < 8; ++i)
        field[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

// Drops trailing blanks and NULs from the 8-byte field; an all-blank field gives an empty view.
std::string_view stripped(const char (&field)[8]) {
    std::string_view text(field, 8);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

}  // namespace

int mdledat(RSKCON* con, bool input, std::string* name, std::string_view path, model_dataset_ref* out) {
    *out = model_dataset_ref{};
    if (name == nullptr || name->empty()) return -1;
    const char* parts[3] = {};
    int lengths[3] = {};
    const int count = znamdiv(name->data(), static_cast<int>(name->size()), parts, lengths);
    if (count == 0) return -1;
    // One part gives WORK.member.DATA; two parts keep type DATA; three parts set all of library,
    // member and type.
    std::string_view library = "WORK", member, type = "DATA";
    if (count == 1) {
        member = std::string_view(parts[0], static_cast<size_t>(lengths[0]));
    } else {
        library = std::string_view(parts[0], static_cast<size_t>(lengths[0]));
        member = std::string_view(parts[1], static_cast<size_t>(lengths[1]));
        if (count == 3) type = std::string_view(parts[2], static_cast<size_t>(lengths[2]));
    }
    set_padded(out->libref, library);
    set_padded(out->type, type);
    out->member = std::string(member);
    // A member longer than 32 characters skips this existence check and also fails the environment
    // step below, so it always ends in -1.
    if (member.size() <= 32 &&
        xdfxst2(out->libref, out->member.c_str(), static_cast<int>(out->member.size()), out->type) == 0)
        return 0;
    if (con == nullptr || member.empty() || member.size() > 32) return -1;

    // Through the environment: the path joined with the member, else the member alone.
    char joined[QOR_PATH_MAX];
    std::string_view spec = member;
    // The result starts at 2 (found by the member alone) and becomes 1 only after the path is
    // joined; a join that fails returns -1 and does not fall back to the member alone.
    int found = 2;
    if (!path.empty()) {
        const int length = zlnknam(joined, path.data(), static_cast<int>(path.size()), member.data(),
                                   static_cast<int>(member.size()));
        if (length <= 0) return -1;
        spec = std::string_view(joined, static_cast<size_t>(length));
        found = 1;
    }
    // Eight blanks plus a terminator; only the 8 blanks are later copied into out->libref.
    char libref[9] = "        ";
    member_name resolved{};
    char physical[QOR_PATH_MAX];
    int rc = 0;
    // Input names go to engine_rskpthg as a name record, and output names go to engine_rskpthw as
    // a pointer and a length.
    if (input) {
        const RSKNAMEREC record{0, static_cast<uint16_t>(spec.size()), const_cast<char*>(spec.data())};
        rc = engine_rskpthg(con, &record, out->type, libref, &resolved, physical, 0);
    } else {
        rc = engine_rskpthw(con, spec.data(), static_cast<int>(spec.size()), out->type, libref, &resolved, physical, 0);
    }
    // A zero rc with an empty resolved member still counts as not resolved.
    if (rc != 0 || resolved.length <= 0) return -1;
    std::memcpy(out->libref, libref, 8);
    out->member.assign(resolved.text, static_cast<size_t>(resolved.length));
    *name = std::string(stripped(out->libref)) + "." + out->member;
    return found;
}

// The two files of a portfolio-file record of the older release rewritten, record by record, in
// the current layout into the output path of a new environment, and read back whole under their
// new names before the record is kept. The older release's second library engine kept a name
// form's length and capacity in its address word (+4, +6); the current layout keeps them at +0
// (capacity) and +2 (length) and writes the address word zero. A file that the current engine
// wrote into a library of the older engine already has the current places: the header's
// definition name, which reads as the record's name only in the places the file was written
// with, tells the two apart. Everything else of the layout is the same and is copied as it stands.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_lists.h"
#include "catalog/environment.h"
#include "catalog/form_items.h"
#include "common/files/names.h"
#include "common/strings/fields.h"
#include "engine/tables/catalog_records.h"
#include "host/catalog.h"
#include "host/print.h"

namespace {

using form_items::view_of;

constexpr std::string_view kMemberType = "PUTILITY";
constexpr char kOlderEngine[] = "V612    ";
constexpr char kCurrentEngine[] = "V9      ";
constexpr char kStamp[] = "QJ 3.0  ";
constexpr size_t kStampAt = 4, kDefinitionAt = 12;
// Sizes and offsets of the instrument utility file layout (docs/formats.md).
constexpr size_t kHeaderBytes = 172, kRecordBytes = 428;
constexpr size_t kNameText = 32, kIdText = 256;
constexpr size_t kHeaderForms[] = {12, 92, 132};
constexpr size_t kRecordTypeName = 16, kRecordId = 56, kRecordSource = 320;
constexpr size_t kRecordValueLength = 4, kRecordQuad = 368, kRecordCash = 372;
constexpr uint32_t kValuesRecord = 3;
// An information member is named by the record's name and this suffix, cut to fit 32.
constexpr std::string_view kInfoSuffix = "Info";
constexpr size_t kMemberNameLimit = 32;
constexpr size_t kCopyChunk = 65536;

uint32_t get_u32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

int16_t get_i16(const unsigned char* at) { return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8))); }

// Where a file's name forms keep their length: the older engine's places, or the current ones.
enum class Forms { older, current };

// The text of a name form read in the given places; false for a length outside the form's text.
bool form_text(const unsigned char* form, size_t text_size, Forms forms, std::string_view* text) {
    const int16_t length = get_i16(form + (forms == Forms::older ? 4 : 2));
    if (length < 0 || static_cast<size_t>(length) > text_size) return false;
    *text = std::string_view(reinterpret_cast<const char*>(form + 8), static_cast<size_t>(length));
    return true;
}

// One name form moved from the older places to the current ones; false for a length outside the
// form's text (a damaged file).
bool convert_form(unsigned char* form, size_t text_size) {
    const int16_t length = get_i16(form + 4);
    const int16_t capacity = get_i16(form + 6);
    if (length < 0 || static_cast<size_t>(length) > text_size) return false;
    form[0] = static_cast<unsigned char>(capacity & 0xff);
    form[1] = static_cast<unsigned char>((capacity >> 8) & 0xff);
    form[2] = static_cast<unsigned char>(length & 0xff);
    form[3] = static_cast<unsigned char>((length >> 8) & 0xff);
    std::memset(form + 4, 0, 4);
    std::memset(form + 8 + length, 0, text_size - static_cast<size_t>(length));
    return true;
}

// A form brought into the current places: moved from the older ones, or checked where it is.
bool current_form(unsigned char* form, size_t text_size, Forms forms) {
    std::string_view text;
    return forms == Forms::older ? convert_form(form, text_size) : form_text(form, text_size, forms, &text);
}

// Reads exactly `length` bytes; false at an early end or a failure.
bool read_exact(qor_entry* entry, unsigned char* buffer, size_t length) {
    size_t got = 0;
    const int rc = xcread(entry, buffer, length, &got);
    return (rc == 0 || rc == static_cast<int>(QOR_C_END)) && got == length;
}

// Copies `length` bytes that follow a record unchanged; with no `to`, reads them only.
bool copy_bytes(qor_entry* from, qor_entry* to, uint64_t length) {
    std::vector<unsigned char> chunk(static_cast<size_t>(std::min<uint64_t>(length, kCopyChunk)));
    while (length > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, chunk.size()));
        if (!read_exact(from, chunk.data(), n) || (to != nullptr && xcwrite(to, chunk.data(), n) != 0)) return false;
        length -= n;
    }
    return true;
}

// True when the header is an instrument file's and names the definition `name` in the given
// places (the comparison ignores trailing blanks).
bool header_names(const unsigned char* header, Forms forms, std::string_view name) {
    std::string_view found;
    return std::memcmp(header + kStampAt, kStamp, 8) == 0 &&
           form_text(header + kDefinitionAt, kNameText, forms, &found) &&
           wzstcom(found.data(), static_cast<int>(found.size()), name.data(), static_cast<int>(name.size())) == 0;
}

// One member: the header, then every record with the bytes that follow it, its name forms put in
// the current places; with no `to`, the member is only read through, as a reader of the current
// layout reads it. `information` says which of the two members it is (what follows a record
// differs). True when it was read whole and its header names the definition `name`.
bool convert_member(qor_entry* from, qor_entry* to, bool information, Forms forms, std::string_view name) {
    unsigned char header[kHeaderBytes];
    if (!read_exact(from, header, sizeof header) || !header_names(header, forms, name)) return false;
    for (size_t at : kHeaderForms)
        if (!current_form(header + at, kNameText, forms)) return false;
    if (to != nullptr && xcwrite(to, header, sizeof header) != 0) return false;
    unsigned char record[kRecordBytes];
    for (;;) {
        size_t got = 0;
        const int rc = xcread(from, record, sizeof record, &got);
        if (got == 0 && (rc == 0 || rc == static_cast<int>(QOR_C_END))) return true;   // the end
        if (got != sizeof record) return false;
        if (!current_form(record + kRecordTypeName, kNameText, forms) || !current_form(record + kRecordId, kIdText, forms) ||
            !current_form(record + kRecordSource, kNameText, forms))
            return false;
        if (to != nullptr && xcwrite(to, record, sizeof record) != 0) return false;
        uint64_t following = 0;
        if (information)
            following = get_u32(record) == kValuesRecord ? get_u32(record + kRecordValueLength) : 0;
        else
            following = static_cast<uint64_t>(get_u32(record + kRecordValueLength)) + get_u32(record + kRecordQuad) +
                        get_u32(record + kRecordCash);
        if (!copy_bytes(from, to, following)) return false;
    }
}

// The places of the older file's forms, told by the data member's header: the older ones when
// its definition name reads as the record's name there, else the current ones when it reads so
// there; false when it reads as the record's name in neither (not this record's file).
bool forms_of(const std::string& library, std::string_view member, std::string_view name, Forms* forms) {
    qor_entry* entry = nullptr;
    if (xcopen({library, "", member, kMemberType, "", QOR_CO_INPUT}, &entry) != 0) return false;
    unsigned char header[kHeaderBytes];
    const bool read = read_exact(entry, header, sizeof header);
    xcclose(entry, 0);
    if (!read) return false;
    if (header_names(header, Forms::older, name)) *forms = Forms::older;
    else if (header_names(header, Forms::current, name)) *forms = Forms::current;
    else return false;
    return true;
}

// A library reference for a directory with the given engine ("" after a failure).
std::string library_for(const std::string& directory, const char* engine) {
    char libref[9] = {};
    int fresh = 0;
    if (zlibnam(directory.data(), static_cast<int>(directory.size()), libref, nullptr, nullptr, &fresh, engine) != 0)
        return "";
    std::string text(libref, strnlen(libref, 8));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string directory_of(const RSKPATHNAME& path) {
    std::string text(path.buffer, path.name.length);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// An open pair of members: the older one read, the new one written.
struct MemberPair {
    qor_entry* from = nullptr;
    qor_entry* to = nullptr;
};

bool open_pair(const std::string& from_library, std::string_view from_member, const std::string& to_library,
               std::string_view to_member, MemberPair* pair) {
    if (xcopen({from_library, "", from_member, kMemberType, "", QOR_CO_INPUT}, &pair->from) != 0) return false;
    return xcopen({to_library, "", to_member, kMemberType, "", QOR_CO_OUTPUT}, &pair->to) == 0;
}

// Closes the older member, and the new one committed (keep) or discarded.
bool close_pair(MemberPair* pair, bool keep) {
    if (pair->from != nullptr) xcclose(pair->from, 0);
    if (pair->to == nullptr) return false;
    return xcclose(pair->to, keep ? 0 : QOR_CC_DISCARD) == 0 && keep;
}

// Both members from the older library into the new one under their new names. Nothing is
// committed unless both were converted whole, so a failure leaves neither member behind.
bool convert_file_members(const std::string& from_library, std::string_view from_data, std::string_view from_info,
                          const std::string& to_library, std::string_view to_data, std::string_view to_info,
                          std::string_view name) {
    Forms forms = Forms::older;
    if (!forms_of(from_library, from_data, name, &forms)) return false;
    MemberPair data, info;
    bool whole = open_pair(from_library, from_data, to_library, to_data, &data) &&
                 open_pair(from_library, from_info, to_library, to_info, &info) &&
                 convert_member(data.from, data.to, false, forms, name) &&
                 convert_member(info.from, info.to, true, forms, name);
    whole = close_pair(&data, whole) && whole;
    // The information member goes last: a reader finds the pair complete or not at all.
    whole = close_pair(&info, whole) && whole;
    return whole;
}

// One converted member opened under its new name and read through whole in the current layout.
bool reads_back(const std::string& library, std::string_view member, bool information, std::string_view name) {
    qor_entry* entry = nullptr;
    if (xcopen({library, "", member, kMemberType, "", QOR_CO_INPUT}, &entry) != 0) return false;
    const bool whole = convert_member(entry, nullptr, information, Forms::current, name);
    xcclose(entry, 0);
    return whole;
}

// Removes a converted member that did not read back, so that no file the record does not name is
// left in the new environment's output path.
void remove_member(const std::string& directory, std::string_view member) {
    char file[QOR_PATH_MAX];
    int length = 0;
    const std::string type(kMemberType);
    if (zxname(file, &length, member.data(), static_cast<int>(member.size()), type.c_str(), directory.data(),
               static_cast<int>(directory.size())) != 0)
        return;
    std::error_code ignored;
    std::filesystem::remove(std::string(file, static_cast<size_t>(length)), ignored);
}

}  // namespace

std::string converted_info_member(std::string_view record_name) {
    const size_t keep = std::min(record_name.size(), kMemberNameLimit - kInfoSuffix.size());
    return std::string(record_name.substr(0, keep)) + std::string(kInfoSuffix);
}

int convert_portfolio_files(const RSKENV* source, const RSKENV* target, qor_list_id definition) {
    RSOCHAR name{}, path{}, data_member{}, info_member{};
    if (rsogetc(definition, "NAME", -1, &name) != 0 || rsogetc(definition, "FILENAME", -1, &data_member) != 0 ||
        rsogetc(definition, "INFONAME", -1, &info_member) != 0 || rsogetc(definition, "PATH", -1, &path) != 0)
        return 1;
    // The files are where the record's path says, else in the source's output path.
    std::string from_directory(view_of(path));
    while (from_directory.size() > 1 && from_directory.back() == '/') from_directory.pop_back();
    if (from_directory.empty()) from_directory = directory_of(source->outpath);
    if (from_directory.empty()) from_directory = directory_of(source->path);
    const std::string to_directory = directory_of(target->outpath);
    std::error_code made;
    std::filesystem::create_directories(to_directory, made);
    const std::string from_library = library_for(from_directory, kOlderEngine);
    const std::string to_library = library_for(to_directory, kCurrentEngine);
    if (from_library.empty() || to_library.empty()) return 1;
    const std::string new_data(view_of(name));
    const std::string new_info = converted_info_member(view_of(name));
    if (!convert_file_members(from_library, view_of(data_member), view_of(info_member), to_library, new_data,
                              new_info, view_of(name)))
        return 1;
    // The record is kept only once both files open and read whole under their new names.
    if (!reads_back(to_library, new_data, false, view_of(name)) || !reads_back(to_library, new_info, true, view_of(name))) {
        remove_member(to_directory, new_info);
        remove_member(to_directory, new_data);
        return 1;
    }
    // The record names its new members, in the new environment's output path.
    const RSOCHAR data_value{new_data.size(), new_data.size(), new_data.data()};
    const RSOCHAR info_value{new_info.size(), new_info.size(), new_info.data()};
    const RSOCHAR no_path{0, 0, ""};
    if (rsosetc(definition, "FILENAME", -1, &data_value) != 0 || rsosetc(definition, "INFONAME", -1, &info_value) != 0 ||
        rsosetc(definition, "PATH", -1, &no_path) != 0)
        return 1;
    return 0;
}

// The record a part of a divided run keeps beside its members ("partrun_1_1_2_3.txt"): a text
// file of lines, the first "qor part run 1", then "part a A p P", "ended 0" (or 1: the part's run
// did not end well), one line "member <file> <size> <digest>" per file the run wrote, and last
// "digest <hex>" of every line before it. The digest of a file is a 64-bit FNV-1a over its bytes
// taken eight at a time: it tells a member replaced or changed since from the one the run wrote.
#include "engine/files/part_record.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/files/names.h"
#include "host/print.h"

namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;
const char kTitle[] = "qor part run 1";

uint64_t add_bytes(uint64_t h, const unsigned char* at, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word = 0;
        for (int k = 0; k < 8; ++k) word |= static_cast<uint64_t>(at[i + static_cast<size_t>(k)]) << (8 * k);
        h = (h ^ word) * kPrime;
    }
    for (; i < length; ++i) h = (h ^ at[i]) * kPrime;
    return h;
}

std::string hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// Bytes 32 to 47 of a data set's header hold its creation and modification times, bytes 116 to
// 373 its label: a member put back from a copy of its rows (which a DATA step writes without the
// label) is the member its run wrote, and its digest leaves them out.
constexpr size_t kDataSetTimesAt = 32;
constexpr size_t kDataSetTimesBytes = 16;
constexpr size_t kDataSetLabelAt = 116;
constexpr size_t kDataSetLabelBytes = 258;

bool is_data_set(const std::string& path) {
    const std::string end = ".qor7bdat";
    return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
}

// The digest and size of a file: false when it cannot be read whole.
bool file_digest(const std::string& path, uint64_t* size, uint64_t* digest) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> buffer(1 << 20);
    uint64_t h = kOffsetBasis, total = 0;
    bool first = is_data_set(path);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (first && static_cast<size_t>(got) >= kDataSetLabelAt + kDataSetLabelBytes) {
            std::fill_n(buffer.begin() + kDataSetTimesAt, kDataSetTimesBytes, static_cast<unsigned char>(0));
            std::fill_n(buffer.begin() + kDataSetLabelAt, kDataSetLabelBytes, static_cast<unsigned char>(0));
        }
        first = false;
        // Chunks are a multiple of eight bytes: the words fall where one pass over the file puts them.
        h = add_bytes(h, buffer.data(), static_cast<size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    if (in.bad()) return false;
    *size = total;
    *digest = h;
    return true;
}

uint64_t text_digest(const std::string& text) {
    return add_bytes(kOffsetBasis, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string lower(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0' && *c != ' '; ++c)
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    return out;
}

// The directory of a library (blank-padded or NUL-ended reference): empty when not assigned.
std::string library_directory(const char* libref) {
    char name[9] = {};
    for (int i = 0; i < 8 && libref[i] != ' ' && libref[i] != '\0'; ++i) name[i] = libref[i];
    const char* path = nullptr;
    int length = 0;
    if (zlib2ph(name, &path, &length) != 0 || path == nullptr || length <= 0) return std::string();
    return std::string(path, static_cast<size_t>(length));
}

int32_t at_least_one(int32_t n) { return n > 0 ? n : 1; }

}  // namespace

std::string rsk_part_record_name(const int32_t parts[4]) {
    char name[80];
    std::snprintf(name, sizeof name, "partrun_%d_%d_%d_%d.txt", at_least_one(parts[0]), at_least_one(parts[1]),
                  at_least_one(parts[2]), at_least_one(parts[3]));
    return name;
}

std::string rsk_part_text(const int32_t parts[4]) {
    char text[64];
    if (parts[1] > 1)
        std::snprintf(text, sizeof text, "analysis part %d of %d", parts[0], parts[1]);
    else
        std::snprintf(text, sizeof text, "portfolio part %d of %d", at_least_one(parts[2]), at_least_one(parts[3]));
    return text;
}

int rsk_part_record_write(const std::string& directory, const int32_t parts[4], bool failed,
                          const std::vector<std::string>& paths) {
    std::ostringstream text;
    text << kTitle << "\n";
    text << "part " << at_least_one(parts[0]) << " " << at_least_one(parts[1]) << " " << at_least_one(parts[2]) << " "
         << at_least_one(parts[3]) << "\n";
    text << "ended " << (failed ? 1 : 0) << "\n";
    const std::string own = rsk_part_record_name(parts);
    for (const std::string& path : paths) {
        const std::string name = std::filesystem::path(path).filename().string();
        if (name == own || name.find(' ') != std::string::npos) continue;
        uint64_t size = 0, digest = 0;
        if (!file_digest(path, &size, &digest)) return 1;
        text << "member " << name << " " << size << " " << hex64(digest) << "\n";
    }
    std::string body = text.str();
    body += "digest " + hex64(text_digest(body)) + "\n";
    // Written beside its place under a name the result set passes over, then renamed into place.
    const std::string final_path = directory + "/" + own;
    const std::string temp_path = final_path + ".qortmp";
    {
        std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
        out << body;
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp_path, ignored);
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temp_path, final_path, error);
    if (error) {
        std::filesystem::remove(temp_path, error);
        return 1;
    }
    return 0;
}

void rsk_part_record_read(const char* libref, const int32_t parts[4], RSKPARTRECORD* record) {
    *record = RSKPARTRECORD{};
    for (int i = 0; i < 4; ++i) record->parts[i] = at_least_one(parts[i]);
    const std::string directory = library_directory(libref);
    if (directory.empty()) return;
    const std::string path = directory + "/" + rsk_part_record_name(parts);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return;
    record->found = true;
    record->damaged = true;
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > (64u << 20))
        return;
    std::ifstream in(path, std::ios::binary);
    std::string line, body;
    int line_number = 0;
    bool ended_seen = false, part_seen = false, digest_ok = false;
    while (std::getline(in, line)) {
        ++line_number;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (line_number == 1) {
            if (line != kTitle) return;
        } else if (word == "part") {
            int32_t held[4] = {0, 0, 0, 0};
            words >> held[0] >> held[1] >> held[2] >> held[3];
            if (!words || std::memcmp(held, record->parts, sizeof held) != 0) return;
            part_seen = true;
        } else if (word == "ended") {
            int ended = -1;
            words >> ended;
            if (!words || (ended != 0 && ended != 1)) return;
            record->failed = ended != 0;
            ended_seen = true;
        } else if (word == "member") {
            std::string name, digest;
            uint64_t size = 0;
            words >> name >> size >> digest;
            if (!words || digest.size() != 16) return;
            record->members[name] = {size, std::strtoull(digest.c_str(), nullptr, 16)};
        } else if (word == "digest") {
            std::string digest;
            words >> digest;
            digest_ok = digest == hex64(text_digest(body));
            break;
        } else {
            return;
        }
        body += line + "\n";
    }
    if (digest_ok && part_seen && ended_seen && !std::getline(in, line)) record->damaged = false;
    if (record->damaged) record->members.clear();
}

bool rsk_part_member_present(const char* libref, const char* member, const char* extension) {
    const std::string directory = library_directory(libref);
    if (directory.empty()) return false;
    std::error_code error;
    return std::filesystem::exists(directory + "/" + lower(member) + extension, error);
}

int rsk_part_member_check(const char* libref, const RSKPARTRECORD& record, const char* member, const char* extension) {
    if (!record.found) return RSKPART_MEMBER_BOUND;
    const std::string name = lower(member) + extension;
    const auto listed = record.members.find(name);
    const std::string directory = library_directory(libref);
    const std::string path = directory + "/" + name;
    std::error_code error;
    const bool present = !directory.empty() && std::filesystem::exists(path, error);
    if (listed == record.members.end()) return present ? RSKPART_MEMBER_NOT_LISTED : RSKPART_MEMBER_BOUND;
    if (!present) return RSKPART_MEMBER_ABSENT;
    uint64_t size = 0, digest = 0;
    if (!std::filesystem::is_regular_file(path, error) || !file_digest(path, &size, &digest) ||
        size != listed->second.first || digest != listed->second.second)
        return RSKPART_MEMBER_CHANGED;
    return RSKPART_MEMBER_BOUND;
}

std::string rsk_part_member_reason(int verdict, const int32_t parts[4]) {
    const std::string part = rsk_part_text(parts);
    switch (verdict) {
    case RSKPART_MEMBER_NOT_LISTED:
        return "it was not written by the run of " + part +
               " that wrote the part's other members (an earlier run left it, or it was copied there)";
    case RSKPART_MEMBER_CHANGED:
        return "it is not as the run of " + part + " wrote it (replaced or changed since)";
    case RSKPART_MEMBER_ABSENT:
        return "the run of " + part + " wrote it and the library no longer holds it";
    default:
        return "it is the part's";
    }
}

void rsk_part_say_failed(const char* libref, const RSKPARTRECORD& record, const char* kind, const char* member) {
    char name[9] = {};
    for (int i = 0; i < 8 && libref[i] != ' ' && libref[i] != '\0'; ++i) name[i] = libref[i];
    const std::string part = rsk_part_text(record.parts);
    xpslog("%1zThe run of %s in library %s failed (its record %s says so): the %s %s holds what that run wrote "
           "before it failed, and the results combined from it are missing what failed.",
           part.c_str(), name, rsk_part_record_name(record.parts).c_str(), kind, member);
}

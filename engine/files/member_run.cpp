// The rule for the run that wrote a member read back: its base date must be this run's, and
// another project's member is said (engine/files/member_run.h).
#include "engine/files/member_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/tables/control_structure.h"
#include "engine/tables/run_block.h"
#include "host/dates.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

void add_byte(uint64_t& h, unsigned char c) {
    h ^= c;
    h *= kPrime;
}

}  // namespace

uint64_t rsk_project_identity(const RSKRUNBLOCK* block) {
    if (block == nullptr) return 0;
    uint64_t h = kOffsetBasis;
    const RSKNAMEREC& name = block->project_name.name;
    for (int i = 0; name.text != nullptr && i < name.length; ++i) {
        const char c = name.text[i];
        add_byte(h, static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    add_byte(h, static_cast<unsigned char>(name.text != nullptr ? name.length : 0));
    uint64_t bits;
    std::memcpy(&bits, &block->base_date, sizeof bits);
    for (int i = 0; i < 8; ++i) add_byte(h, static_cast<unsigned char>(bits >> (8 * i)));
    return h != 0 ? h : 1;
}

void rsk_member_date_text(double date, char* out, size_t size) {
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    int month = 0, day = 0, year = 0;
    if (qor::is_missing(date) || !std::isfinite(date) || zidmdyd(&month, &day, &year, std::floor(date)) != 0 ||
        month < 1 || month > 12) {
        std::snprintf(out, size, ".");
        return;
    }
    std::snprintf(out, size, "%02d%s%04d", day, months[month - 1], year);
}

int rsk_member_verdict(const RSKCON* con, const RSKMEMBERRUN& written, char* theirs, char* ours) {
    const RSKRUNBLOCK* run = con->run_block;
    // States or prices of another date would be reported as this run's: a horizon's date before
    // the base date reads the time roll as a loss. A member that keeps no date is not compared.
    if (!qor::is_missing(written.base_date) && written.base_date != run->base_date) {
        rsk_member_date_text(written.base_date, theirs, 16);
        rsk_member_date_text(run->base_date, ours, 16);
        return RSKMEMBER_OTHER_DATE;
    }
    if (written.project != 0 && written.project != rsk_project_identity(run)) return RSKMEMBER_OTHER_PROJECT;
    return RSKMEMBER_OWN;
}

void rsk_member_of_other_project(const RSKCON* con, const char* kind, const char* member, int member_length,
                                 const char* libref, const char* what) {
    int library = 8;
    while (library > 0 && (libref[library - 1] == ' ' || libref[library - 1] == '\0')) --library;
    const RSKNAMEREC& project = con->run_block->project_name.name;
    xpmlog(598, 1342, kind, member_length, member, library, libref, static_cast<int>(project.length), project.text,
           what);
}

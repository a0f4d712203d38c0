// The record a part of a divided run keeps beside its members: how the part's run ended and a
// digest of every member it wrote. A run that combines the parts reads each part's members only
// when they are the ones its run wrote: a member an earlier run left, one copied from another
// run, or one damaged since is told from them, and a part whose run failed is named.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One part's record, as read back.
struct RSKPARTRECORD {
    int32_t parts[4] = {1, 1, 1, 1};   // a, A, p, P
    bool found = false;                 // the library holds the part's record
    bool damaged = false;               // it cannot be read, or its own digest does not match
    bool failed = false;                // the part's run did not end well (missing results, a stop)
    std::map<std::string, std::pair<uint64_t, uint64_t>> members;   // file name: size, digest
};

// What a member shows against its part's record.
enum RSKPARTMEMBER {
    RSKPART_MEMBER_BOUND = 0,        // written by the part's run, as it wrote it (or no record to judge by)
    RSKPART_MEMBER_NOT_LISTED = 1,   // the part's run did not write it: an earlier run's, or copied in
    RSKPART_MEMBER_CHANGED = 2,      // written by the part's run, replaced or damaged since
    RSKPART_MEMBER_ABSENT = 3,       // the part's run wrote it and the library no longer holds it
};

// The file name of the record of part (a, A, p, P): "partrun_1_1_2_3.txt".
std::string rsk_part_record_name(const int32_t parts[4]);

// "portfolio part 2 of 3" (or "analysis part 1 of 2"): the part as messages name it.
std::string rsk_part_text(const int32_t parts[4]);

// Writes the record of part `parts` into `directory`: the run's ending (`failed`) and the size
// and digest of every file in `paths`. Written whole or not at all. 0, or 1.
int rsk_part_record_write(const std::string& directory, const int32_t parts[4], bool failed,
                          const std::vector<std::string>& paths);

// Reads the record of part `parts` from the library `libref` (blank-padded or NUL-ended).
// `record->found` is false when the library holds none (parts of an earlier build).
void rsk_part_record_read(const char* libref, const int32_t parts[4], RSKPARTRECORD* record);

// Judges the member `member` (its name as the library lists it, any case) of kind `extension`
// (".qor7bdat" for a data set, ".qor7bput" for a utility member) against the part's record.
// Without a record every member is RSKPART_MEMBER_BOUND, and so is a member the library does not
// hold and the record does not list (there is nothing to read that is not the part's).
int rsk_part_member_check(const char* libref, const RSKPARTRECORD& record, const char* member, const char* extension);

// Whether the library `libref` holds the member file (`member`, `extension`).
bool rsk_part_member_present(const char* libref, const char* member, const char* extension);

// The reason a member judged `verdict` is not its part's, for a message: "it was not written by the
// run of portfolio part 2 of 2 that wrote the part's other members (an earlier run left it, or it
// was copied there)".
std::string rsk_part_member_reason(int verdict, const int32_t parts[4]);

// ERROR: the part's run failed; `member` (in library `libref`) is what the combining run reads of
// it, `kind` names its kind ("aggregation member", "price member").
void rsk_part_say_failed(const char* libref, const RSKPARTRECORD& record, const char* kind, const char* member);

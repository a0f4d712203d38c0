// Listing of an instrument file definition: its description, its information member and its
// instruments, read through the instrument file reader inside the run's working storage.
#include <cstring>

#include "engine/model/positions/instrument_files.h"
#include "engine/tables/instrument_file_records.h"
#include "engine/tables/market_data_set_records.h"
#include "engine/tables/own_engine_table.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/print.h"

namespace {

// When the connection asks for generic output, a non-empty path is printed as this fixed text
// instead of the real one; sizeof minus one leaves out the terminating null.
constexpr char kNeutralPath[] = "<System-specific pathname>";
// The reader's return for "no more instruments". print_transactions turns it into success and
// notes that the file ended.
constexpr int kEndOfFile = -1;

int length_of(const RSKOBJNAME& name) { return static_cast<int>(name.name.length); }

// The host option GENERIC as it is now: listings then show no dates.
bool generic_now() {
    // The value stays 0 unless xoptbgt fills it. Only a zero return together with a non-zero value
    // counts as on; any other return leaves GENERIC off.
    int value = 0;
    return xoptbgt("GENERIC", &value) == 0 && value != 0;
}

void print_file_description(RSKCON* con, const RSKTFILE* definition) {
    const double date = generic_now() ? qor::missing() : definition->date;
    const char* path = definition->file_name.buffer;
    int path_length = static_cast<int>(definition->file_name.name.length);
    // Only a non-empty path is replaced, so an empty file name still prints with length 0.
    if (con->generic && path_length > 0) {
        path = kNeutralPath;
        path_length = static_cast<int>(sizeof kNeutralPath - 1);
    }
    // All of the description goes into one message. Each text is passed as a length followed by
    // its buffer: the name, the data and information members, the second name, the connection's
    // user and group, and the path. The two counts, the field and the date sit in between.
    xpmout(598, 1032, length_of(definition->name), definition->name.buffer,
           static_cast<int>(definition->data_member_length), definition->data_member,
           static_cast<int>(definition->info_member_length), definition->info_member,
           static_cast<int>(definition->count1), static_cast<int>(definition->count2),
           static_cast<int>(definition->field), length_of(definition->second_name), definition->second_name.buffer,
           static_cast<int>(con->user_name_length), con->user_name, static_cast<int>(con->group_name_length),
           con->group_name, date, path_length, path);
}

// Prints up to `count` instruments in file order; 0, or the reader's failure.
int print_transactions(RSKCON* con, const RSKTFILE* definition, RSKTRANFILE* file, int count) {
    // The header and the trailer at 66 enclose the listing even when nothing is printed or the
    // reader fails.
    xpmout(598, 1752, length_of(definition->name), definition->name.buffer);
    auto read_next = own_engine_routine<EngineSlot::rsktra1>();
    auto print_one = own_engine_routine<EngineSlot::rsktrap>();
    int printed = 0;
    int rc = 0;
    bool at_end = false;
    // A count of 0 or less reads nothing. With 0, printed equals count, so message 1756 still
    // follows; with a negative count it does not.
    while (printed < count) {
        RSKINSTTYPE* type = nullptr;
        rc = read_next(con, file, &type);
        // End of file is not an error: rc becomes 0 and the loop stops before printing.
        if (rc == kEndOfFile) {
            rc = 0;
            at_end = true;
            break;
        }
        // Any other non-zero return stops the listing without printing that instrument, and it is
        // returned as it is.
        if (rc != 0) break;
        print_one(con, file, type);
        ++printed;
    }
    xpmout(598, 1753, length_of(definition->name), definition->name.buffer);
    // The message appears only when exactly `count` were printed without reaching the end.
    // Example: count 5 with a file of 3 reaches the end, so no message. A file of exactly 5 also
    // gets the message, because no sixth read is made.
    if (rc == 0 && !at_end && printed == count) {
        xpmout(598, 1756, count, static_cast<int>(definition->count1), static_cast<int>(definition->count2),
               length_of(definition->name), definition->name.buffer);
        xpmlog(598, 1756, count, static_cast<int>(definition->count1), static_cast<int>(definition->count2),
               length_of(definition->name), definition->name.buffer);
    }
    return rc;
}

}  // namespace

int rsktdfp(RSKCON* con, RSKTFILE* definition, void* file, int mode, int count) {
    // A null definition is refused silently, with no message.
    if (definition == nullptr) return 1;
    // Only modes from RSKTDFP_DESCRIPTION through RSKTDFP_ALL are accepted; anything else goes to
    // xebug and returns 1.
    if (mode < RSKTDFP_DESCRIPTION || mode > RSKTDFP_ALL) {
        xebug("rsktdfp: print mode %d is not known.", mode);
        return 1;
    }
    // The description is printed before any storage or file is taken, so it appears even when the
    // open below fails.
    if (mode == RSKTDFP_DESCRIPTION || mode == RSKTDFP_ALL) print_file_description(con, definition);
    if (mode == RSKTDFP_DESCRIPTION) {
        // Description-only never obtains the working storage or opens the file.
        xpoflsh(0);
        return 0;
    }
    // The reader needs the run's working storage (instrument buffers) and the file open.
    if (own_engine_routine<EngineSlot::rskmem0>()(con) != 0) {
        // On failure 1751 is logged and rskmemf is still called before returning 1.
        xpmlog(598, 1751, length_of(definition->name), definition->name.buffer);
        own_engine_routine<EngineSlot::rskmemf>()(con);
        return 1;
    }
    RSKTRANFILE own_file{};
    // Without a caller's context, a zeroed local one is used that lives only for this call.
    auto* open_file = static_cast<RSKTRANFILE*>(file != nullptr ? file : &own_file);
    // The file is opened with mode 'I' on the definition's catalog object. A failed open releases
    // the storage just obtained.
    if (own_engine_routine<EngineSlot::rsktrao>()(con, open_file, definition->object, 'I') != 0) {
        xpmlog(598, 1751, length_of(definition->name), definition->name.buffer);
        own_engine_routine<EngineSlot::rskmemf>()(con);
        return 1;
    }
    int rc = 0;
    // Information is printed before the instruments, and its return is kept in rc.
    if (mode == RSKTDFP_INFORMATION || mode == RSKTDFP_ALL) rc = rsk_upcalls.rsktrip(con, open_file);
    if (mode == RSKTDFP_INSTRUMENTS || mode == RSKTDFP_ALL) {
        int read = print_transactions(con, definition, open_file, count);
        // A failing instrument listing overrides rc; a successful one leaves an information
        // failure in place.
        if (read != 0) rc = read;
    }
    // Once the open has succeeded, the file is closed and the storage released on every path,
    // whatever rc holds.
    own_engine_routine<EngineSlot::rsktrac>()(con, open_file);
    own_engine_routine<EngineSlot::rskmemf>()(con);
    xpoflsh(0);
    // Any non-zero result from either step is reported as 1.
    return rc != 0 ? 1 : 0;
}

// The generated data set handle (open and close for reading back) and the generated text: lines
// built in growing storage and submitted one by one between the reset line and the closing line.
#include <cstdarg>
#include <initializer_list>
#include <cstring>
#include <string>

#include "engine/model/submission/code_submission.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/run_block.h"
#include "host/dataset.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// The line that ends any open comment, quoted string and step before a generated text.
constexpr const char* kResetLine = "/* '; /* \"; /* */ ; run; options nosyntaxcheck replace obs=max;";

// The flag stays set on the connection, so only the first failed allocation of generated text is
// reported.
void out_of_memory(RSKCON* con, size_t bytes) {
    if (con->no_memory_reported == 0) {
        con->no_memory_reported = 1;
        xpmlog(598, 2797, static_cast<long>(bytes), "generated code text");
    }
}

bool debugging(const RSKCON* con) { return (con->debug_categories & RSKDEBUG_ON) != 0; }

// Drops trailing blanks and NULs; a length of zero stays zero.
int trimmed(const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

}  // namespace

// ---- handle ----

void rskgds_name(RSKGDSHANDLE* handle, const char* libref, const char* member, int member_length,
                 int view) {
    // Zeroing leaves the dataset, variables, open and error fields null or 0 until rskgdso runs.
    std::memset(handle, 0, sizeof *handle);
    std::memset(handle->libref, ' ', sizeof handle->libref);
    int n = 0;
    // The libref is copied up to its first NUL or eight characters, and the rest stays blank.
    for (; n < 8 && libref != nullptr && libref[n] != '\0'; ++n) handle->libref[n] = libref[n];
    // A negative length means the member is NUL-terminated.
    if (member_length < 0) member_length = static_cast<int>(std::strlen(member));
    member_length = trimmed(member, member_length);
    if (member_length > kRskObjectNameCapacity) member_length = kRskObjectNameCapacity;
    std::memcpy(handle->member.buffer, member, static_cast<size_t>(member_length));
    // The name text points into the handle's own buffer, so a bitwise copy of the handle would
    // still point at the original's buffer.
    handle->member.name.text = handle->member.buffer;
    handle->member.name.length = static_cast<uint16_t>(member_length);
    handle->member.name.capacity = kRskObjectNameCapacity;
    handle->view = view != 0 ? 1 : 0;
}

int rskgdso(RSKCON*, RSKGDSHANDLE* handle) {
    qor_open_request request{};
    for (int i = 0; i < 8; ++i) {
        const char c = handle->libref[i];
        // The libref is upper-cased and written back into the handle, so the message below and
        // later users see the upper-case form.
        request.libref[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::memcpy(handle->libref, request.libref, 8);
    // The member length given to the host is capped at 32.
    request.member.length = static_cast<int16_t>(handle->member.name.length > 32 ? 32 : handle->member.name.length);
    std::memcpy(request.member.text, handle->member.buffer, static_cast<size_t>(request.member.length));
    std::memcpy(request.member_type, handle->view ? "DATAVIEW" : "DATASET ", 8);
    request.mode = QOR_OPEN_INPUT;
    qor_dataset* dataset = nullptr;
    const int rc = xoopen(&dataset, &request);
    if (rc != 0) {
        xprrlog(1, rc);
        // The host's text names no member: say which one.
        xpslog("%1zThe data set %8v.%*s could not be opened.", handle->libref,
               static_cast<int>(handle->member.name.length), handle->member.buffer);
        // 2 tells a caller that the member is not there, which it may explain as what the run
        // that should have written it lacked.
        handle->error = rc == QOR_DS_NO_MEMBER ? 2 : 1;
        // Every failure returns 99, and handle->error tells a missing member (2) from any other
        // error (1).
        return 99;
    }
    handle->dataset = dataset;
    handle->open = 1;
    handle->error = 0;
    return 0;
}

int rskgdsc_handle(RSKCON*, RSKGDSHANDLE* handle) {
    int rc = 0;
    if (handle->variables != nullptr) {
        // The variable list is released before the data set is closed. Code 1 reports a failed
        // release, and code 2 a failed close only when the release succeeded. Both pointers are
        // cleared either way, so a second call only resets open.
        if (xvgett(handle->variables) != 0) rc = 1;
        handle->variables = nullptr;
    }
    if (handle->dataset != nullptr) {
        if (xoclose(handle->dataset, 0) != 0 && rc == 0) rc = 2;
        handle->dataset = nullptr;
    }
    handle->open = 0;
    return rc;
}

// ---- text ----

void rskgds_text_init(RSKGDSTEXT* text, RSKCON* con) {
    std::memset(text, 0, sizeof *text);
    text->con = con;
}

int rskgds_line(RSKGDSTEXT* text, const char* format, ...) {
    // failed is sticky: after one line fails, every later line is refused and rskgds_submit
    // discards the text.
    if (text->failed) return 1;
    char small[256];
    va_list args;
    va_start(args, format);
    // The line is first formatted into the small buffer to learn its full length.
    const int length = qor_vformat(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        text->failed = 1;
        return 1;
    }
    // Lines are stored back to back, each with its NUL, which rskgds_text_line and rskgds_submit
    // walk over.
    const size_t needed = text->used + static_cast<size_t>(length) + 1;
    if (needed > text->capacity) {
        // The first allocation is 1024 bytes, and after that the capacity doubles until the line
        // fits: with a capacity of 1024, 1000 bytes used and a 300-byte line, 1301 are needed and
        // the capacity becomes 2048.
        size_t grown = text->capacity < 1024 ? 1024 : text->capacity * 2;
        while (grown < needed) grown *= 2;
        qor_pool* pool = text->con->general_pool;
        char* bytes = text->bytes == nullptr
                          ? static_cast<char*>(xmalloc_labelled(pool, grown, QOR_ALLOC_PLAIN, "generated code text"))
                          : static_cast<char*>(xmrealc(pool, text->bytes, text->capacity, grown, QOR_ALLOC_PLAIN));
        if (bytes == nullptr) {
            out_of_memory(text->con, grown);
            text->failed = 1;
            return 1;
        }
        text->bytes = bytes;
        text->capacity = grown;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        std::memcpy(text->bytes + text->used, small, static_cast<size_t>(length) + 1);
    } else {
        // A line too long for the small buffer is formatted again straight into storage, with a
        // fresh va_start because the first pass used up the arguments.
        va_start(args, format);
        qor_vformat(text->bytes + text->used, static_cast<size_t>(length) + 1, format, args);
        va_end(args);
    }
    text->used = needed;
    ++text->lines;
    return 0;
}

int rskgds_data_line(RSKGDSTEXT* text, const char* out, const char* member, int kind, const char* rest) {
    // A member written by a step has only the label the step gives it: the one the run's own
    // writer gives the kind (598/label), its quotes doubled inside the quoted option.
    char label[kRskLabelCapacity + 1];
    int length = 0;
    const int number = rskres_label_number(kind);
    // With no label number for the kind, or a failed message lookup, the data line gets no label
    // option.
    if (number <= 0 || xpmtext(598, number, label, sizeof label, &length) != 0) length = 0;
    if (length > kRskLabelCapacity) length = kRskLabelCapacity;
    std::string quoted;
    for (int i = 0; i < length; ++i) {
        quoted += label[i];
        // A label It's becomes It''s inside the quoted option.
        if (label[i] == '\'') quoted += '\'';
    }
    if (quoted.empty()) return rskgds_line(text, "data %8v.%s; %s", out, member, rest);
    return rskgds_line(text, "data %8v.%s(label='%s'); %s", out, member, quoted.c_str(), rest);
}

// Returns null for an index outside the stored lines; otherwise it walks from the first line, one
// NUL at a time.
const char* rskgds_text_line(const RSKGDSTEXT* text, int index) {
    if (index < 0 || index >= text->lines) return nullptr;
    const char* at = text->bytes;
    for (int i = 0; i < index; ++i) at += std::strlen(at) + 1;
    return at;
}

void rskgds_text_free(RSKGDSTEXT* text) {
    if (text->bytes != nullptr) {
        auto* pool = text->con->general_pool;
        // The storage is released with its full capacity as the size, and is then reset to empty;
        // the failed flag and the connection are left as they were.
        pool->release(pool, text->bytes, text->capacity, QOR_FREE_SIZED);
    }
    text->bytes = nullptr;
    text->used = text->capacity = 0;
    text->lines = 0;
}

int rskgds_submit(RSKCON* con, RSKGDSTEXT* text) {
    // A failed text is discarded without submitting any of it.
    if (text->failed) {
        rskgds_text_free(text);
        return 1;
    }
    auto* context = static_cast<RSKSUBMITCTX*>(con->submission_context);
    if (context == nullptr) {
        rskgds_text_free(text);
        xebug("rskgds: no code submission context.");
        return 1;
    }
    // NOTES and SOURCE are turned on only when debugging is on.
    const long on = debugging(con) ? 1L : 0L;
    const RSKOPTREQ options[2] = {{"NOTES", on, nullptr, RSKSUBOPT_BOOLEAN},
                                  {"SOURCE", on, nullptr, RSKSUBOPT_BOOLEAN}};
    // The reset line always goes first and is never flagged final; only the last stored line gets
    // 1, so the text is submitted as one piece after the reset.
    int rc = zsubmitz(kResetLine, -1, context, 0, 2, options);
    const char* line = text->bytes;
    for (int i = 0; i < text->lines && rc == 0; ++i) {
        const bool last = i == text->lines - 1;
        rc = zsubmitz(line, -1, context, last ? 1 : 0, 2, options);
        line += std::strlen(line) + 1;
    }
    // The text is freed whether the submission succeeded or not.
    rskgds_text_free(text);
    return rc;
}

// ---- shape ----

void rskgds_shape(RSKCON* con, RSKGDSSHAPE* shape) {
    // Without a run block or run results every shape flag stays zero.
    std::memset(shape, 0, sizeof *shape);
    const RSKRUNRESULTS* r = con->run_block != nullptr ? rskres_run(con) : nullptr;
    if (r == nullptr) return;
    // A result kind counts as requested when it was asked for or is already open.
    auto requested = [r](int kind) { return r->descriptors[kind].requested != 0 || r->descriptors[kind].open != 0; };
    shape->join_names = requested(RSKRES_SENS) || requested(RSKRES_PARTIALDUR);
    // Sensitivity and partial-duration output set both join_names and names; a P/L surface sets
    // only names, and name_only holds only for a P/L curve without either.
    shape->names = shape->join_names || requested(RSKRES_PLSURF);
    shape->name_only = !shape->names && requested(RSKRES_PLCURVE);
    shape->simulation_columns = r->several_cases;
    shape->time_columns = r->simulation;
    shape->datetime = r->datetime_grid;
    // Exposures: set by the run, or asked of the summary, simulation or value members.
    shape->exposure = con->run_block->gds.exposure_column;
    // The exposure flag starts from the run block's value, and any of these four kinds asking for
    // exposure turns it on.
    for (int kind : {RSKRES_SUMMARY, RSKRES_SIMSTAT, RSKRES_SIMDENS, RSKRES_SIMVALUE})
        if (r->descriptors[kind].request_exposure) shape->exposure = 1;
}

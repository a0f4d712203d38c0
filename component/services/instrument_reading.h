// Reading the instruments of an instrument (transaction) file for a reply, outside any run: the
// run's working storage, the file open for input, and value storage for the variables an
// instrument fills (outside a run they have none). Everything is given back when the reading
// ends, so the next run starts as if the services had never read.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tables/control_structure.h"
#include "engine/tables/instrument_file_records.h"
#include "engine/tables/name_records.h"

// Closes itself when it goes out of scope, also when an engine routine ends the call early.
struct SvcInstrumentReader {
    SvcInstrumentReader() = default;
    ~SvcInstrumentReader();
    SvcInstrumentReader(const SvcInstrumentReader&) = delete;
    SvcInstrumentReader& operator=(const SvcInstrumentReader&) = delete;

    RSKCON* con = nullptr;
    RSKCATOBJ* definition = nullptr;
    RSKTRANFILE file{};
    bool storage = false;                       // the run's working storage is made
    bool open = false;
    std::vector<RSKVARIABLE*> given;            // variables given value storage for the read
    std::vector<std::unique_ptr<double[]>> values;
    std::vector<std::string> filter_texts;      // the filters applied (rsktraf keeps pointers)
    std::vector<RSKNAMEREC> filters;
};

enum class SvcOpenResult { opened, no_such_file, no_storage, not_opened };

// Finds the instrument file `name`, makes the working storage and opens the file for input.
SvcOpenResult svc_open_instruments(SvcInstrumentReader& reader, RSKCON* con, std::string_view name);
// Applies the filters (names of filters that exist) to the open file: 0, or the reader's code.
int svc_filter_instruments(SvcInstrumentReader& reader, const std::vector<std::string>& names);
// The next instrument: RSKTRAN_READ with *type its type, RSKTRAN_END, or RSKTRAN_FAILED.
int svc_next_instrument(SvcInstrumentReader& reader, RSKINSTTYPE** type);
// Calls visit(type) for each instrument left in the open file, in file order, until visit answers
// false. True when the file was read to its end; false when an instrument could not be read or
// visit stopped the reading.
template <typename Visit>
bool svc_each_instrument(SvcInstrumentReader& reader, Visit visit) {
    for (;;) {
        RSKINSTTYPE* type = nullptr;
        const int rc = svc_next_instrument(reader, &type);
        if (rc == RSKTRAN_END) return true;
        if (rc != RSKTRAN_READ || type == nullptr || !visit(type)) return false;
    }
}
// Closes the file, takes back the value storage and frees the working storage; safe to call twice.
void svc_close_instruments(SvcInstrumentReader& reader);

// The value of a variable of the current instrument: a number (false when the variable holds
// no number), or a text without its trailing blanks (false when it holds no text).
bool svc_instrument_number(const RSKVARIABLE* v, double* value);
bool svc_instrument_text(const RSKVARIABLE* v, std::string* text);

// Fuzz target: the input becomes the rows of a catalog data set of variables, instrument types
// or arrays (first byte), which the engine reads into a fresh control structure, rebuilds and
// lists. Nothing may crash, and afterwards every variable of the list is found by its name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/model/control/startup.h"
#include "engine/model/datasets/catalog_datasets_api.h"
#include "engine/model/lifecycle/lifecycle.h"
#include "engine/model/types/instrument_types.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/kernel.h"
#include "host/missing.h"
#include "runtime/core/print_internal.h"
#include "runtime/core/step.h"
#include "runtime/storage/libraries.h"
#include "tests/fuzz/engine_modules.h"

namespace {

// Describes one column of a data set; for a numeric column the length field is not used, because
// write_dataset always declares numerics with length 8.
struct Column {
    const char* name;
    bool character;
    int length;
};

// The columns of each kind of data set; numeric fields are read with strtod.
const std::vector<Column> kLayouts[3] = {
    {{"NAME", true, 40}, {"KIND", true, 18}, {"TYPE", true, 18}, {"ROLE", true, 18}, {"LENGTH", false, 8},
     {"FORMAT", true, 18}, {"FORMATL", false, 8}, {"FORMATD", false, 8}, {"CURRENCY", true, 3},
     {"FROMCUR", true, 3}, {"MATURITY", false, 8}, {"MUNIT", true, 18}, {"MLEVEL", true, 18},
     {"REFNAME1", true, 32}, {"CATEGORY", true, 32}, {"SCALE", false, 8}, {"LABEL", true, 64}},
    {{"INSTTYPE", true, 32}, {"TYPE", true, 10}, {"CONTENT", true, 64}, {"CVALUE", true, 64}, {"NVALUE", false, 8}},
    {{"ARRAYNAM", true, 32}, {"TYPE", true, 16}, {"CONTENT", true, 64}},
};

// Runs its body once per process through the static initializer: it makes a temporary directory
// named after the process id, assigns library FUZZDEF to it and installs the engine modules; later
// calls return the cached result, a failure included.
bool setup() {
    static bool ready = [] {
        const std::string dir = std::filesystem::temp_directory_path() / ("qor_fuzz_defs_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        qor::runtime::assign_library("FUZZDEF", dir, "");
        return fuzz_support::install_engine_modules();
    }();
    return ready;
}

// Rows are lines, fields are separated by '|'; missing fields are blank.
std::vector<std::vector<std::string>> rows_of(const uint8_t* data, size_t size) {
    // Starts with one row of one empty field, so input without a newline still gives one row and
    // empty input gives a single row with one blank field.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    // Reading stops as soon as the 200th row is started, so that row stays empty and any bytes
    // after it are ignored.
    for (size_t i = 0; i < size && rows.size() < 200; ++i) {
        const char c = static_cast<char>(data[i]);
        // A newline starts a row, '|' starts a field and every other byte, '\r' and NUL included,
        // joins the current field; for example "a|b\nc" gives rows [a, b] and [c].
        if (c == '\n') rows.emplace_back(1);
        else if (c == '|') rows.back().emplace_back();
        else rows.back().back().push_back(c);
    }
    return rows;
}

// Opens member defs of library FUZZDEF for output (libref blank-padded to eight characters, blank
// member type), declares one variable per column, adds one observation per row and closes; it
// returns true only when the open, every declaration, every row and the close all succeed.
bool write_dataset(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows) {
    qor_open_request open{};
    std::memcpy(open.libref, "FUZZDEF ", 8);
    open.member.length = 4;
    std::memcpy(open.member.text, "defs", 4);
    std::memset(open.member_type, ' ', 8);
    open.mode = QOR_OPEN_OUTPUT;
    qor_dataset* ds = nullptr;
    if (xoopen(&ds, &open) != 0) return false;
    // The buffers handed to xvputd are refilled for every row before xyvput, so their sizes stay
    // fixed after the declarations.
    std::vector<double> numbers(columns.size());
    std::vector<std::string> texts(columns.size());
    qor_putlist* put = nullptr;
    int rc = xvputi(ds, static_cast<int>(columns.size()), &put);
    for (size_t c = 0; c < columns.size() && rc == 0; ++c) {
        qor_var_desc desc;
        xvnamei(&desc);
        std::strcpy(desc.name, columns[c].name);
        desc.name_length = static_cast<int16_t>(std::strlen(columns[c].name));
        desc.type = static_cast<int16_t>(columns[c].character ? QOR_VAR_CHARACTER : QOR_VAR_NUMERIC);
        desc.length = columns[c].character ? columns[c].length : 8;
        // Each character buffer has its column's length and starts as blanks.
        texts[c].assign(static_cast<size_t>(desc.length), ' ');
        rc = columns[c].character ? xvputd(put, &desc, texts[c].data(), desc.length, nullptr)
                                  : xvputd(put, &desc, &numbers[c], 8, nullptr);
    }
    // Ends the declarations, and is skipped when one of them failed.
    if (rc == 0) rc = xvpute(put);
    qor_obs_request request{};
    request.dataset = ds;
    for (const auto& row : rows) {
        for (size_t c = 0; c < columns.size() && rc == 0; ++c) {
            // A row with fewer fields than columns leaves the rest blank.
            const std::string field = c < row.size() ? row[c] : std::string();
            if (columns[c].character) {
                texts[c].assign(texts[c].size(), ' ');
                // Blank-fills, then copies the field cut to the column width; a 50-byte NAME keeps
                // its first 40 bytes.
                texts[c].replace(0, std::min(field.size(), texts[c].size()), field.substr(0, texts[c].size()));
            } else {
                // An empty field becomes a missing value; otherwise strtod takes the leading
                // number, so "12abc" gives 12 and text without a number gives 0.
                numbers[c] = field.empty() ? qor::missing() : std::strtod(field.c_str(), nullptr);
            }
        }
        // Once rc is nonzero, the remaining rows add nothing.
        if (rc == 0) rc = xyvput(put, 0);
        if (rc == 0) rc = xoadd(&request);
    }
    xvputt(put);
    // The close is told of a failure with 1, and the result needs both the close and every earlier
    // step to succeed.
    return xoclose(ds, rc == 0 ? 0 : 1) == 0 && rc == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || !setup()) return 0;
    // The first byte picks both the layout and the matching reader; for example 4 gives 4 % 3 = 1,
    // the instrument-type columns and rskclsr.
    const int kind = data[0] % 3;
    if (!write_dataset(kLayouts[kind], rows_of(data + 1, size - 1))) return 0;
    qor_step* step = qor::runtime::begin_step("ZOZU", "", 0, 1);
    RSKCON* con = nullptr;
    const int started = engine_routine<EngineSlot::rskinit>()(&con, 0, 0, 0);
    qor::runtime::end_step(step);
    // Without a started control structure there is nothing to read into.
    if (started != 0 || con == nullptr) return 0;
    catalog_routine<CatalogSlot::rssenvt>()(con);
    using Reader = int (*)(RSKCON*, const char*, const char*, const char*);
    const Reader readers[3] = {engine_routine<EngineSlot::rskvarr>(), engine_routine<EngineSlot::rskclsr>(),
                               engine_routine<EngineSlot::rskaryr>()};
    // The reader's return code is ignored, so even a refused data set goes on through the rebuild
    // and listing calls.
    readers[kind](con, "FUZZDEF", "defs", nullptr);
    engine_routine<EngineSlot::rsk0>()(con);
    engine_routine<EngineSlot::rskclbi>()(con);
    engine_routine<EngineSlot::rskvarp>()(con, nullptr, 0);
    engine_routine<EngineSlot::rskvarp>()(con, nullptr, 2);
    engine_routine<EngineSlot::rskclbp>()(con, 0);
    int listed = 0;
    // Each variable on the list must be found by its own name as that very node; two variables
    // with the same name would make the lookup return the other one and trap.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        ++listed;
        if (engine_routine<EngineSlot::rskvar>()(con, &v->name.name) != v) __builtin_trap();
    }
    // The count kept in the control structure must match the number of nodes walked.
    if (listed != con->variables_count) __builtin_trap();
    int types = 0;
    // The instrument types in the memory block must likewise match their count.
    for (RSKINSTTYPE* t = con->memory_block->types_head; t != nullptr; t = t->next) ++types;
    if (types != con->memory_block->types_count) __builtin_trap();
    engine_routine<EngineSlot::rskterm>()(con);
    return 0;
}

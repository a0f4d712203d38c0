// Fuzz target: the input becomes the two members of an instrument file (the first two bytes say
// where the instrument member ends), which the engine opens, reads the information member of and
// reads instrument by instrument. Nothing may crash, hang or read past a buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/instrument_file.h"
#include "engine/files/instrument_values.h"
#include "engine/model/positions/instrument_files.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/value_cells.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_request.h"
#include "host/kernel.h"
#include "host/missing.h"
#include "runtime/core/print_internal.h"
#include "runtime/core/step.h"
#include "tests/fuzz/instrument_fuzz_support.h"

namespace {

// State built once per process by setup and shared by every input: the connection, the file
// definition made by rsktdfd, the paths of the two member files each input writes, and the buffers
// that back variable values, which live as long as the process does.
struct Engine {
    RSKCON* con = nullptr;
    RSKCATOBJ* definition = nullptr;
    std::string data_path, info_path;
    fuzz_support::ValueStorage storage;
};

// Asks rskvard for one variable in the connection's current environment, with maturity and scale
// set to qor::missing(); the return code is ignored, so a refused declaration only shows later,
// when a type or a read meets the missing variable.
void declare(RSKCON* con, const char* name, uint32_t type, int length) {
    RSKVARDEF request{};
    request.name = name;
    request.name_length = -1;
    request.kind = 3;
    request.data_type = type;
    request.role = 201;
    request.length = length;
    request.maturity = qor::missing();
    request.maturity_unit = 4;
    request.scale = qor::missing();
    request.environment = con->current_environment;
    engine_routine<EngineSlot::rskvard>()(con, nullptr, &request);
}

// The static lambda runs once per process; each early return hands back a partly built Engine, and
// the test on definition turns every one of those into nullptr, so a failed setup makes each later
// input a no-op instead of a retry.
Engine* setup() {
    static Engine* engine = [] {
        auto* e = new Engine;
        qor_print_set_log_file("/dev/null");
        qor_print_set_print_file("/dev/null");
        if (wiinstl((14 << 16) | 381, "TOLVANEA", 1) != 0 || wiinstl((14 << 16) | 383, "TOLVANEC", 1) != 0) return e;
        qor_step* step = qor::runtime::begin_step("ZOZU", "", 0, 1);
        // rskinit runs inside a begin_step/end_step pair and fills e->con; a null connection is
        // caught on the next line.
        engine_routine<EngineSlot::rskinit>()(&e->con, 0, 0, 0);
        qor::runtime::end_step(step);
        if (e->con == nullptr) return e;
        RSKCON* con = e->con;
        catalog_routine<CatalogSlot::rssenvt>()(con);
        // The variables and types of the seed (the member pair kept under tests/fixtures).
        declare(con, "strike", 1, 0);
        declare(con, "maturity", 1, 0);
        declare(con, "ccy", 10, 0);
        declare(con, "desk", 2, 8);
        fuzz_support::define_type(con, "Call", 0, 0, {"strike", "maturity", "ccy", "desk"});
        fuzz_support::define_type(con, "Quad", 0, 1, {"strike"});
        fuzz_support::define_type(con, "Flows", 1, 0, {"ccy"});
        // Storage is given after the declarations and types, so any variable they created has a
        // value buffer before a file is read.
        fuzz_support::give_storage_all(con, e->storage);
        // A directory per process, so parallel fuzzing workers do not overwrite each other's
        // member files.
        const std::string dir = std::filesystem::temp_directory_path() / ("qor_fuzz_tran_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        RSKNAMEREC name{0, 4, const_cast<char*>("book")};
        RSKNAMEREC path{0, static_cast<uint16_t>(dir.size()), const_cast<char*>(dir.c_str())};
        // The two paths are set only when rsktdfd has made the definition named book in dir;
        // otherwise definition stays null and setup yields nullptr.
        if (engine_routine<EngineSlot::rsktdfd>()(con, &e->definition, &name, nullptr, &path, nullptr) != 0) return e;
        e->data_path = dir + "/book.qor7bput";
        e->info_path = dir + "/bookinfo.qor7bput";
        return e;
    }();
    return engine->definition != nullptr ? engine : nullptr;
}

// Truncating matters: without it a shorter input would leave the tail of the previous one in the
// file. Write errors are not checked.
void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine* e = setup();
    if (e == nullptr || size < 2) return 0;
    // The split is little-endian: bytes 0x10 0x01 give 0x0110 = 272. With only 100 bytes left it
    // is clamped to 100, so all of them go to the data path and the info file is empty.
    size_t split = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
    data += 2;
    size -= 2;
    if (split > size) split = size;
    write_file(e->data_path, data, split);
    write_file(e->info_path, data + split, size - split);
    RSKCON* con = e->con;
    // Cleared so that each input starts with no transaction errors counted from the previous one.
    con->run_block->transaction_internal_errors = 0;
    RSKTRANFILE file{};
    if (rsktrao(con, &file, e->definition, 'I') == 0) {
        rsktrir(con, &file, 1);
        rsktrip(con, &file);
        RSKINSTTYPE* type = nullptr;
        int rc = 0;
        // The cap of 10000 reads stops a file that keeps answering 0 from hanging the run; the
        // loop ends at the first nonzero answer, which is kept in rc.
        for (int n = 0; n < 10000 && (rc = rsktra1(con, &file, &type)) == 0; ++n) rsktrap(con, &file, type);
        // After a failure every further read fails too.
        if (rc == 2 && rsktra1(con, &file, &type) != 2) __builtin_trap();
        rsktra0(con, &file, 1);
    }
    // Runs whether or not the open succeeded, on the file record that was zero-initialised.
    rsktrac(con, &file);
    return 0;
}

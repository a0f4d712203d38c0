// READ of a "Simple" position data set into an instrument file against reading the same data set
// with the runtime's data set reader alone, in the same run; also what the file's bytes cost: the
// reader plus a plain write of both members' bytes is the floor the stored layout sets.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "engine/files/instrument_file.h"
#include "engine/model/positions/position_definitions.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/variable_request.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "runtime/storage/libraries.h"

namespace {

// The column counts and widths must match what write_positions stores: InstID is "P" plus 11
// digits, so 12 characters, and c1 and c2 are one letter plus 7 digits, so 8 characters. Every
// figure printed is the best of kRounds rounds.
constexpr int kNumeric = 8, kIdLength = 12, kCharLength = 8;
constexpr int kRounds = 3;

// The scratch directory is set once in main from the temporary directory and the process id. It is
// the library's location, READ's output path and the place of the plain write's scratch file, and
// main removes it at the end.
std::string g_dir;

// Any failure ends the process with status 1 at once, so the scratch directory is left in place.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_read: %s failed\n", what);
        std::exit(1);
    }
}

// The record points at `text` without copying it, so `text` must outlive every use of the record.
// The length is the string's length cut to 16 bits.
RSKNAMEREC name_of(const char* text) {
    return RSKNAMEREC{0, static_cast<uint16_t>(std::strlen(text)), const_cast<char*>(text)};
}

// Defines one variable through rskvard and ends the run if the routine answers nonzero. The kind,
// role and maturity-unit codes are passed as they stand, and maturity and scale are the host's
// missing value.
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
    check(engine_routine<EngineSlot::rskvard>()(con, nullptr, &request) == 0, "variable definition");
}

// Input and output both name member "pos" of library BENCHRD. The libref and member type are
// blank-padded to their full size first, and the member name's length is given explicitly rather
// than terminated.
qor_open_request request(int mode) {
    qor_open_request r{};
    std::memset(r.libref, ' ', sizeof r.libref);
    std::memcpy(r.libref, "BENCHRD", 7);
    r.member.length = 3;
    std::memcpy(r.member.text, "pos", 3);
    std::memset(r.member_type, ' ', sizeof r.member_type);
    r.mode = mode;
    return r;
}

// The positions: InstID "P" and 11 digits, n1..n8 from the number, c1 and c2 from its digits.
void write_positions(int count) {
    // The put list binds the addresses of num, id, c1 and c2, so each xyvput takes whatever those
    // buffers hold at that moment. They must stay alive until xvputt.
    qor_open_request r = request(QOR_OPEN_OUTPUT);
    qor_dataset* ds = nullptr;
    check(xoopen(&ds, &r) == 0, "data set open for output");
    double num[kNumeric];
    // The extra byte holds snprintf's terminator. The columns are defined 12 and 8 bytes long, so
    // only the text itself is stored.
    char id[kIdLength + 1], c1[kCharLength + 1], c2[kCharLength + 1];
    qor_putlist* put = nullptr;
    // The eleven columns are defined in the order InstID, n1..n8, c1, c2. read_with_dataset_reader
    // fetches them by exactly these positions, 1 through 11.
    xvputi(ds, kNumeric + 3, &put);
    qor_var_desc d;
    xvnamei(&d);
    d.type = QOR_VAR_CHARACTER;
    d.length = kIdLength;
    d.name_length = static_cast<int16_t>(std::snprintf(d.name, sizeof d.name, "InstID"));
    xvputd(put, &d, id, kIdLength, nullptr);
    for (int j = 0; j < kNumeric; ++j) {
        // xvnamei resets the descriptor before each column. The numeric columns keep the type it
        // sets, and only the character columns change it.
        xvnamei(&d);
        d.name_length = static_cast<int16_t>(std::snprintf(d.name, sizeof d.name, "n%d", j + 1));
        xvputd(put, &d, &num[j], 8, nullptr);
    }
    for (int j = 0; j < 2; ++j) {
        xvnamei(&d);
        d.type = QOR_VAR_CHARACTER;
        d.length = kCharLength;
        d.name_length = static_cast<int16_t>(std::snprintf(d.name, sizeof d.name, "c%d", j + 1));
        xvputd(put, &d, j == 0 ? c1 : c2, kCharLength, nullptr);
    }
    xvpute(put);
    qor_obs_request q{};
    q.dataset = ds;
    for (int i = 0; i < count; ++i) {
        // For example, i = 4 gives InstID "P00000000004", n1..n8 equal to 1.0 through 8.0, c1
        // "d0000004" and c2 "b0000004".
        std::snprintf(id, sizeof id, "P%011d", i);
        for (int j = 0; j < kNumeric; ++j) num[j] = i * 0.25 + j;
        std::snprintf(c1, sizeof c1, "d%07d", i % 97);
        std::snprintf(c2, sizeof c2, "b%07d", i % 13);
        // xyvput moves the current buffer values into the row, and xoadd then appends that row.
        xyvput(put, 0);
        check(xoadd(&q) == 0, "data set add");
    }
    xvputt(put);
    check(xoclose(ds, 0) == 0, "data set close");
}

// The reference: every observation's identifier, eight numbers and two texts fetched through a
// get list, as a reader that does nothing else would. Answers the sum of the numbers.
double read_with_dataset_reader() {
    qor_open_request r = request(QOR_OPEN_INPUT);
    qor_dataset* ds = nullptr;
    check(xoopen(&ds, &r) == 0, "data set open for input");
    double num[kNumeric];
    // No terminator is needed because only each text's first byte is used.
    char id[kIdLength], c1[kCharLength], c2[kCharLength];
    qor_getlist* get = nullptr;
    xvgeti(ds, kNumeric + 3, &get);
    xvgetd(get, 1, id, kIdLength);
    for (int j = 0; j < kNumeric; ++j) xvgetd(get, j + 2, &num[j], 8);
    xvgetd(get, kNumeric + 2, c1, kCharLength);
    xvgetd(get, kNumeric + 3, c2, kCharLength);
    xvgete(get);
    qor_obs_request q{};
    q.dataset = ds;
    double sum = 0;
    long characters = 0;
    // The loop stops at the first nonzero answer from xoget, so an error ends the read like the
    // end of the data does. The sum check in main catches a short read.
    while (xoget(&q, QOR_GET_NEXT) == 0) {
        xyvget(get, 0);
        for (double x : num) sum += x;
        // The first characters are summed and passed to DoNotOptimize so that fetching the texts
        // cannot be dropped from the timed work.
        characters += id[0] + c1[0] + c2[0];
    }
    benchmark::DoNotOptimize(characters);
    xvgett(get);
    xoclose(ds, 0);
    return sum;
}

// READ of the source into the instrument file "book": rskread's result.
int read_positions(RSKCON* con, RSKCATOBJ* source) {
    // The output file is "book" in g_dir. The path record points into g_dir's buffer, so g_dir
    // must not change during the call. The trailing null, zero and eight-blank arguments are
    // passed as they stand.
    RSKNAMEREC out = name_of("book"), path = name_of(g_dir.c_str());
    return engine_routine<EngineSlot::rskread>()(con, source, &out, &path, nullptr, 0, "        ");
}

// Instruments in the file and the sum of their n1..n8, read back through the file routines.
double read_back(RSKCON* con, long* instruments) {
    RSKNAMEREC key = name_of("book");
    // Looks up the file definition that READ created under the name "book".
    RSKCATOBJ* definition = engine_routine<EngineSlot::rsktdf>()(con, &key);
    check(definition != nullptr, "instrument file definition");
    // n1..n8 are looked up once by name. After each record is read, their values are taken through
    // each variable's value pointer.
    std::vector<RSKVARIABLE*> numbers;
    for (int j = 0; j < kNumeric; ++j) {
        char name[8];
        std::snprintf(name, sizeof name, "n%d", j + 1);
        RSKNAMEREC v = name_of(name);
        numbers.push_back(engine_routine<EngineSlot::rskvar>()(con, &v));
    }
    // Value storage for the variables the run's storage gave and took back, for this read only.
    std::vector<std::vector<char>> texts;
    std::vector<RSKVARIABLE*> given;
    // Only variables without value storage get a buffer. The buffer is blank-filled and at least
    // 64 bytes, or storage_size plus length if that is larger. Pointers into the buffers stay
    // valid when `texts` grows, because the inner vectors are moved rather than their buffers.
    auto give = [&](RSKVARIABLE* v) {
        if (v == nullptr || v->value != nullptr) return;
        texts.emplace_back(std::max<size_t>(64, v->storage_size + v->length), ' ');
        v->value = texts.back().data();
        given.push_back(v);
    };
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) give(v);
    RSKSYSVARS* sv = con->system_variables;
    // The five system instrument variables need storage too, because reading a record may fill
    // them.
    for (RSKVARIABLE* v : {sv->inst_type, sv->inst_id, sv->inst_source, sv->inst_number, sv->inst_total}) give(v);
    RSKTRANFILE file{};
    check(engine_routine<EngineSlot::rsktrao>()(con, &file, definition, 'I') == 0, "instrument file open");
    double sum = 0;
    *instruments = 0;
    RSKINSTTYPE* type = nullptr;
    // Each call that answers zero reads one instrument into the variables' values, and any nonzero
    // answer ends the loop.
    while (engine_routine<EngineSlot::rsktra1>()(con, &file, &type) == 0) {
        ++*instruments;
        for (RSKVARIABLE* v : numbers) {
            double x = 0;
            // The value storage is raw bytes, so the double is copied out rather than read through
            // a cast pointer.
            std::memcpy(&x, v->value, sizeof x);
            sum += x;
        }
    }
    engine_routine<EngineSlot::rsktrac>()(con, &file);
    // The borrowed value pointers are cleared before `texts` is freed, so no variable is left
    // pointing at released storage.
    for (RSKVARIABLE* v : given) v->value = nullptr;
    return sum;
}

// Writes `bytes` to a scratch file with one write per megabyte.
void write_bytes(long bytes) {
    const std::string path = g_dir + "/plain.bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "scratch file open");
    std::vector<char> chunk(1 << 20, 'x');
    // Each write is at most 1 MiB. For example, 2.5 MiB takes two full writes and then half a
    // megabyte. A short write ends the run. A count of zero creates an empty file and removes it.
    for (long left = bytes; left > 0;) {
        const size_t n = static_cast<size_t>(left < static_cast<long>(chunk.size()) ? left : static_cast<long>(chunk.size()));
        check(::write(fd, chunk.data(), n) == static_cast<ssize_t>(n), "scratch write");
        left -= static_cast<long>(n);
    }
    ::close(fd);
    // The file is removed so the next round starts from nothing, and so the directory scan in main
    // never counts it.
    std::filesystem::remove(path);
}

// Elapsed and processor time of one piece of work (everything here runs on the calling thread).
struct Timing {
    double seconds = 0, cpu_seconds = 0;
};

// Elapsed time comes from the steady clock and processor time from the calling thread's CPU clock.
// Each is a difference taken around `work`.
Timing timing_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = bench::thread_cpu_seconds();
    work();
    return Timing{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  bench::thread_cpu_seconds() - cpu0};
}

// Keeps the smaller of each figure over the rounds.
void keep_best(Timing* best, const Timing& t, bool first) {
    if (first || t.seconds < best->seconds) best->seconds = t.seconds;
    if (first || t.cpu_seconds < best->cpu_seconds) best->cpu_seconds = t.cpu_seconds;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The number of positions may be given as the first argument (1,000,000 by default).
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    check(count > 0, "position count");
    // The process id in the name keeps concurrent runs out of each other's directories.
    g_dir = (std::filesystem::temp_directory_path() / ("qor_bench_read_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_dir);
    check(qor::runtime::assign_library("BENCHRD", g_dir, "V9") == 0, "library");
    // The position data set is written once, outside every timing.
    write_positions(count);

    bench::EngineStep engine;
    RSKCON* con = engine.con;
    // n1..n8 are declared with type code 1 and length 0, and c1 and c2 with type code 2 and length
    // 8, all as the codes stand.
    for (int j = 0; j < kNumeric; ++j) {
        char name[8];
        std::snprintf(name, sizeof name, "n%d", j + 1);
        declare(con, name, 1, 0);
    }
    declare(con, "c1", 2, kCharLength);
    declare(con, "c2", 2, kCharLength);
    RSKINSTTYPE* type = nullptr;
    check(engine_routine<EngineSlot::rskclsd>()(con, &type, "Bond", -1, "", -1, "", -1, 0, 0,
                                                con->current_environment) == 0,
          "type definition");
    // The answers of these ten calls are not checked. A missing variable would show up in the type
    // check that follows or in the read-back.
    for (const char* v : {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "c1", "c2"})
        engine_routine<EngineSlot::rskclsv>()(con, type, v, -1);
    check(engine_routine<EngineSlot::rskclsi>()(con, type) == 0, "type");
    RSKNAMEREC ds_name = name_of("pos"), type_name = name_of("Bond"), member = name_of("BENCHRD.pos");
    RSKCATOBJ* dataset = nullptr;
    // Defines data set "pos" in Simple format for type Bond, stored in member BENCHRD.pos. The
    // source "src" then lists it, and READ reads from that source.
    check(engine_routine<EngineSlot::rskdatd>()(con, &dataset, &ds_name, RSKDSFORMAT_SIMPLE, &type_name, &member,
                                                nullptr) == 0,
          "position data set definition");
    RSKNAMEREC source_name = name_of("src");
    RSKCATOBJ* source = nullptr;
    check(engine_routine<EngineSlot::rskposd>()(con, &source, &source_name, nullptr) == 0, "source");
    check(engine_routine<EngineSlot::rskpdsd>()(con, source, &ds_name) == 0, "source list");

    // The expected sum of n1..n8 over every position, in closed form.
    const double n = count;
    // The total is the sum over i of (8·0.25·i + 28). With n = 2 that is 28 + 30 = 58, and the
    // formula gives 2 + 56 = 58. Every value is a multiple of 0.25, so at the default count the
    // sums are exact and equality can be tested.
    const double expected = kNumeric * 0.25 * n * (n - 1) / 2 + n * (kNumeric * (kNumeric - 1) / 2);
    Timing best_read, best_reference, best_plain;
    long member_bytes = 0, information_bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        double reference_sum = 0;
        // The reference read runs before READ in every round.
        const Timing reference = timing_of([&] { reference_sum = read_with_dataset_reader(); });
        check(reference_sum == expected, "the reference's sum");
        int rc = 0;
        const Timing read = timing_of([&] { rc = read_positions(con, source); });
        check(rc == 0, "READ");
        // The file is checked once: reading it back is no part of what is measured.
        long instruments = count;
        if (round == 0)
            check(read_back(con, &instruments) == expected && instruments == count, "the file's instruments");
        member_bytes = information_bytes = 0;
        // Only files whose names start with "book" are counted. "bookinfo.qor7bput" is the
        // information member and all the others are the instrument member. The totals are reset
        // each round, so the printed sizes come from the last round.
        for (const auto& entry : std::filesystem::directory_iterator(g_dir)) {
            if (entry.path().filename().string().rfind("book", 0) != 0) continue;
            (entry.path().filename() == "bookinfo.qor7bput" ? information_bytes : member_bytes) +=
                static_cast<long>(entry.file_size());
        }
        // Every byte the two members hold, written as plainly as a file can be.
        const Timing plain = timing_of([&] { write_bytes(member_bytes + information_bytes); });
        keep_best(&best_read, read, round == 0);
        keep_best(&best_reference, reference, round == 0);
        keep_best(&best_plain, plain, round == 0);
    }
    std::printf("%d positions of one type (12-character InstID, %d numeric and 2 character columns); best of %d "
                "rounds;\nthe file read back holds every position and the closed-form sum %.17g\n\n",
                count, kNumeric, kRounds, expected);
    std::printf("                                  elapsed   processor\n");
    std::printf("READ into the instrument file   %9.1f ms %9.1f ms\n", 1e3 * best_read.seconds,
                1e3 * best_read.cpu_seconds);
    std::printf("data set reader alone           %9.1f ms %9.1f ms\n", 1e3 * best_reference.seconds,
                1e3 * best_reference.cpu_seconds);
    // The ratio uses the best READ and the best reference, which may come from different rounds.
    std::printf("READ / reader alone             %9.2f    %9.2f    (target at most 2)\n",
                best_read.seconds / best_reference.seconds, best_read.cpu_seconds / best_reference.cpu_seconds);
    std::printf("instrument member               %9.1f bytes per instrument\n",
                static_cast<double>(member_bytes) / count);
    std::printf("information member              %9.1f bytes per instrument (value lists)\n",
                static_cast<double>(information_bytes) / count);
    std::printf("writing both, 1 MB a write      %9.1f ms %9.1f ms\n", 1e3 * best_plain.seconds,
                1e3 * best_plain.cpu_seconds);
    // What the stored layout alone costs: reading the positions and writing the members' bytes.
    const Timing floor{best_reference.seconds + best_plain.seconds, best_reference.cpu_seconds + best_plain.cpu_seconds};
    std::printf("floor: reader + writing both    %9.1f ms %9.1f ms\n", 1e3 * floor.seconds, 1e3 * floor.cpu_seconds);
    std::printf("READ / floor                    %9.2f    %9.2f\n", best_read.seconds / floor.seconds,
                best_read.cpu_seconds / floor.cpu_seconds);
    std::filesystem::remove_all(g_dir);
    return 0;
}

// Fuzz target: PROC CUBE must take any step text (CUBE=, PATH=, DELETE, HIERARCHY, DIMENSION,
// AGGREGATION with TABLE= and WHERE=, MEASURE) without crashing: it builds a cube file, deletes
// one, or refuses with a message and code 1. Tables and cubes are looked for in WORK.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/anchor.h"
#include "runtime/procs/procedures.h"
#include "runtime/storage/libraries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string work = qor::runtime::library_directory("WORK");
    // A cube goes to WORK unless the input gives a PATH= of its own.
    std::string text = "proc cube path=\"" + work + "\" ";
    text.append(reinterpret_cast<const char*>(data), size);
    qor_step step{};
    step.proc_name = "CUBE";
    step.text = text.data();
    step.text_length = text.size();
    step.first_line = 1;
    const int code = qor::runtime::proc_cube(&step);
    if (code != 0 && code != 1) __builtin_trap();
    return 0;
}

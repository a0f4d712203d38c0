// Fuzz target: PROC EXTFUNCS must take any step text (prototypes, SOURCE blocks, STRUCT, ENUM,
// DEFINE, MAPMISS, LINK) without crashing: it writes a definition entry or refuses with a message
// and code 1. The entry, when written, goes to a catalog of WORK.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/anchor.h"
#include "runtime/procs/procedures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = "proc extfuncs out=work.fuzz.entry;\n";
    text.append(reinterpret_cast<const char*>(data), size);
    qor_step step{};
    step.proc_name = "EXTFUNCS";
    step.text = text.data();
    step.text_length = text.size();
    step.first_line = 1;
    const int code = qor::runtime::proc_extfuncs(&step);
    if (code != 0 && code != 1) __builtin_trap();
    return 0;
}

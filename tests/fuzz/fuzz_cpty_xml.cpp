// Fuzz target: the input's bytes as a counterparty or mitigation document (the first byte picks
// the family) read against the running engine, into a control structure that already holds a
// container half the time. A document that reads is written back and must read again; one that
// is refused must leave the container's document as it was. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/tables/catalog_table.h"
#include "engine/tables/counterparty_records.h"
#include "engine/tables/engine_table.h"
#include "host/kernel.h"
#include "runtime/core/print_internal.h"
#include "tests/fuzz/engine_modules.h"
#include "runtime/core/step.h"

namespace {

const char kStarting[] =
    "<cptycon><cptyvars><numcptyvars>0</numcptyvars></cptyvars><cptytypes><cptytype name=\"BASE\" "
    "numcptyvars=\"0\"><variables></variables></cptytype></cptytypes><statelength>0</statelength></cptycon>";

bool setup() {
    static bool ready = [] {
        return fuzz_support::install_engine_modules();
    }();
    return ready;
}

struct Family {
    RSKXMLCTX* (*init)(RSKCON*);
    int (*parse)(RSKXMLCTX*, const char*, int64_t);
    char* (*build)(RSKXMLCTX*);
    void (*release)(RSKXMLCTX*);
};

Family family(bool counterparty) {
    if (counterparty)
        return {engine_routine<EngineSlot::rskcptyxmlinit>(), engine_routine<EngineSlot::rskcptyxmlparse>(),
                engine_routine<EngineSlot::rskcptybuildxml>(), engine_routine<EngineSlot::rskcptyxmlfree>()};
    return {engine_routine<EngineSlot::rskmitxmlinit>(), engine_routine<EngineSlot::rskmitxmlparse>(),
            engine_routine<EngineSlot::rskmitbuildxml>(), engine_routine<EngineSlot::rskmitxmlfree>()};
}

int read(RSKCON* con, const Family& f, const char* text, size_t size) {
    RSKXMLCTX* context = f.init(con);
    if (context == nullptr) return -1;
    const int rc = f.parse(context, text, static_cast<int64_t>(size));
    f.release(context);
    return rc;
}

std::string write(RSKCON* con, const Family& f) {
    RSKXMLCTX* context = f.init(con);
    if (context == nullptr) return "(no context)";
    const char* text = f.build(context);
    f.release(context);
    return text != nullptr ? text : "(none)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || !setup()) return 0;
    const bool counterparty = (data[0] & 1) != 0;
    const bool starting = (data[0] & 2) != 0;
    const Family f = family(counterparty);
    qor_step* step = qor::runtime::begin_step("ZOZU", "", 0, 1);
    RSKCON* con = nullptr;
    const int started = engine_routine<EngineSlot::rskinit>()(&con, 0, 0, 0);
    qor::runtime::end_step(step);
    if (started != 0 || con == nullptr) return 0;
    if (counterparty && starting) read(con, f, kStarting, sizeof kStarting - 1);
    const std::string before = write(con, f);
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int rc = read(con, f, text, size - 1);
    const std::string after = write(con, f);
    if (rc != 0 && after != before) std::abort();   // a refused document changed the container
    if (rc == 0 && after != "(none)" && read(con, f, after.data(), after.size()) != 0) std::abort();
    engine_routine<EngineSlot::rskterm>()(con);
    return 0;
}

// The run's counters and flags of the pricing built-ins, their work memory and the small
// argument helpers every body uses. Bodies run on many threads: flags are updated atomically, the
// capped counts under the lock that also orders their messages.
#include <atomic>
#include <mutex>

#include "common/numeric/general_pool.h"
#include "engine/builtins/builtin_support.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/run_block.h"
#include "host/pool.h"
#include "host/print.h"

RSKCON* builtin_con(const cmp_function_record* fn) {
    if (fn == nullptr || fn->context == nullptr) return nullptr;
    return static_cast<const RSKCMPCON*>(fn->context)->con;
}

RSKBUILTINRUN* builtin_run(RSKCON* con) {
    return con != nullptr && con->run_block != nullptr ? &con->run_block->builtins : nullptr;
}

namespace {
// Capped messages of every run: a count and the line it allows are written together.
std::mutex capped_lines;
}  // namespace

RskCappedLine::RskCappedLine(RSKCON* con, int family, const char* function) {
    capped_lines.lock();
    RSKBUILTINRUN* run = builtin_run(con);
    report_ = true;
    if (run == nullptr || family < 0 || family >= RSKBIF_FAMILIES) return;
    const int32_t before = run->failures[family]++;
    report_ = before < kRskBuiltinMessageCap;
    if (before == kRskBuiltinMessageCap) xpmlog(598, 1974, kRskBuiltinMessageCap, function);
}

RskCappedLine::RskCappedLine(int32_t* counter, int notice_table, int notice_number) {
    capped_lines.lock();
    const int32_t before = counter != nullptr ? (*counter)++ : 0;
    report_ = before < kRskBuiltinMessageCap;
    if (before == kRskBuiltinMessageCap) xpmlog(notice_table, notice_number, kRskBuiltinMessageCap);
}

RskCappedLine::~RskCappedLine() { capped_lines.unlock(); }

void* builtin_alloc(RSKCON* con, size_t bytes, const char* label) {
    qor_pool* pool = zgenpool();
    void* block = pool != nullptr ? xmalloc_labelled(pool, bytes, QOR_ALLOC_PLAIN, label) : nullptr;
    if (block != nullptr) return block;
    if (builtin_memory_failed(con)) xpmlog(598, 2797, static_cast<long>(bytes), label);
    return nullptr;
}

bool builtin_memory_failed(RSKCON* con) {
    RSKBUILTINRUN* run = builtin_run(con);
    return run == nullptr || std::atomic_ref<uint8_t>(run->memory_failed).exchange(1) == 0;
}

void builtin_free(void* block, size_t bytes) {
    qor_pool* pool = zgenpool();
    if (block != nullptr && pool != nullptr) pool->release(pool, block, bytes, QOR_FREE_SIZED);
}

double builtin_number(const cmp_arg_value* args, int nargs, int i) {
    if (i < 1 || i > nargs || args[i].kind == CMP_ARG_OMITTED || args[i].type != 'n' || args[i].number == nullptr)
        return qor::missing();
    return *args[i].number;
}

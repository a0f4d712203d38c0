// What the current instrument's value reads although no method of its type names it: the rate
// converting it into the reporting currency, the rates of its flows in other currencies, the
// factors of its quadratic value and the targets of its references. The change-mask bits of each
// are noted in the run block while the instrument is read; its needed-factor mask takes them.
#include "engine/files/instrument_file.h"
#include "engine/tables/fx_entry_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"

namespace {

void note_bit(RSKRUNBLOCK* run, int32_t bit) {
    if (bit < 0) return;
    for (int32_t i = 0; i < run->position_bit_count; ++i)
        if (run->position_bits[i] == bit) return;
    constexpr int32_t kCapacity = static_cast<int32_t>(sizeof run->position_bits / sizeof run->position_bits[0]);
    if (run->position_bit_count >= kCapacity) {
        run->position_bits_overflow = 1;
        return;
    }
    run->position_bits[run->position_bit_count++] = bit;
}

}  // namespace

void rsktran_reads_clear(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr) return;
    run->position_bit_count = 0;
    run->position_bits_overflow = 0;
}

void rsktran_reads_factor(RSKCON* con, const RSKVARIABLE* factor) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || factor == nullptr) return;
    note_bit(run, factor->dependencies.mask_position);
    // An array is read element by element: each element's own bit, besides the array's.
    if (factor->data_type == RSKDTYPE_ARRAY && factor->elements != nullptr)
        for (uint32_t i = 0; i < factor->elements_allocated; ++i)
            if (factor->elements[i] != nullptr) note_bit(run, factor->elements[i]->dependencies.mask_position);
}

void rsktran_reads_rate(RSKCON* con, const RSKFXENTRY* rate) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || rate == nullptr) return;
    // The rate's own bit is set in a state whose rate differs from the base state's, a cross rate
    // included; its quoted legs are named too, for a rate the run gave no bit.
    note_bit(run, rate->run.mask_position);
    for (const RSKVARIABLE* leg : rate->slots)
        if (leg != nullptr) note_bit(run, leg->dependencies.mask_position);
}

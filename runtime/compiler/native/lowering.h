// Lowering of a generated program to LLVM functions with the native calling convention
// (int fn(NativeRun*)), instruction by instruction with the VM's exact semantics: the whole
// program as one function, or one unit of it (a method, or the code outside every method).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include "runtime/compiler/bytecode.h"

namespace qor::cmp {

// The routines a lowered module calls, by the names it declares them under: the module holds no
// address of this process (so that its object code may be kept and loaded by another process),
// and the JIT defines each name as the address before it links the module.
using CalleeAddresses = std::vector<std::pair<std::string, uint64_t>>;

// How a program divides into units, each compiled as a function of its own: one per method and
// one (unit 0) for the code outside every method. plan_units is cheap (what a process that finds
// every unit in the cache needs); plan_lowering adds what lowering a unit needs, once.
struct ProgramUnits {
    std::vector<uint32_t> unit_of;                 // per code address
    uint32_t count = 0;
    // Units are compiled and kept in groups of consecutive ones, one module each.
    std::vector<uint32_t> group_of;                // per unit
    uint32_t groups = 0;
    // per group: whether the program's own code reaches it from an entry (a jump, a call, a fall);
    // a group it does not reach (methods only the host calls) is compiled when first entered
    std::vector<char> group_reached;
    // The routines the program's code may call, in an order fixed by the program alone, so that
    // every process names them alike: the code calls callees[i] as qor_callee_<i>.
    std::vector<uint64_t> callees;
    std::map<uint64_t, uint32_t> callee_index;     // callee -> its first place in callees
    std::vector<char> starts;                      // where instructions start
    std::vector<uint32_t> returns;                 // every return address of a RUNMETHOD call
    std::vector<std::vector<bool>> live;           // temporaries live at each instruction
    std::vector<std::vector<uint32_t>> entered;    // per unit: where other units' code goes on in it
};
// About how many instructions a group of units holds at most (a larger unit is a group of its
// own): LLVM's time grows faster than a module's size.
inline constexpr size_t kGroupInstructions = 300;
// The threads a program's groups are compiled on at most. A program is cut into a multiple of this
// many groups of about equal size, so that each thread compiles as much as the others. (A
// constant, not the machine's core count: the groups are kept in the cache by number.)
inline constexpr unsigned kCompileThreads = 8;
// A program of up to this many instructions is one unit.
inline constexpr size_t kOneFunctionInstructions = 1000;
ProgramUnits plan_units(const Code& code);
void plan_lowering(const Code& code, ProgramUnits& units);
// The name the lowered code calls units.callees[i] by.
std::string callee_name(size_t i);

// A module holding the function `name` for the whole program; null with `why` set when the code
// cannot be lowered.
std::unique_ptr<llvm::Module> lower_program(const Code& code, llvm::LLVMContext& context, const std::string& name,
                                            CalleeAddresses& callees, std::string& why);
// Adds to `module` the function `name` for unit `unit` of the program (after plan_lowering).
// When the unit cannot be lowered, `why` says why, the function added answers kNotNativeEntry
// (the VM runs that unit), and the answer is false. `extra` receives the routines the unit calls
// that are not among units.callees: its object code then names routines no other process would
// name alike, and is not kept.
bool lower_unit(const Code& code, const ProgramUnits& units, uint32_t unit, llvm::Module& module,
                const std::string& name, CalleeAddresses& extra, std::string& why);
// Adds to the module the loop over states (NativeStates) named `name` around the program
// function `program`, moving pointer slot `slot` with values of `words` 8-byte words; false with
// `why` set when the loop does not verify.
bool add_state_loop(llvm::Module& module, const std::string& program, const std::string& name, int slot, int64_t words,
                    std::string& why);
// Adds to the module the loop over states in lanes (NativeLanesEntry) named `name`, `lanes` (4
// or 8) states at once, moving pointer slot `slot` with values of `words` 8-byte words, for the
// runs' entries that can run in lanes; false with `why` set when none can (each state then runs
// alone). The routines it calls are declared by name: those `callees` (the one-state loop's)
// holds by the name there, others added to it.
bool add_state_lanes(llvm::Module& module, const Code& code, const std::string& name, int slot, int64_t words,
                     int lanes, CalleeAddresses& callees, std::string& why);
// e^x in each lane of the vector x (of doubles), made by B where it stands: the steps of the
// deterministic library's kernel, so each lane has qmexp's bits. Null where qmexp runs another
// kernel (a processor without fused multiply-add): the loop then calls the lane forms.
llvm::Value* lane_exp(llvm::IRBuilder<>& B, llvm::Value* x);
// What an instruction reads and writes, as the loops in lanes see it: the frame slots it reads,
// the slot it writes (-1: none), the record it reads a member of (the member's offset), the
// values record it stores into, whether it reads through a pointer cell, where it jumps
// (conditionally or not), the method it calls, and whether it leaves the program or its method.
struct InstrOperands {
    std::vector<uint32_t> reads;
    int64_t write = -1, record = -1, stored = -1, target = -1, call = -1;
    uint32_t offset = 0;
    bool conditional = false, through_pointer = false, leaves = false;
};
InstrOperands operands_of(const Code& code, uint32_t i);
// A loop whose turns are the same in every lane: from `start` (its head, or the test of an
// iterative DO just before it) through the jump back at `back` to `head`, left at `exit`.
struct UniformLoop {
    uint32_t start = 0, head = 0, back = 0, exit = 0;
};
// The program's uniform loops by start, for lanes that read the state through pointer slot
// `state_slot` (-1: none) and write the records of the slots `values`.
std::map<uint32_t, UniformLoop> uniform_loops(const Code& code, int state_slot, const std::set<uint32_t>& values);
// The lanes a loop over states uses: QOR_METHODS_LANES ("1" or "scalar", "4", "8") when set,
// else 8 where the processor has AVX-512, 4 where it has AVX2 and FMA, 1 elsewhere.
int state_lanes_wanted();
// Words an instruction takes (the second word of the two-word forms is an EXT).
int instruction_words(uint16_t op);

}  // namespace qor::cmp

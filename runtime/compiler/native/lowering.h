// Lowering of a generated program to one LLVM function with the native calling convention
// (int fn(NativeRun*)), instruction by instruction with the VM's exact semantics.
#pragma once
#include <memory>
#include <string>

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include "runtime/compiler/bytecode.h"

namespace qor::cmp {

// A module holding the function `name`; null with `why` set when the code cannot be lowered.
std::unique_ptr<llvm::Module> lower_program(const Code& code, llvm::LLVMContext& context, const std::string& name,
                                            std::string& why);
// Adds to the module the loop over states (NativeStates) named `name` around the program
// function `program`, moving pointer slot `slot` with values of `words` 8-byte words; false with
// `why` set when the loop does not verify.
bool add_state_loop(llvm::Module& module, const std::string& program, const std::string& name, int slot, int64_t words,
                    std::string& why);
// Adds to the module the loop over states in lanes (NativeLanesEntry) named `name`, `lanes` (4
// or 8) states at once, moving pointer slot `slot` with values of `words` 8-byte words, for the
// runs' entries that can run in lanes; false with `why` set when none can (each state then runs
// alone).
bool add_state_lanes(llvm::Module& module, const Code& code, const std::string& name, int slot, int64_t words,
                     int lanes, std::string& why);
// The lanes a loop over states uses: QOR_METHODS_LANES ("1" or "scalar", "4", "8") when set,
// else 8 where the processor has AVX-512, 4 where it has AVX2 and FMA, 1 elsewhere.
int state_lanes_wanted();
// Words an instruction takes (the second word of the two-word forms is an EXT).
int instruction_words(uint16_t op);

}  // namespace qor::cmp

// Compiling lowered programs in process with LLVM's ORC JIT: one JIT for the process, one
// resource tracker per program or loop over states (freed with it), the optimisation pipeline
// at O2 with strict floating point (no fused multiply-adds), all of it under one lock.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <llvm/ExecutionEngine/Orc/JITTargetMachineBuilder.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>

#include "host/print.h"
#include "runtime/compiler/native.h"
#include "runtime/compiler/native/lowering.h"

namespace qor::cmp {

struct NativeProgram {
    llvm::orc::ResourceTrackerSP tracker;
    NativeEntry entry = nullptr;           // a program's entry, or
    NativeStatesEntry states = nullptr;    // a program's loop over states
    NativeLanes lanes;                     // and its loop in lanes
    std::string lanes_why;                 // why it has none
};

namespace {

struct Jit {
    std::mutex lock;
    std::unique_ptr<llvm::orc::LLJIT> jit;
    std::unique_ptr<llvm::TargetMachine> machine;   // what the optimiser tunes for
    std::string failure;                            // why the JIT could not start (then never again)
};

// Made once and never destroyed: programs may be freed during the process's exit.
Jit& the_jit() {
    static Jit* j = new Jit;
    return *j;
}

bool start(Jit& j) {
    if (j.jit) return true;
    if (!j.failure.empty()) return false;
    if (llvm::InitializeNativeTarget() || llvm::InitializeNativeTargetAsmPrinter()) {
        j.failure = "LLVM has no code generator for this processor";
        return false;
    }
    auto builder = llvm::orc::JITTargetMachineBuilder::detectHost();
    if (!builder) {
        j.failure = llvm::toString(builder.takeError());
        return false;
    }
    builder->getOptions().AllowFPOpFusion = llvm::FPOpFusion::Strict;
    auto machine = builder->createTargetMachine();
    if (!machine) {
        j.failure = llvm::toString(machine.takeError());
        return false;
    }
    auto jit = llvm::orc::LLJITBuilder().setJITTargetMachineBuilder(*builder).create();
    if (!jit) {
        j.failure = llvm::toString(jit.takeError());
        return false;
    }
    j.machine = std::move(*machine);
    j.jit = std::move(*jit);
    return true;
}

void optimise(llvm::Module& m, llvm::TargetMachine* machine) {
    // declared in this order so that they are destroyed in the reverse one
    llvm::LoopAnalysisManager loops;
    llvm::FunctionAnalysisManager functions;
    llvm::CGSCCAnalysisManager sccs;
    llvm::ModuleAnalysisManager modules;
    llvm::PassBuilder passes(machine);
    passes.registerModuleAnalyses(modules);
    passes.registerCGSCCAnalyses(sccs);
    passes.registerFunctionAnalyses(functions);
    passes.registerLoopAnalyses(loops);
    passes.crossRegisterProxies(loops, functions, sccs, modules);
    llvm::ModulePassManager pipeline = passes.buildPerModuleDefaultPipeline(llvm::OptimizationLevel::O2);
    pipeline.run(m, modules);
}

}  // namespace

void NativeProgramFree::operator()(NativeProgram* p) const {
    if (!p) return;
    Jit& j = the_jit();
    {
        std::lock_guard<std::mutex> hold(j.lock);
        if (p->tracker) llvm::consumeError(p->tracker->remove());
        p->tracker = nullptr;
    }
    delete p;
}

NativeEntry native_entry_of(const NativeProgram* program) { return program ? program->entry : nullptr; }
NativeStatesEntry native_states_of(const NativeProgram* program) { return program ? program->states : nullptr; }
NativeLanes native_lanes_of(const NativeProgram* program) {
    if (program == nullptr) return {};
    NativeLanes lanes = program->lanes;
    lanes.why = program->lanes_why.c_str();
    return lanes;
}

namespace {

// Lowers `code` into a module of its own (`add` adds to it what is asked besides the program
// function `function`), optimises and compiles it: the program holding it, with the address of
// the symbol `symbol` in *address; null with `why` set when any step fails.
template <class Add>
NativeProgramPtr compile_module(const Code& code, const std::string& function, const std::string& symbol, Add add,
                                uint64_t* address, std::string& why, const std::string* also = nullptr,
                                uint64_t* also_address = nullptr) {
    Jit& j = the_jit();
    std::lock_guard<std::mutex> hold(j.lock);
    if (!start(j)) {
        why = "the native compiler could not start (" + j.failure + ")";
        return nullptr;
    }
    auto context = std::make_unique<llvm::LLVMContext>();
    std::unique_ptr<llvm::Module> module = lower_program(code, *context, function, why);
    if (!module || !add(*module, why)) return nullptr;
    module->setDataLayout(j.jit->getDataLayout());
    module->setTargetTriple(j.machine->getTargetTriple().str());
    optimise(*module, j.machine.get());
    if (std::getenv("QOR_NATIVE_DUMP")) module->print(llvm::errs(), nullptr);   // for inspecting the code

    NativeProgramPtr program(new NativeProgram);
    program->tracker = j.jit->getMainJITDylib().createResourceTracker();
    llvm::orc::ThreadSafeModule unit(std::move(module), std::move(context));
    // on failure the tracker goes here, under the lock held (freeing the program would take it)
    auto discard = [&](std::string text) {
        why = std::move(text);
        llvm::consumeError(program->tracker->remove());
        program->tracker = nullptr;
        return nullptr;
    };
    if (llvm::Error e = j.jit->addIRModule(program->tracker, std::move(unit))) return discard(llvm::toString(std::move(e)));
    auto found = j.jit->lookup(symbol);
    if (!found) return discard(llvm::toString(found.takeError()));
    *address = found->getAddress();
    if (also != nullptr && !also->empty()) {
        auto other = j.jit->lookup(*also);
        if (!other) return discard(llvm::toString(other.takeError()));
        *also_address = other->getAddress();
    }
    return program;
}

// A name no other compiled program has: the JIT holds every program's symbols in one library.
std::string unique_name(const char* stem) {
    static std::atomic<unsigned long long> made{0};
    return stem + std::to_string(++made);
}

}  // namespace

NativeProgramPtr native_compile(const Code& code, std::string& why) {
    const std::string name = unique_name("qor_methods_program_");
    uint64_t address = 0;
    NativeProgramPtr program = compile_module(
        code, name, name, [](llvm::Module&, std::string&) { return true; }, &address, why);
    if (program) program->entry = reinterpret_cast<NativeEntry>(static_cast<uintptr_t>(address));
    return program;
}

NativeProgramPtr native_compile_states(const Code& code, int slot, int64_t words, std::string& why) {
    const std::string name = unique_name("qor_methods_states_");
    const std::string function = name + "_program";
    uint64_t address = 0, lanes_address = 0;
    // The loop in lanes beside it, where the program's steps can run so.
    const int lanes = state_lanes_wanted();
    std::string lanes_name = name + "_lanes", lanes_why;
    // The program's function is the loop's alone: taken into the loop, it is not kept apart.
    auto add = [&](llvm::Module& module, std::string& w) {
        if (llvm::Function* program = module.getFunction(function))
            program->setLinkage(llvm::GlobalValue::InternalLinkage);
        if (!add_state_loop(module, function, name, slot, words, w)) return false;
        if (!add_state_lanes(module, code, lanes_name, slot, words, lanes, lanes_why)) lanes_name.clear();
        return true;
    };
    NativeProgramPtr program = compile_module(code, function, name, add, &address, why, &lanes_name, &lanes_address);
    if (program) {
        program->states = reinterpret_cast<NativeStatesEntry>(static_cast<uintptr_t>(address));
        if (lanes_address != 0) {
            program->lanes.entry = reinterpret_cast<NativeLanesEntry>(static_cast<uintptr_t>(lanes_address));
            program->lanes.lanes = lanes;
        }
        program->lanes_why = lanes_why;
        // the tier's trace: whether the states run in lanes, and why not
        if (std::getenv("QOR_NATIVE_TRACE")) {
            if (program->lanes.entry) xpslog("NOTE: The loop over states runs %d states at once.", lanes);
            else xpslog("NOTE: The loop over states runs one state at a time: %s.", lanes_why.c_str());
        }
    }
    return program;
}

}  // namespace qor::cmp

// Compiling lowered programs in process with LLVM's ORC JIT: one JIT for the process; each
// compiled module linked into a library of its own (its callees defined there by address), freed
// with its program. A program is compiled unit by unit (one function per method), the units in
// parallel, each unit's object code kept in the persistent cache under a key made of its lowered
// code, LLVM's version and the processor, so that a later process loads it instead of compiling.
// The optimisation pipeline is O2 with strict floating point (no fused multiply-adds).
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <llvm/Config/llvm-config.h>
#include <llvm/ExecutionEngine/Orc/CompileUtils.h>
#include <llvm/ExecutionEngine/Orc/ExecutionUtils.h>
#include <llvm/ExecutionEngine/Orc/JITTargetMachineBuilder.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/SHA256.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>

#include "runtime/compiler/methods_cache.h"
#include "runtime/compiler/native.h"
#include "runtime/compiler/native/lowering.h"
#include "runtime/compiler/native/object_cache.h"

namespace qor::cmp {

struct NativeProgram {
    std::vector<llvm::orc::JITDylib*> libraries;   // one per compiled module
    NativeEntry entry = nullptr;                   // a program's entry (its dispatcher), or
    NativeStatesEntry states = nullptr;            // a program's loop over states
    std::vector<NativeEntry> unit_entry;           // per unit (a unit without machine code: its stub)
    std::vector<uint32_t> unit_of;                 // per code address
    NativeUnits units{};
    std::string refused;                           // why some units run on the VM
};

namespace {

struct Jit {
    std::mutex lock;
    std::unique_ptr<llvm::orc::LLJIT> jit;
    std::unique_ptr<llvm::orc::JITTargetMachineBuilder> builder;   // a target machine per compiling thread
    std::unique_ptr<llvm::TargetMachine> machine;   // what the optimiser tunes for (under the lock)
    std::string environment;   // what, besides its code, an object depends on: LLVM, target, processor
    std::string failure;       // why the JIT could not start (then never again)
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
    j.environment = std::string("qor methods object 1;LLVM ") + LLVM_VERSION_STRING + ";" +
                    (*machine)->getTargetTriple().str() + ";" + (*machine)->getTargetCPU().str() + ";" +
                    (*machine)->getTargetFeatureString().str() + ";O2 strict";
    j.builder = std::make_unique<llvm::orc::JITTargetMachineBuilder>(std::move(*builder));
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

// A library for one compiled module, in which its callees' names stand for their addresses and
// anything else it needs (a helper the code generator calls) is looked up in the process. Under
// the JIT's lock.
llvm::Expected<llvm::orc::JITDylib*> library_for(Jit& j, const CalleeAddresses& callees) {
    static unsigned long long made = 0;
    llvm::orc::ExecutionSession& session = j.jit->getExecutionSession();
    llvm::orc::JITDylib& library = session.createBareJITDylib("qor_methods_" + std::to_string(++made));
    llvm::orc::SymbolMap addresses;
    for (const auto& [name, address] : callees)
        addresses[j.jit->mangleAndIntern(name)] =
            llvm::JITEvaluatedSymbol(address, llvm::JITSymbolFlags::Exported | llvm::JITSymbolFlags::Callable);
    llvm::Error defined = addresses.empty() ? llvm::Error::success()
                                            : library.define(llvm::orc::absoluteSymbols(std::move(addresses)));
    if (!defined) {
        auto process = llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(
            j.jit->getDataLayout().getGlobalPrefix());
        if (process) library.addGenerator(std::move(*process));
        else defined = process.takeError();
    }
    if (defined) {
        llvm::consumeError(session.removeJITDylib(library));
        return defined;
    }
    return &library;
}

// Frees the libraries of a program (their code with them). Under the JIT's lock.
void remove_libraries(Jit& j, NativeProgram& p) {
    for (llvm::orc::JITDylib* library : p.libraries)
        llvm::consumeError(j.jit->getExecutionSession().removeJITDylib(*library));
    p.libraries.clear();
}

// A unit that could not be compiled: the VM runs it (see NativeRun::units).
int unit_on_vm(NativeRun*) { return kNotNativeEntry; }

// A program's entry: the unit holding the start runs; where one unit's code goes on in another
// (a jump, a return from a method called by another unit), that unit runs from there.
int run_units(NativeRun* run) {
    const NativeUnits& units = *run->units;
    if (run->start >= units.addresses) return kNotNativeEntry;
    int rc = units.entry[units.unit_of[run->start]](run);
    while (rc == kContinueAt) {
        // the temporaries are in the frame and the calls open as the VM keeps them: the VM can go on
        if (run->start >= units.addresses) return kResumeOnVM;
        rc = units.entry[units.unit_of[run->start]](run);
        if (rc == kNotNativeEntry) return kResumeOnVM;
    }
    return rc;
}

// The key of a lowered module: its code (as text) and the environment it is compiled in.
std::string key_of(const llvm::Module& module, const std::string& environment) {
    std::string text;
    llvm::raw_string_ostream os(text);
    module.print(os, nullptr);
    os.flush();
    llvm::SHA256 hash;
    hash.update(environment);
    hash.update(llvm::StringRef("\n", 1));
    hash.update(text);
    llvm::StringRef digest = hash.final();
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char c : digest) {
        key += hex[c >> 4];
        key += hex[c & 15];
    }
    return key;
}

// One unit's object code, made (or loaded from the cache) on a compiling thread.
struct UnitObject {
    std::unique_ptr<llvm::MemoryBuffer> object;
    CalleeAddresses callees;
    std::string why;   // when there is no object
};

void compile_unit(const Code& code, const ProgramUnits& units, uint32_t unit, llvm::TargetMachine& machine,
                  const std::string& environment, UnitObject& out) {
    llvm::LLVMContext context;
    const std::string name = "qor_unit_" + std::to_string(unit);
    std::unique_ptr<llvm::Module> module = lower_unit(code, units, unit, context, name, out.callees, out.why);
    if (!module) return;
    module->setDataLayout(machine.createDataLayout());
    module->setTargetTriple(machine.getTargetTriple().str());
    MethodsObjectCache cache(methods_cache_directory());
    module->setModuleIdentifier(key_of(*module, environment));
    out.object = cache.getObject(module.get());
    if (out.object) return;
    optimise(*module, &machine);
    if (std::getenv("QOR_NATIVE_DUMP")) module->print(llvm::errs(), nullptr);   // for inspecting the code
    llvm::orc::SimpleCompiler compile(machine, cache.usable() ? &cache : nullptr);
    auto object = compile(*module);
    if (!object) out.why = llvm::toString(object.takeError());
    else out.object = std::move(*object);
}

}  // namespace

void NativeProgramFree::operator()(NativeProgram* p) const {
    if (!p) return;
    Jit& j = the_jit();
    {
        std::lock_guard<std::mutex> hold(j.lock);
        if (j.jit) remove_libraries(j, *p);
    }
    delete p;
}

NativeEntry native_entry_of(const NativeProgram* program) { return program ? program->entry : nullptr; }
NativeStatesEntry native_states_of(const NativeProgram* program) { return program ? program->states : nullptr; }
const NativeUnits* native_units_of(const NativeProgram* program) { return program ? &program->units : nullptr; }
const std::string* native_refusals_of(const NativeProgram* program) {
    return program && !program->refused.empty() ? &program->refused : nullptr;
}

NativeProgramPtr native_compile(const Code& code, std::string& why) {
    Jit& j = the_jit();
    std::string environment;
    {
        std::lock_guard<std::mutex> hold(j.lock);
        if (!start(j)) {
            why = "the native compiler could not start (" + j.failure + ")";
            return nullptr;
        }
        environment = j.environment;
    }
    if (code.code.empty()) {
        why = "the program is empty";
        return nullptr;
    }
    const ProgramUnits units = plan_units(code);
    std::vector<UnitObject> objects(units.count);

    // The units on a few threads, each with a target machine of its own (one is not shared).
    const unsigned threads = std::max(1u, std::min({units.count, std::thread::hardware_concurrency(), 8u}));
    std::atomic<uint32_t> next{0};
    auto work = [&] {
        auto machine = j.builder->createTargetMachine();
        for (uint32_t u; (u = next.fetch_add(1)) < units.count;) {
            if (!machine) {
                objects[u].why = "no target machine";
                continue;
            }
            try {
                compile_unit(code, units, u, **machine, environment, objects[u]);
            } catch (const std::bad_alloc&) {
                objects[u].object.reset();
                objects[u].why = "there was not enough memory to compile it";
            }
        }
        if (!machine) llvm::consumeError(machine.takeError());
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();

    NativeProgramPtr program(new NativeProgram);
    program->unit_entry.assign(units.count, &unit_on_vm);
    program->unit_of = units.unit_of;
    std::lock_guard<std::mutex> hold(j.lock);
    size_t compiled = 0;
    for (uint32_t u = 0; u < units.count; ++u) {
        UnitObject& unit = objects[u];
        if (unit.object) {
            auto library = library_for(j, unit.callees);
            llvm::Error added = library ? j.jit->addObjectFile(**library, std::move(unit.object)) : library.takeError();
            if (!added) {
                program->libraries.push_back(*library);
                auto found = j.jit->lookup(**library, "qor_unit_" + std::to_string(u));
                if (found) {
                    program->unit_entry[u] = reinterpret_cast<NativeEntry>(static_cast<uintptr_t>(found->getAddress()));
                    ++compiled;
                    continue;
                }
                added = found.takeError();
            } else if (library) {
                llvm::consumeError(j.jit->getExecutionSession().removeJITDylib(**library));
            }
            unit.why = llvm::toString(std::move(added));
        }
        if (program->refused.empty()) program->refused = unit.why;
    }
    if (compiled == 0) {
        why = program->refused.empty() ? "no unit could be compiled" : program->refused;
        remove_libraries(j, *program);
        delete program.release();   // nothing of it is in the JIT any more (the lock is held here)
        return nullptr;
    }
    program->units = NativeUnits{program->unit_entry.data(), program->unit_of.data(),
                                 static_cast<uint32_t>(program->unit_of.size())};
    program->entry = &run_units;
    return program;
}

NativeProgramPtr native_compile_states(const Code& code, int slot, int64_t words, std::string& why) {
    static std::atomic<unsigned long long> made{0};
    const std::string name = "qor_methods_states_" + std::to_string(++made);
    const std::string function = name + "_program";
    Jit& j = the_jit();
    std::lock_guard<std::mutex> hold(j.lock);
    if (!start(j)) {
        why = "the native compiler could not start (" + j.failure + ")";
        return nullptr;
    }
    auto context = std::make_unique<llvm::LLVMContext>();
    CalleeAddresses callees;
    std::unique_ptr<llvm::Module> module = lower_program(code, *context, function, callees, why);
    if (!module) return nullptr;
    // The program's function is the loop's alone: taken into the loop, it is not kept apart.
    if (llvm::Function* program = module->getFunction(function))
        program->setLinkage(llvm::GlobalValue::InternalLinkage);
    if (!add_state_loop(*module, function, name, slot, words, why)) return nullptr;
    module->setDataLayout(j.jit->getDataLayout());
    module->setTargetTriple(j.machine->getTargetTriple().str());
    optimise(*module, j.machine.get());
    if (std::getenv("QOR_NATIVE_DUMP")) module->print(llvm::errs(), nullptr);   // for inspecting the code

    auto library = library_for(j, callees);
    if (!library) {
        why = llvm::toString(library.takeError());
        return nullptr;
    }
    std::unique_ptr<NativeProgram> program(new NativeProgram);
    program->libraries.push_back(*library);
    llvm::orc::ThreadSafeModule unit(std::move(module), std::move(context));
    llvm::Error failed = j.jit->addIRModule(**library, std::move(unit));
    if (!failed) {
        auto found = j.jit->lookup(**library, name);
        if (found) {
            program->states = reinterpret_cast<NativeStatesEntry>(static_cast<uintptr_t>(found->getAddress()));
            return NativeProgramPtr(program.release());
        }
        failed = found.takeError();
    }
    why = llvm::toString(std::move(failed));
    remove_libraries(j, *program);
    return nullptr;
}

}  // namespace qor::cmp

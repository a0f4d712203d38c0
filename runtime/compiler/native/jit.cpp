// Compiling lowered programs in process with LLVM's ORC JIT: one JIT for the process; each
// compiled module linked into a library of its own (its callees defined there by address), freed
// with its program. A program is compiled unit by unit (one function per method), the units in
// parallel, each unit's object code kept in the persistent cache under a key made of its lowered
// code, LLVM's version and the processor, so that a later process loads it instead of compiling.
// A loop over states is one module, compiled whole and kept in the cache too: the one-state loop
// and, beside it, the loop in vector lanes, calling the runtime's routines by name as the units do.
// Units are optimised by a short pipeline of the passes that matter for lowered code; a loop over
// states by LLVM's O2 pipeline. Both keep strict floating point (no fused multiply-adds).
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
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
#include <llvm/Support/CommandLine.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>
#include <llvm/Transforms/InstCombine/InstCombine.h>
#include <llvm/Transforms/Scalar/DeadStoreElimination.h>
#include <llvm/Transforms/Scalar/EarlyCSE.h>
#include <llvm/Transforms/Scalar/LICM.h>
#include <llvm/Transforms/Scalar/LoopPassManager.h>
#include <llvm/Transforms/Scalar/SimplifyCFG.h>
#include <llvm/Transforms/Utils/Mem2Reg.h>

#include "host/print.h"
#include "runtime/compiler/methods_cache.h"
#include "runtime/compiler/native.h"
#include "runtime/compiler/native/lowering.h"
#include "runtime/compiler/native/object_cache.h"

namespace qor::cmp {

struct NativeProgram {
    std::vector<llvm::orc::JITDylib*> libraries;   // one per compiled module, or the program's one
    NativeEntry entry = nullptr;                   // a program's entry (its dispatcher), or
    NativeStatesEntry states = nullptr;            // a program's loop over states
    NativeLanes lanes;                             // and its loop in lanes
    std::string lanes_why;                         // why it has none
    // Per unit: its function; for a unit without machine code a function answering
    // kNotNativeEntry; for a unit of a group not compiled yet, one that compiles the group first.
    // Set once a group is compiled (atomically: running code reads them).
    std::vector<NativeEntry> unit_entry;
    std::vector<uint32_t> unit_of;                 // per code address
    NativeUnits units{};
    std::string refused;                           // why some units run on the VM
    // What compiling a group later takes.
    const Code* code = nullptr;
    ProgramUnits plan;
    std::once_flag planned;                        // plan_lowering done
    std::string key, directory;                    // of the cache ("" when nothing is kept)
    std::unique_ptr<std::mutex[]> group_lock;      // held while a group is compiled
    std::unique_ptr<std::atomic<bool>[]> group_done;
};

namespace {

std::atomic<uint64_t> code_generations{0};   // native_code_generations

struct Jit {
    std::mutex lock;
    std::unique_ptr<llvm::orc::LLJIT> jit;
    std::unique_ptr<llvm::orc::JITTargetMachineBuilder> builder;   // a target machine per compiling thread
    // Target machines no compiling thread holds now (under the lock): making one costs about half
    // a millisecond, which a program of one method would pay on every compile.
    std::vector<std::unique_ptr<llvm::TargetMachine>> idle_machines;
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
    // The code generator's tail merging folds identical ends of blocks (here every check's hand-over
    // to the interpreter): about a tenth of its time on lowered code, for a few bytes of it.
    // The setting is this library's own copy of LLVM's, set once before anything compiles.
    llvm::StringMap<llvm::cl::Option*>& options = llvm::cl::getRegisteredOptions();
    auto tail_merge = options.find("enable-tail-merge");
    if (tail_merge != options.end()) (void)tail_merge->second->addOccurrence(0, "enable-tail-merge", "false");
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
                    (*machine)->getTargetFeatureString().str() + ";units short pipeline 2, no tail merge;strict";
    j.builder = std::make_unique<llvm::orc::JITTargetMachineBuilder>(std::move(*builder));
    j.idle_machines.push_back(std::move(*machine));   // the first compile's
    j.jit = std::move(*jit);
    return true;
}

// LLVM's four analysis managers with the pass builder that registers them, as every pipeline
// run needs them.
struct PassAnalyses {
    // declared in this order so that they are destroyed in the reverse one
    llvm::LoopAnalysisManager loops;
    llvm::FunctionAnalysisManager functions;
    llvm::CGSCCAnalysisManager sccs;
    llvm::ModuleAnalysisManager modules;
    llvm::PassBuilder passes;
    explicit PassAnalyses(llvm::TargetMachine* machine) : passes(machine) {
        passes.registerModuleAnalyses(modules);
        passes.registerCGSCCAnalyses(sccs);
        passes.registerFunctionAnalyses(functions);
        passes.registerLoopAnalyses(loops);
        passes.crossRegisterProxies(loops, functions, sccs, modules);
    }
};

// A unit's code: lowered instruction by instruction, it needs its temporaries in registers (each
// is a scalar of its own: promoting them, mem2reg, is all SROA would do, at a third of its cost),
// constants folded and blocks merged, repeated loads of a frame slot or record member folded
// (early CSE over memory SSA, which the alias scopes of the lowering make precise), loop-invariant
// loads hoisted and stores sunk out of loops (LICM), and stores overwritten before any exit
// removed (DSE). Early CSE, LICM and DSE run one after the other on one memory SSA, built once;
// CFG simplification and instruction combining run before them (between them, they made it be
// built twice). A second instruction combining after DSE changes nothing of the optimised code of
// the pricing methods, and a run of a hundred methods executes 49,164 instructions with it, 49,159
// without: it was a twentieth of the compile, for nothing. LLVM's O2
// pipeline adds to these an inliner over calls there is nothing to inline into, loop passes and
// vectorisers for loops of a few iterations, and value numbering: three times the optimiser's time
// on lowered methods, for machine code that runs no faster (bench_methods_startup; bench_methods
// for the pricing methods). No pass here or there changes a floating-point result: none may
// without fast-math flags, which are never set.
void optimise_unit_code(llvm::Module& m, llvm::TargetMachine* machine) {
    PassAnalyses analyses(machine);
    llvm::FunctionPassManager steps;
    steps.addPass(llvm::PromotePass());
    steps.addPass(llvm::SimplifyCFGPass());
    steps.addPass(llvm::InstCombinePass());
    steps.addPass(llvm::EarlyCSEPass(/*UseMemorySSA=*/true));
    llvm::LoopPassManager loop_steps;
    loop_steps.addPass(llvm::LICMPass());
    steps.addPass(llvm::createFunctionToLoopPassAdaptor(std::move(loop_steps), /*UseMemorySSA=*/true));
    steps.addPass(llvm::DSEPass());
    steps.addPass(llvm::SimplifyCFGPass(
        llvm::SimplifyCFGOptions().convertSwitchRangeToICmp(true).hoistCommonInsts(true).sinkCommonInsts(true)));
    llvm::ModulePassManager pipeline;
    pipeline.addPass(llvm::createModuleToFunctionPassAdaptor(std::move(steps)));
    pipeline.run(m, analyses.modules);
}

// A loop over states: compiled once per program and run for every state of every position, it
// gets LLVM's whole O2 pipeline.
void optimise_loop_code(llvm::Module& m, llvm::TargetMachine* machine) {
    PassAnalyses analyses(machine);
    llvm::ModulePassManager pipeline = analyses.passes.buildPerModuleDefaultPipeline(llvm::OptimizationLevel::O2);
    pipeline.run(m, analyses.modules);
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

// A target machine for one compiling thread: an idle one, or a new one; null with `why` set when
// none can be made.
std::unique_ptr<llvm::TargetMachine> take_machine(Jit& j, std::string& why) {
    {
        std::lock_guard<std::mutex> hold(j.lock);
        if (!j.idle_machines.empty()) {
            std::unique_ptr<llvm::TargetMachine> machine = std::move(j.idle_machines.back());
            j.idle_machines.pop_back();
            return machine;
        }
    }
    auto made = j.builder->createTargetMachine();
    if (!made) {
        why = llvm::toString(made.takeError());
        return nullptr;
    }
    return std::move(*made);
}

void give_back_machine(Jit& j, std::unique_ptr<llvm::TargetMachine> machine) {
    if (!machine) return;
    std::lock_guard<std::mutex> hold(j.lock);
    j.idle_machines.push_back(std::move(machine));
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
    int rc = __atomic_load_n(&units.entry[units.unit_of[run->start]], __ATOMIC_ACQUIRE)(run);
    while (rc == kContinueAt) {
        // the temporaries are in the frame and the calls open as the VM keeps them: the VM can go on
        if (run->start >= units.addresses) return kResumeOnVM;
        rc = __atomic_load_n(&units.entry[units.unit_of[run->start]], __ATOMIC_ACQUIRE)(run);
        if (rc == kNotNativeEntry) return kResumeOnVM;
    }
    return rc;
}

// The build of this library, from its GNU build-id note: the lowering's code is part of what
// an object depends on. Empty when the library has none (then nothing is kept).
std::string library_build_id() {
    struct Search {
        uintptr_t inside;
        std::string id;
    } search{reinterpret_cast<uintptr_t>(&library_build_id), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            bool holds = false;
            for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                uintptr_t from = info->dlpi_addr + h.p_vaddr;
                holds = h.p_type == PT_LOAD && s->inside >= from && s->inside < from + h.p_memsz;
            }
            if (!holds) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                if (h.p_type != PT_NOTE) continue;
                const char* at = reinterpret_cast<const char*>(info->dlpi_addr + h.p_vaddr);
                const char* end = at + h.p_memsz;
                while (at + sizeof(ElfW(Nhdr)) <= end) {
                    const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
                    const char* name = at + sizeof(ElfW(Nhdr));
                    const char* desc = name + ((note->n_namesz + 3) & ~3u);
                    if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                        s->id.assign(desc, note->n_descsz);
                    at = desc + ((note->n_descsz + 3) & ~3u);
                }
            }
            return 1;
        },
        &search);
    return search.id;
}

// What a function the program calls is, as the lowering sees it: a place in this library (the
// build-id fixes which function that is), or a function from elsewhere (the user's), which the
// lowering treats all alike.
std::string function_identity(const void* f) {
    static const uintptr_t own_base = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<const void*>(&library_build_id), &info) ? reinterpret_cast<uintptr_t>(info.dli_fbase)
                                                                               : 0;
    }();
    Dl_info info{};
    if (own_base != 0 && dladdr(f, &info) && reinterpret_cast<uintptr_t>(info.dli_fbase) == own_base)
        return "q" + std::to_string(reinterpret_cast<uintptr_t>(f) - own_base) + ";";
    return "x;";
}

// The identity of each function a program calls (see function_identity), and what the lowering
// reads of each special function called directly: the routines its code calls follow from these
// and the build.
std::string function_identities(const Code& code) {
    std::string functions = "fn1:";
    for (double (*f)(double) : code.fn1) functions += function_identity(reinterpret_cast<const void*>(f));
    functions += "fn2:";
    for (double (*f)(double, double) : code.fn2) functions += function_identity(reinterpret_cast<const void*>(f));
    // Special functions called directly: what the lowering reads of each such call site.
    functions += "direct:";
    for (const SpecialSite& site : code.special_sites) {
        if (site.direct.entry == nullptr) {
            functions += "-;";
            continue;
        }
        functions += function_identity(site.direct.entry);
        const int head[4] = {site.direct.nargs, site.direct.map_missing, site.dst, site.result};
        functions.append(reinterpret_cast<const char*>(head), sizeof head);
        functions.append(reinterpret_cast<const char*>(&site.direct.missing_value), sizeof(double));
        for (const ArgRef& ar : site.args) {
            const int arg[5] = {ar.type, ar.slot, ar.storage, ar.pointer, ar.offset};
            functions.append(reinterpret_cast<const char*>(arg), sizeof arg);
        }
    }
    return functions;
}

// The key of a program's machine code: its code and everything the lowering reads of it, the
// identity of the functions it calls, this library's build and the environment (LLVM, target,
// processor). Empty when there is no build-id to tie it to (nothing is kept then).
std::string program_key(const Code& code, const std::string& environment) {
    static const std::string build = library_build_id();
    if (build.empty()) return {};
    llvm::SHA256 hash;
    auto add = [&](const void* data, size_t n) {
        hash.update(llvm::ArrayRef<uint8_t>(static_cast<const uint8_t*>(data), n));
    };
    auto add_words = [&](const auto& v) {
        const uint64_t n = v.size();
        add(&n, sizeof n);
        if (n) add(v.data(), n * sizeof v[0]);
    };
    hash.update(environment);
    add(build.data(), build.size());
    add_words(code.code);
    add_words(code.num_init);
    add_words(code.entries);
    add_words(code.required_slots);
    const uint32_t frame[4] = {code.temp_base, code.temp_count, code.const_base, code.const_count};
    add(frame, sizeof frame);
    add(&code.budget, sizeof code.budget);
    for (const MethodRange& m : code.methods) {
        add(&m.start, sizeof m.start);
        add(&m.end, sizeof m.end);
        add(m.blocks, sizeof m.blocks);
    }
    hash.update(function_identities(code));
    llvm::StringRef digest = hash.final();
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char c : digest) {
        key += hex[c >> 4];
        key += hex[c & 15];
    }
    return key;
}

// One group of units' object code, loaded from the cache or made on a compiling thread.
struct GroupObject {
    std::unique_ptr<llvm::MemoryBuffer> object;
    CalleeAddresses extra;   // routines not among the program's callees (see lower_unit)
    std::string why;         // when there is no object, or some unit of it runs on the VM
    std::vector<uint32_t> refused;   // units that could not be lowered (their functions are stubs)
};

// What the compiling threads share: the units, planned for lowering by the first that needs to.
struct UnitWork {
    const Code& code;
    ProgramUnits& units;
    std::once_flag& planned;
    const std::string& key;         // the program's ("" when nothing is kept)
    const std::string& directory;   // the cache's ("" when there is none)
};

// Compiles one group, or loads it from the cache; `machine` is the thread's target machine, taken
// when the group has to be compiled (not for one the cache holds).
void compile_group(UnitWork& work, uint32_t group, std::unique_ptr<llvm::TargetMachine>& held, GroupObject& out) {
    llvm::LLVMContext context;
    const bool kept = !work.key.empty() && !work.directory.empty();
    MethodsObjectCache cache(kept ? work.directory : std::string());
    const std::string group_key = kept ? work.key + "-" + std::to_string(group) : std::string();
    if (kept) {   // the cache is asked for a module by its identifier alone
        llvm::Module named(group_key, context);
        out.object = cache.getObject(&named);
        if (out.object) return;
    }
    if (!held) held = take_machine(the_jit(), out.why);
    if (!held) return;
    llvm::TargetMachine& machine = *held;
    // Instructions are selected one by one where the fast selector knows them (arithmetic, loads,
    // stores, branches), and block by block elsewhere (calls, switches, fabs and rounding): about
    // half the selector's time, which is a quarter of a compile, for machine code that executes
    // about 1% more instructions per run (callgrind, the pricing methods of bench_methods).
    machine.setFastISel(true);
    std::call_once(work.planned, [&] { plan_lowering(work.code, work.units); });
    auto module = std::make_unique<llvm::Module>("qor_units_" + std::to_string(group), context);
    for (uint32_t u = 0; u < work.units.count; ++u) {
        if (work.units.group_of[u] != group) continue;
        std::string why;
        if (lower_unit(work.code, work.units, u, *module, "qor_unit_" + std::to_string(u), out.extra, why)) continue;
        out.refused.push_back(u);
        if (out.why.empty()) out.why = why;
    }
    // a group calling a routine the program's callees do not list is not kept (another process
    // would name that routine otherwise), nor one with a unit left to the VM (a process loading it
    // would not know which)
    const bool keep = kept && out.extra.empty() && out.refused.empty();
    if (keep) module->setModuleIdentifier(group_key);
    module->setDataLayout(machine.createDataLayout());
    module->setTargetTriple(machine.getTargetTriple().str());
    optimise_unit_code(*module, &machine);
    if (std::getenv("QOR_NATIVE_DUMP")) module->print(llvm::errs(), nullptr);   // for inspecting the code
    // the compiler stores the object under the module's identifier, the group's key
    llvm::orc::SimpleCompiler compile(machine, keep ? &cache : nullptr);
    code_generations.fetch_add(1, std::memory_order_relaxed);
    auto object = compile(*module);
    if (!object) out.why = llvm::toString(object.takeError());
    else out.object = std::move(*object);
}

// The cache key of a loop over states: its module as lowered, before any optimisation, printed
// and hashed with what else its object depends on (LLVM, the processor, this library's build,
// the loop's pipeline). The code calls every routine by a name (qor_callee_<n>) that the JIT
// defines as the routine's address when the object is linked, so the text holds no address of
// the process and one program's loop has one key in every process; which routine each name
// stands for is hashed with it (the program's functions and each callee's place in qor's
// library), so that a key another process shares is one whose object means the same there.
// "" when nothing is kept.
std::string states_key(const llvm::Module& module, const Code& code, const CalleeAddresses& callees,
                       const std::string& environment) {
    static const std::string build = library_build_id();
    if (build.empty()) return {};
    std::string text;
    llvm::raw_string_ostream printed(text);
    module.print(printed, nullptr);
    printed.flush();
    llvm::SHA256 hash;
    hash.update(environment);
    hash.update(llvm::ArrayRef<uint8_t>(reinterpret_cast<const uint8_t*>(build.data()), build.size()));
    hash.update("states loop pipeline 1, full selector");
    hash.update(text);
    hash.update(function_identities(code));
    std::string named;
    for (const auto& [name, address] : callees)
        named += name + "=" + function_identity(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)));
    hash.update(named);
    llvm::StringRef digest = hash.final();
    static const char hex[] = "0123456789abcdef";
    std::string key = "states-";
    for (unsigned char c : digest) {
        key += hex[c >> 4];
        key += hex[c & 15];
    }
    return key;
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
uint64_t native_code_generations() { return code_generations.load(std::memory_order_relaxed); }
NativeLanes native_lanes_of(const NativeProgram* program) {
    if (program == nullptr) return {};
    NativeLanes lanes = program->lanes;
    lanes.why = program->lanes_why.c_str();
    return lanes;
}
const NativeUnits* native_units_of(const NativeProgram* program) { return program ? &program->units : nullptr; }
std::string native_refusals_of(const NativeProgram* program) {
    if (!program) return {};
    std::lock_guard<std::mutex> hold(the_jit().lock);   // groups compiled later set it under this lock
    return program->refused;
}

namespace {

// Links compiled groups into the program's library and sets their units' functions (a unit of
// a group without object code, or one that could not be lowered, answers kNotNativeEntry). The
// number of units given machine code; 0 with `why` set when the lookup failed. Under the JIT's lock.
size_t link_groups(Jit& j, NativeProgram& p, const std::vector<uint32_t>& groups, std::vector<GroupObject>& objects,
                   std::string& why) {
    llvm::orc::JITDylib& library = *p.libraries.front();
    const ProgramUnits& plan = p.plan;
    std::vector<char> loaded(plan.groups, 0), refused(plan.count, 0);
    for (uint32_t g : groups) {
        GroupObject& group = objects[g];
        for (uint32_t u : group.refused) refused[u] = 1;
        if (group.object && !group.extra.empty()) {
            llvm::orc::SymbolMap addresses;
            for (const auto& [name, address] : group.extra)
                addresses[j.jit->mangleAndIntern(name)] =
                    llvm::JITEvaluatedSymbol(address, llvm::JITSymbolFlags::Exported | llvm::JITSymbolFlags::Callable);
            if (llvm::Error e = library.define(llvm::orc::absoluteSymbols(std::move(addresses)))) {
                group.why = llvm::toString(std::move(e));
                group.object.reset();
            }
        }
        if (group.object) {
            if (llvm::Error e = j.jit->addObjectFile(library, std::move(group.object))) group.why = llvm::toString(std::move(e));
            else loaded[g] = 1;
        }
        if (p.refused.empty()) p.refused = group.why;
    }
    llvm::orc::SymbolLookupSet wanted;
    std::vector<uint32_t> wanted_unit;
    for (uint32_t u = 0; u < plan.count; ++u) {
        if (!loaded[plan.group_of[u]]) continue;
        if (refused[u]) {
            __atomic_store_n(&p.unit_entry[u], &unit_on_vm, __ATOMIC_RELEASE);
            continue;
        }
        wanted.add(j.jit->mangleAndIntern("qor_unit_" + std::to_string(u)));
        wanted_unit.push_back(u);
    }
    for (uint32_t g : groups)
        if (!loaded[g])
            for (uint32_t u = 0; u < plan.count; ++u)
                if (plan.group_of[u] == g) __atomic_store_n(&p.unit_entry[u], &unit_on_vm, __ATOMIC_RELEASE);
    if (wanted_unit.empty()) return 0;
    auto found = j.jit->getExecutionSession().lookup(llvm::orc::makeJITDylibSearchOrder(&library), wanted);
    if (!found) {
        why = llvm::toString(found.takeError());
        for (uint32_t u : wanted_unit) __atomic_store_n(&p.unit_entry[u], &unit_on_vm, __ATOMIC_RELEASE);
        return 0;
    }
    for (uint32_t u : wanted_unit) {
        uint64_t address = (*found)[j.jit->mangleAndIntern("qor_unit_" + std::to_string(u))].getAddress();
        __atomic_store_n(&p.unit_entry[u], reinterpret_cast<NativeEntry>(static_cast<uintptr_t>(address)),
                         __ATOMIC_RELEASE);
    }
    return wanted_unit.size();
}

// A unit of a group compiled when first entered: the group is compiled (or loaded from the cache)
// now, by this thread, and the unit runs. A thread finding another compiling it leaves this
// entry to the VM, and asks again next time.
int unit_on_first_entry(NativeRun* run) {
    const NativeUnits& units = *run->units;
    if (run->start >= units.addresses) return kNotNativeEntry;
    NativeProgram& p = *static_cast<NativeProgram*>(units.owner);
    const uint32_t unit = units.unit_of[run->start];
    const uint32_t group = p.plan.group_of[unit];
    if (!p.group_done[group].load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> hold(p.group_lock[group], std::try_to_lock);
        if (!hold.owns_lock()) return kNotNativeEntry;
        if (!p.group_done[group].load(std::memory_order_relaxed)) {
            Jit& j = the_jit();
            std::vector<GroupObject> objects(p.plan.groups);
            UnitWork work{*p.code, p.plan, p.planned, p.key, p.directory};
            std::unique_ptr<llvm::TargetMachine> machine;
            try {
                compile_group(work, group, machine, objects[group]);
            } catch (const std::bad_alloc&) {
                objects[group].object.reset();
                objects[group].why = "there was not enough memory to compile it";
            }
            give_back_machine(j, std::move(machine));
            std::string why, note;   // p.refused is shared by the groups: read and set under the JIT's lock
            {
                std::lock_guard<std::mutex> jit_hold(j.lock);
                const bool noted = !p.refused.empty();
                link_groups(j, p, {group}, objects, why);
                if (!why.empty() && p.refused.empty()) p.refused = why;
                if (!noted) note = p.refused;
            }
            if (!note.empty()) xpslog("NOTE: Part of the methods program runs on the interpreter: %s.", note.c_str());
            p.group_done[group].store(true, std::memory_order_release);
        }
    }
    return __atomic_load_n(&p.unit_entry[unit], __ATOMIC_ACQUIRE)(run);
}

}  // namespace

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
    NativeProgramPtr program(new NativeProgram);
    NativeProgram& p = *program;
    p.code = &code;
    p.plan = plan_units(code);
    const ProgramUnits& plan = p.plan;
    p.directory = methods_cache_directory();
    p.key = p.directory.empty() ? std::string() : program_key(code, environment);
    p.group_lock = std::make_unique<std::mutex[]>(plan.groups);
    p.group_done = std::make_unique<std::atomic<bool>[]>(plan.groups);
    p.unit_of = plan.unit_of;
    p.unit_entry.assign(plan.count, &unit_on_first_entry);
    UnitWork work{code, p.plan, p.planned, p.key, p.directory};

    // Now: the groups the program's own code reaches from its entries, on a few threads, each
    // with a target machine of its own (one is not shared). The others (methods only the host
    // calls) when first entered. The largest groups go first, so that the threads finish together.
    std::vector<uint32_t> now;
    for (uint32_t g = 0; g < plan.groups; ++g)
        if (plan.group_reached[g]) now.push_back(g);
    std::vector<size_t> group_size(plan.groups, 0);
    for (uint32_t u : plan.unit_of) ++group_size[plan.group_of[u]];
    std::stable_sort(now.begin(), now.end(), [&](uint32_t a, uint32_t b) { return group_size[a] > group_size[b]; });
    std::vector<GroupObject> objects(plan.groups);
    const unsigned threads =
        std::max(1u, std::min({static_cast<unsigned>(now.size()), std::thread::hardware_concurrency(), kCompileThreads}));
    std::atomic<size_t> next{0};
    auto compile_some = [&] {
        std::unique_ptr<llvm::TargetMachine> machine;
        for (size_t k; (k = next.fetch_add(1)) < now.size();) {
            GroupObject& out = objects[now[k]];
            try {
                compile_group(work, now[k], machine, out);
            } catch (const std::bad_alloc&) {
                out.object.reset();
                out.why = "there was not enough memory to compile it";
            }
        }
        give_back_machine(j, std::move(machine));
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(compile_some);
    compile_some();
    for (std::thread& t : helpers) t.join();

    // One library for the program: its callees by the names its code calls them, and every
    // group's object, linked by one lookup of the units' functions.
    CalleeAddresses callees;
    for (size_t i = 0; i < plan.callees.size(); ++i)
        if (plan.callee_index.at(plan.callees[i]) == i) callees.emplace_back(callee_name(i), plan.callees[i]);
    std::lock_guard<std::mutex> hold(j.lock);
    auto library = library_for(j, callees);
    if (!library) {
        why = llvm::toString(library.takeError());
        delete program.release();   // nothing of it is in the JIT (the lock is held here)
        return nullptr;
    }
    p.libraries.push_back(*library);
    std::string failed;
    const size_t compiled = link_groups(j, p, now, objects, failed);
    for (uint32_t g : now) p.group_done[g].store(true, std::memory_order_release);
    if (compiled == 0) {
        why = !failed.empty() ? failed : !p.refused.empty() ? p.refused : "no unit could be compiled";
        remove_libraries(j, p);
        delete program.release();   // nothing of it is in the JIT any more (the lock is held here)
        return nullptr;
    }
    p.units = NativeUnits{p.unit_entry.data(), p.unit_of.data(), static_cast<uint32_t>(p.unit_of.size()), &p};
    // one unit: its function is the entry (there is no other unit to go on in)
    p.entry = plan.count == 1 ? p.unit_entry[0] : &run_units;
    return program;
}

NativeProgramPtr native_compile_states(const Code& code, int slot, int64_t words, std::string& why) {
    // The same names in every library (each program's loop has one of its own), so that a loop's
    // lowered module, and its key in the cache, are the same in every process that compiles it.
    const std::string name = "qor_methods_states";
    const std::string function = name + "_program";
    // The loop in lanes beside it, in the same module, where the program's steps can run so.
    const int lanes = state_lanes_wanted();
    std::string lanes_name = name + "_lanes", lanes_why;
    NativeProgramPtr compiled;
    std::string key;       // of its entry in the cache ("" when nothing is kept)
    bool loaded = false;   // taken from the cache rather than compiled
    bool kept = false;     // compiled and its entry written
    {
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
        if (!add_state_lanes(*module, code, lanes_name, slot, words, lanes, callees, lanes_why)) lanes_name.clear();
        module->setDataLayout(j.jit->getDataLayout());
        // The loop's object code is kept in the persistent cache, as the methods' is: optimising and
        // compiling it took 0.12 to 0.14 s of every run that priced states in lanes (0.36 s of a run
        // of 10,000 one-flow bonds over 1,000 states took 0.22 s), lowering it a twentieth of that.
        const std::string directory = methods_cache_directory();
        key = directory.empty() ? std::string() : states_key(*module, code, callees, j.environment);
        MethodsObjectCache cache(key.empty() ? std::string() : directory);
        std::unique_ptr<llvm::MemoryBuffer> object;
        if (!key.empty()) {
            module->setModuleIdentifier(key);   // the cache's entry is named by it
            object = cache.getObject(module.get());
            loaded = object != nullptr;
        }
        if (!object) {   // a machine to tune for and compile with: an idle one (the lock is held here), or a new one
            std::unique_ptr<llvm::TargetMachine> machine;
            if (!j.idle_machines.empty()) {
                machine = std::move(j.idle_machines.back());
                j.idle_machines.pop_back();
            } else if (auto made = j.builder->createTargetMachine()) {
                machine = std::move(*made);
            } else {
                why = llvm::toString(made.takeError());
                return nullptr;
            }
            module->setTargetTriple(machine->getTargetTriple().str());
            optimise_loop_code(*module, machine.get());
            if (std::getenv("QOR_NATIVE_DUMP")) module->print(llvm::errs(), nullptr);   // for inspecting the code
            // The loop runs for every state: its instructions are selected block by block (the methods'
            // units take the fast selector where it knows them; an idle machine may come from them).
            machine->setFastISel(false);
            llvm::orc::SimpleCompiler compile(*machine, key.empty() ? nullptr : &cache);
            code_generations.fetch_add(1, std::memory_order_relaxed);
            auto code_object = compile(*module);
            j.idle_machines.push_back(std::move(machine));
            if (!code_object) {
                why = llvm::toString(code_object.takeError());
                return nullptr;
            }
            object = std::move(*code_object);
            kept = cache.kept();
        }

        auto library = library_for(j, callees);
        if (!library) {
            why = llvm::toString(library.takeError());
            return nullptr;
        }
        std::unique_ptr<NativeProgram> program(new NativeProgram);
        program->libraries.push_back(*library);
        llvm::Error failed = j.jit->addObjectFile(**library, std::move(object));
        if (!failed) {
            auto found = j.jit->lookup(**library, name);
            if (found) {
                program->states = reinterpret_cast<NativeStatesEntry>(static_cast<uintptr_t>(found->getAddress()));
                if (!lanes_name.empty()) {
                    auto in_lanes = j.jit->lookup(**library, lanes_name);
                    if (in_lanes) {
                        program->lanes.entry =
                            reinterpret_cast<NativeLanesEntry>(static_cast<uintptr_t>(in_lanes->getAddress()));
                        program->lanes.lanes = lanes;
                    } else {
                        failed = in_lanes.takeError();
                    }
                }
                if (!failed) {
                    program->lanes_why = lanes_why;
                    compiled.reset(program.release());
                }
            } else {
                failed = found.takeError();
            }
        }
        if (failed) {
            // freed here, under the lock held (freeing the program through its pointer would take it)
            why = llvm::toString(std::move(failed));
            remove_libraries(j, *program);
            return nullptr;
        }
    }
    // the tier's trace: whether the states run in lanes, and why not
    if (std::getenv("QOR_NATIVE_TRACE")) {
        if (loaded) xpslog("NOTE: The loop over states was loaded from the cache (%s).", key.c_str());
        else if (kept) xpslog("NOTE: The loop over states was compiled (%s).", key.c_str());
        else xpslog("NOTE: The loop over states was compiled.");
        if (compiled->lanes.entry) xpslog("NOTE: The loop over states runs %d states at once.", lanes);
        else xpslog("NOTE: The loop over states runs one state at a time: %s.", lanes_why.c_str());
    }
    return compiled;
}

}  // namespace qor::cmp

// The native tier: generated programs lowered to machine code, run in place of the VM once they
// have run often enough. What a native program reads per run, and the tier kept by each session.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/compiler/bytecode.h"

struct cmp_instance;
struct cmp_session;

namespace qor::cmp {

struct NativeUnits;

// What a native program reads of its instance, filled by the caller for each entry it runs.
// The layout is part of the calling convention: the lowering addresses these fields by position.
struct NativeRun {
    cmp_instance* instance;
    double* num;                          // numeric frame
    void* const* ptr;                     // pointer slots: structure bases, bound cells, matrices
    double* const* const* arrays;         // per array: the address of each element
    const std::array<int, 2>* extents;    // per array: rows, columns
    uint32_t* stack;                      // return addresses of open RUNMETHOD calls
    int64_t* budget_used;                 // instructions counted against the run's budget
    uint32_t start;                       // in: code address to start at; out: where the VM resumes
    int32_t depth;                        // in: calls open when it starts; out: when the VM resumes
    const Instr* code;                    // the program's instructions (what the VM's handlers are given)
    const NativeUnits* units;             // the compiled units of the program (a method calls another's)
    const char** fault_note;              // this thread's fault note (runtime/core/fault_notes.h)
    const char* const* fault_notes;       // the program's notes: NOTE a stores fault_notes[a] there
};

// A native program's single entry: a run status as the VM answers it; kNotNativeEntry when
// `start` is no address the program was compiled to enter; kResumeOnVM when the machine code
// met what it leaves to the VM (a value that is not a finite number, a missing value compared,
// a run-time error): frame, structures and call stack are as the VM would have them before the
// instruction at `start`, and the VM goes on from there with `depth` calls open;
// kBasesUnbound when a pointer slot the code reads through holds no address (nothing has run).
using NativeEntry = int (*)(NativeRun*);
inline constexpr int kNotNativeEntry = -1000;
inline constexpr int kResumeOnVM = -1001;
inline constexpr int kBasesUnbound = -1002;
// Between the functions of a program's units (one per method, one for the code outside them):
// control goes on at `start` with `depth` calls open, in whichever unit holds that address; the
// temporaries are in the frame. Never seen outside the machine code and its dispatcher.
inline constexpr int kContinueAt = -1003;

// A program compiled unit by unit: the function of each unit and the unit each code address lies
// in. The layout is part of the calling convention (the machine code reads `entry`).
struct NativeUnits {
    const NativeEntry* entry;     // per unit
    const uint32_t* unit_of;      // per code address
    uint32_t addresses;           // code addresses (the length of unit_of)
    void* owner;                  // the program they belong to (for compiling a unit's group later)
};

// The program run over a table of states by the machine code itself (cmpfloop's loop), with the
// program's code inlined into the loop. A loop is compiled for one pointer slot and one length
// of values, which it holds as constants: the optimiser then knows that moving the slot leaves
// every other base alone and keeps those out of the loop. For each state: the slot is given the
// state, the instance's state number is set, the run's budget and `start` and `depth` are set as
// for an entry at `pc`, the values' words are cleared (or copied from the state's row, with
// `from_rows`), the program runs, and the words are copied to the state's row. A run that answers anything but CMP_RUN_OK or
// CMP_RUN_ITERATION_ENDED (a negative answer included) stops the loop before its copy: `state`,
// `row` and `number` then describe that state, `count` the states left with it, and its answer
// is returned (the caller finishes that state as run_entry would). 0 when every state has run.
// The layout is part of the calling convention.
struct NativeStates {
    const uint8_t* state;     // in: the first state; out: the state that stopped the loop
    int64_t state_bytes;      // from one state to the next
    uint64_t* values;         // what the program writes
    uint64_t* row;            // in: the first state's row; out: the row of the state that stopped it
    double* state_number;     // the instance's state number
    double number;            // in: the first state's number; out: that of the state that stopped it
    int32_t count;            // in: states; out: states left, the one that stopped the loop included
    uint32_t pc;              // the entry each run starts at
    int32_t from_rows;        // 1: each run's values start as its row holds them; 0: cleared
    void** follow_cells;      // pointer cells that follow the state (cmp_state_loop), or null
    const int32_t* follow_offsets;
    int32_t follow_count;
};
using NativeStatesEntry = int (*)(NativeRun*, NativeStates*);

// The loop over states in lanes: the program run for several states at once, one per lane of a
// vector, with the same bits as the one-state loop. Groups of as many states as lanes run while
// there are so many, each stored only when every lane finished as its own run would; it then
// answers 0 when no state is left, or kLanesScalar with `state`, `row`, `number` and `count`
// describing the states left, the first `lanes` of which (or all, when fewer) the one-state
// loop must run before the lanes go on: a tail shorter than the lanes, or a group where some
// lane met what the interpreter must do (a value that is not a finite number, a missing value
// compared). kLanesRefused, nothing run, when this call's records do not allow lanes (another
// entry, a record the program reads inside the values or rows, a pointer slot without an
// address): the one-state loop runs them all.
using NativeLanesEntry = int (*)(NativeRun*, NativeStates*);
inline constexpr int kLanesScalar = -1003;
inline constexpr int kLanesRefused = -1004;
struct NativeLanes {
    NativeLanesEntry entry = nullptr;   // null: states run one at a time
    int lanes = 1;
    const char* why = "";               // why there are no lanes
};

// The machine code of one program, freed with it.
struct NativeProgram;
struct NativeProgramFree {
    void operator()(NativeProgram* p) const;
};
using NativeProgramPtr = std::unique_ptr<NativeProgram, NativeProgramFree>;

// Lowers and compiles `code`; null with `why` set when it cannot (the VM then runs it).
NativeProgramPtr native_compile(const Code& code, std::string& why);
NativeEntry native_entry_of(const NativeProgram* program);
// The units of a program made by native_compile (for NativeRun::units).
const NativeUnits* native_units_of(const NativeProgram* program);
// Why some units of a program made by native_compile run on the VM; empty when none does.
std::string native_refusals_of(const NativeProgram* program);
// Lowers and compiles `code` as a loop over states (NativeStates) with the program's code in
// it, moving pointer slot `slot` and values of `words` 8-byte words; null with `why` set when it
// cannot (each state then runs through the entry).
NativeProgramPtr native_compile_states(const Code& code, int slot, int64_t words, std::string& why);
NativeStatesEntry native_states_of(const NativeProgram* program);
// The loop in lanes compiled with the loop over states (native_compile_states), if any.
NativeLanes native_lanes_of(const NativeProgram* program);
// How many modules LLVM's code generator has compiled in this process (those loaded from the
// cache of compiled code not counted): a compile that raised it ran, and mapped, its code.
uint64_t native_code_generations();

// The tier of one session's program: the mode chosen by option, the run count after which
// instances move to machine code, and the compiled program once there is one.
struct NativeTier {
    static constexpr long kDefaultThreshold = 100000;   // see docs/methods-native-tier.md
    int mode = 0;                         // CMP_TIER_AUTO, CMP_TIER_VM, CMP_TIER_NATIVE
    long threshold = kDefaultThreshold;
    bool threshold_given = false;         // set by option: taken as it is
    long scale = 1;                       // the program's (threshold_scale), when it is generated
    long instances = 1;                   // the session's instances, which share the threshold
    std::mutex lock;                      // held while compiling
    std::atomic<NativeEntry> entry{nullptr};
    std::atomic<bool> tried{false};       // compiled, or failed and noted once
    std::atomic<bool> noted{false};       // the units left to the VM noted once
    NativeProgramPtr program;
    // The program's loop over states, compiled the first time a loop over states asks for it,
    // for the slot and the length of values that loop asked for.
    std::atomic<NativeStatesEntry> states{nullptr};
    std::atomic<bool> states_tried{false};
    NativeProgramPtr states_program;
    int states_slot = -1;
    int64_t states_words = 0;

    // Runs an instance makes on the VM before it asks for machine code: its share of the
    // threshold, as the instances of a threaded run each make a share of the program's runs.
    long countdown() const;
    // The compiled entry, compiling the session's program first when nobody has; null when the
    // program stays on the VM (mode, failure, or another thread compiling just now).
    NativeEntry acquire(cmp_session* session);
    // The loop over states likewise, for a loop moving `slot` with values of `words` words;
    // null when there is none for those (each state then runs alone).
    NativeStatesEntry acquire_states(cmp_session* session, int slot, int64_t words);
    // Drops the compiled program (the code it was made from is going away).
    void reset();
};

// How many times the default threshold a program runs on the VM before it asks for machine code:
// 1, or more for a program too small to pay for its compile at the default (see
// docs/methods-native-tier.md, "Threshold").
long threshold_scale(const Code& code);

// The session's default mode: the environment variable QOR_METHODS_TIER ("auto", "vm",
// "native"), else CMP_TIER_AUTO.
int default_tier_mode();

}  // namespace qor::cmp

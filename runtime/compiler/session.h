// A compile session and a program instance: the state behind cmp_session and cmp_instance.
// Sessions take statements one push at a time, then generate one shared Code for all instances.
#pragma once
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "runtime/compiler/bytecode.h"
#include "runtime/compiler/dataflow.h"
#include "runtime/compiler/front_end.h"
#include "runtime/compiler/line_allocator.h"
#include "runtime/compiler/model_functions.h"
#include "runtime/compiler/native.h"
#include "runtime/compiler/program.h"
#include "runtime/core/fault_notes.h"

struct cmp_instance;

// A method found by cmpfnc: where a call of it starts (its MAIN when it has blocks), its typed
// inputs and result, and one argument area per execution block (cmpfnar), each on lines of its
// own so that the blocks' threads fill theirs without sharing a line.
struct cmp_function {
    std::string name;
    uint32_t pc = 0;
    std::vector<cmp_symbol*> inputs;        // read and never assigned by the called part
    std::vector<unsigned char> input_flags; // CMP_FNC_OPTIONAL, ...
    std::vector<char> input_types;          // 'n' or 'c': what the function takes
    cmp_symbol* result = nullptr;           // first numeric variable it assigns; null: none
    mutable std::vector<qor::cmp::LineVector<cmp_fnc_slot>> areas;
};

struct cmp_session {
    cmp_hooks hooks{};
    qor::cmp::ProgramSource src;
    int line = 0;                 // statements pushed so far
    int errors = 0;               // statements refused, generate failures
    bool ended = false;           // end marker seen
    bool generated = false;
    int trace = 0;
    int budget = 0;               // instructions per run (CMP_OPTION_BUDGET; 0: unbounded)

    // groups open while statements are pushed
    struct Group {
        qor::cmp::Stmt* owner = nullptr;                 // DO ... or SELECT statement
        std::vector<qor::cmp::Stmt*> ifs_after_close;    // IFs waiting for ELSE once END closes it
        bool loop = false;
    };
    std::vector<Group> groups;
    std::vector<qor::cmp::Stmt*> pending_ifs;            // innermost first
    int open_method = -1;
    int open_block = -1;
    std::vector<std::string> warnings;                   // conversion notes of the statement being pushed
    std::vector<qor::cmp::ConversionNote> conversions;   // the same notes, with the column in the pushed text
    std::set<std::string> asked_hook;                    // names the declaration hook has seen
    std::vector<std::pair<std::string, double (*)(double)>> lib1;
    std::vector<std::pair<std::string, double (*)(double, double)>> lib2;
    std::map<std::string, std::string> user_c_functions; // cmpfault: upper-case name -> name as spelt
    std::vector<qor::cmp::ClaimedStatement> claimed;     // cmpstkw: front-end statement keywords
    std::vector<cmp_symbol*> kept;                       // cmpsymr: symbols cmpexi leaves as they are

    // where methods that the source calls but does not define are looked up (list_form.cpp)
    std::string method_library = "WORK";
    std::string method_catalog = "METHODS";
    std::set<std::string> catalog_tried;                 // methods looked up already
    std::set<std::string> lengths_tried;                 // methods whose LENGTH statements were read ahead
    std::vector<std::string> method_libraries;           // rsxlib: libraries searched in order (empty: method_library)
    std::vector<std::string> library_catalogs;           // rsxcat: the catalog of each library (empty: method_catalog)
    std::string method_entry_type = "GENTRANS";          // rsxcat: member type of the entries
    std::vector<std::string> pending_model_source;       // cmpvtql: model statements for the end marker
    std::vector<std::string> pending_model_names;        // the bare model names queued there
    std::map<std::string, qor::cmp::ModelSignature> model_signatures;   // functions made of model entry sets

    std::map<int, int> vector_capacity;                  // cmppdvd: structure index -> element count allowed

    std::vector<std::string> pushed;                     // every statement text pushed, in order (cmplsrc)
    std::vector<unsigned char> pushed_refused;           // per pushed text: 1 when the push refused it
    // The statement the latest push refused (0: none), its message without a place and the 1-based
    // column in its text: a front end that knows where its statements stand names the place.
    int refused_statement = 0;
    std::string refused_message;
    int refused_column = 0;

    // output capture (cmpwpdi / cmpwpde): PUT lines of every instance held in order
    std::mutex capture_mutex;
    // Steps that made a missing value from numbers (a division by zero, ...), said once for each
    // method and kind of step: the method's first instruction and the kind.
    bool say_causes = false;      // CMP_OPTION_SAY_CAUSES
    std::mutex causes_mutex;
    std::set<std::pair<uint32_t, int>> causes_said;
    std::atomic<bool> capturing{false};
    std::vector<std::string> captured;

    std::unique_ptr<qor::cmp::Code> code;
    qor::cmp::NativeTier tier;                           // machine code of `code` (native_tier.cpp)
    std::vector<std::unique_ptr<cmp_function>> functions;   // cmpfnc answers, kept for the session
    std::unique_ptr<qor::cmp::DataFlow> dataflow;        // cmpdfla; dropped by the next push
    std::vector<std::unique_ptr<cmp_instance>> instances;

    // push.cpp
    int push(const char* text, int length, char* log, int log_size, char* err, int err_size);
    // semantic.cpp: resolve names and types of a statement; false with message and position
    bool resolve(qor::cmp::Stmt* s, std::string& message, int& pos);
    // semantic.cpp: the text outputs of the special functions a statement of a method read ahead calls
    void declare_text_outputs(const qor::cmp::Stmt* s);
    // list_form.cpp: stored methods; the source of a method list pushed as statements
    int load_method_list(const struct qor_list* list, const std::string& where, const std::string& expected);
    void load_called_methods();
    void declare_called_lengths(const std::string& name);
    int find_method_entry(const std::string& name, struct qor_list* list, std::string& where);
    int find_model_set(const std::string& name, std::string& set);
    int load_model_set(const std::string& set, const std::string& name);
    // cmpvtql: a model read now, or queued until the end marker while a method is open
    int load_model(const std::string& entry);
    int push_pending_models();
    // codegen.cpp
    bool generate(std::string& message, int& line);

    // Declarations close once the data is laid out (cmppdv), before the instances exist.
    bool closed() const { return generated || code != nullptr; }
    char method_kind() const { return open_method >= 0 ? src.methods[open_method].kind : 'N'; }
};

// services.cpp: a new instance of the generated code for execution block `block`.
std::unique_ptr<cmp_instance> make_cmp_instance(cmp_session* s, int block);
// services.cpp: the instance's frame back to its initial image (locals missing or blank).
void reset_cmp_instance(cmp_instance* in);
// reset_mask.cpp: as reset_cmp_instance, keeping the symbols cmpsymr marked (cmpexi); false
// with the instance untouched when there is no memory to hold the kept values.
bool reset_cmp_instance_keeping(cmp_instance* in);

// Instances run on separate threads: each one, and each block of storage it writes while it runs
// (frames, pointer slots, hidden records, matrices), starts on its own pair of cache lines and
// fills them whole, so that no two instances ever write to the same line.
struct alignas(qor::cmp::kLinePair) cmp_instance {
    template <class T>
    using LineVector = qor::cmp::LineVector<T>;
    const qor::cmp::Code* code = nullptr;
    cmp_session* session = nullptr;
    int block = 0;
    LineVector<double> num;                  // numeric frame: locals, constants, temporaries
    LineVector<qor_namerec> str;             // character frame
    LineVector<char> chars;                  // storage of the character frame
    LineVector<void*> ptr;                   // structure bases and bound addresses
    std::vector<LineVector<unsigned char>> hidden;       // per special call site
    std::vector<std::vector<double*>> array_addresses;   // numeric arrays: address of each element
    std::vector<double**> array_base;                    // array_addresses[i].data(), for the executor
    std::vector<LineVector<double>> matrix_store;        // per array: storage of a matrix the instance owns
    std::vector<std::array<int, 2>> extents;             // per array: rows, columns (0: one dimension)
    LineVector<unsigned char> active;        // run list: one flag per entry
    LineVector<uint32_t> active_entries;     // the entries whose flag is on, in order (cmpmact keeps it)
    bool use_run_list = false;
    static constexpr int kMaxDepth = 256;
    uint32_t stack[kMaxDepth];
    int depth = 0;
    long missing_generated = 0;
    int64_t budget_used = 0;                 // instructions counted against the budget this run
    double state = 0;
    std::string put_line;                    // PUT output being built
    std::string body_failure;                // why the special function running now failed (its message's end)
    cmp_print_fn dest = nullptr;             // cmpdest: this instance's own PUT destination
    void* dest_user = nullptr;
    qor::cmp::NativeEntry native_entry = nullptr;   // the program's machine code, once this instance uses it
    long tier_countdown = 0;                 // runs left on the VM before asking for machine code
    qor::cmp::NativeRun native_run{};        // the frame's addresses for the machine code (set once made)

    // executor.cpp: the dispatch loop
    int run_from(uint32_t pc, int start_depth = 0);
    // Runs a method or block from a special function's body and returns after it (CALLSUBR).
    int call_method(uint32_t pc);
    // A run of the program (executor.cpp: the switched-on entries in order). The usual case, the
    // whole program as machine code, is taken here, inline in cmpfrun: per-run overhead counts
    // against every pricing call.
    int run() {
        if (__builtin_expect(native_entry != nullptr && !use_run_list, 1)) {
            budget_used = 0;
            return run_entry(native_entry, 0, 0);   // the machine code checks the bases itself
        }
        // A run list of one entry (a pricing block's price action) is as common: taken here too.
        if (native_entry != nullptr && active_entries.size() == 1) {
            budget_used = 0;
            return run_entry(native_entry, code->entries[active_entries[0]], 0);
        }
        return run_entries();
    }
    int run_entries();
    // One entry from pc: as machine code when native is set and compiled to enter there, else VM.
    // The machine code hands the rest of an entry to the VM where it meets what it leaves to it.
    int run_entry(qor::cmp::NativeEntry native, uint32_t pc, int start_depth) {
        if (native) {
            bind_fault_note();
            native_run.start = pc;
            native_run.depth = start_depth;
            int rc = native(&native_run);
            if (__builtin_expect(rc == 0, 1)) return 0;
            if (rc > 0) return end_fault_note(rc);
            return after_native(rc, pc, start_depth);
        }
        return end_fault_note(run_from(pc, start_depth));
    }
    // The rest of an entry at pc whose machine code answered rc < 0: the VM goes on where the
    // machine code stopped, or reports the unbound slot, or runs the whole entry.
    int after_native(int rc, uint32_t pc, int start_depth) {
        if (rc == qor::cmp::kResumeOnVM) return end_fault_note(run_from(native_run.start, native_run.depth));
        if (rc == qor::cmp::kBasesUnbound) {
            int unbound = check_bases();   // reports the slot
            if (unbound != 0) return unbound;
        }
        return end_fault_note(run_from(pc, start_depth));
    }
    // A program that calls a user's C function: the machine code is given the note of the thread
    // that runs it now (an instance may run on another thread next time).
    void bind_fault_note() {
        if (__builtin_expect(code->fault_note_texts.size() > 1, 0)) {
            native_run.fault_note = qor::runtime::fault_note_slot();
            native_run.fault_notes = code->fault_note_texts.data();
        }
    }
    // A run that stopped inside a statement (a failed call) leaves no note behind it.
    int end_fault_note(int rc) {
        if (__builtin_expect(rc != 0, 0) && code->fault_note_texts.size() > 1) *qor::runtime::fault_note_slot() = nullptr;
        return rc;
    }
    // native_tier.cpp: asks the session's tier for machine code; null to stay on the VM.
    qor::cmp::NativeEntry tier_up();
    // executor_sites.cpp: the instructions off the arithmetic fast path
    void op_string(const qor::cmp::Instr* ip);
    void op_aggregate(const qor::cmp::Instr* ip);
    void op_generic(const qor::cmp::Instr* ip);
    int op_special(const qor::cmp::Instr* ip);
    void op_put(const qor::cmp::Instr* ip);
    // One finished output line: to the instance's destination, the session's held lines, its
    // print hook or the log, the way a PUT line goes (cmpputl writes through it too).
    void deliver_line(const char* text, int length);
    bool capture_line(const char* text, int length);
    // Stops the entry: reports message with the statement of the instruction at ip; returns 2.
    int fail(const qor::cmp::Instr* ip, const std::string& message);
    // Says the error of the step at ip, naming its method and line (as a warning: a step that
    // made a missing value, and the run goes on with it).
    void say_error(const qor::cmp::Instr* ip, const std::string& message, bool warning = false);
    // A step at ip made a missing value from the numbers x and y: says why, once for its method
    // and kind, when the kind is one the user can mend (a division by zero, a logarithm of a
    // number not above zero). Returns the missing value.
    double generated_at(const qor::cmp::Instr* ip, double x, double y);
    // Before a run: every pointer slot the code reads through holds an address (else reports
    // what is unbound and answers CMP_RUN_UNBOUND).
    int check_bases() {
        const std::vector<uint32_t>& slots = code->required_slots;
        for (size_t k = 0; k < slots.size(); ++k)
            if (!ptr[slots[k]]) return report_unbound(k);
        return 0;
    }
    int report_unbound(size_t k);
};

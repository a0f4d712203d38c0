// Lowers the register bytecode to LLVM IR: one basic block per instruction, frame slots as
// loads and stores, character values, call sites and PUT as calls to the VM's own handlers.
// The machine code is the VM's fast path only: where an instruction would make a value that is
// not a finite number, compare a missing value or report an error, it stores nothing and hands
// the run to the VM at that instruction, which does it (and all that follows) as it always does.
// Exactness: plain IEEE operations (no fast-math flags, no fused forms) and the same library
// routines called through their addresses, so that LLVM cannot swap them for builtins.
#include "runtime/compiler/native/lowering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Intrinsics.h>
#include <llvm/IR/MDBuilder.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include "host/missing.h"
#include "runtime/compiler/functions.h"
#include "runtime/compiler/native.h"
#include "runtime/compiler/native_support.h"
#include "runtime/compiler/session.h"

namespace qor::cmp {

namespace {

namespace ns = native_support;

// Words an instruction takes (the second word of the two-word forms is an EXT).
int width_of(uint16_t op) {
    switch (op) {
        case OP_CALL2: case OP_AGG: case OP_XIDX: case OP_MIDX: case OP_SSTM: case OP_SCMP:
        case OP_FORTEST: case OP_FORNEXT: case OP_FORNEXTP: case OP_MADD: case OP_MSUB: case OP_MMUL:
        case OP_ADDM: case OP_SUBM: case OP_MULM: case OP_DIVM: case OP_RSUBM: case OP_RDIVM:
        case OP_JFEQ: case OP_JFNE: case OP_JFLT: case OP_JFLE: case OP_JFGT: case OP_JFGE:
            return 2;
        default:
            return 1;
    }
}

constexpr size_t kMaxNativeInstructions = 5000;

template <class F>
uint64_t address_of(F* f) {
    return reinterpret_cast<uint64_t>(f);
}

// Which temporaries each instruction's code may read before writing them (live on entry), by the
// usual backward data flow over the bytecode. A temporary not live at an instruction holds nothing
// the VM or the rest of the code needs, so the machine code need not keep it.
std::vector<std::vector<bool>> live_temporaries(const Code& C, const std::vector<char>& starts,
                                                const std::vector<uint32_t>& returns) {
    const size_t n = C.code.size(), T = C.temp_count;
    auto is_temp = [&](uint32_t s) { return s - C.temp_base < T; };
    std::vector<std::vector<uint32_t>> uses(n), defs(n), next(n);
    std::vector<bool> all(n, false);   // handlers read and write the whole frame
    for (size_t i = 0; i < n; ++i) {
        if (!starts[i]) continue;
        const Instr& in = C.code[i];
        const Instr& ext = C.code[i + static_cast<size_t>(width_of(in.op)) - 1];
        std::vector<uint32_t> u, d;
        bool falls = true;
        switch (in.op) {
            case OP_MOV: case OP_NEG: case OP_NOT: case OP_CALL1: case OP_ADDM: case OP_SUBM: case OP_MULM:
            case OP_DIVM: case OP_RSUBM: case OP_RDIVM:
                d = {in.a}; u = {in.b}; break;
            case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_POW: case OP_AND: case OP_OR:
            case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
                d = {in.a}; u = {in.b, in.c}; break;
            case OP_CALL2: d = {in.a}; u = {in.b, ext.a}; break;
            case OP_MADD: case OP_MSUB: case OP_MMUL: d = {in.a}; u = {in.b, in.c, ext.a}; break;
            case OP_LDM: case OP_LDP: case OP_LDB: case OP_MDIM: case OP_NEGM: d = {in.a}; break;
            case OP_STM: case OP_STP: case OP_STB: u = {in.a}; break;
            case OP_XIDX: case OP_MIDX: d = {in.a}; u = {in.b}; if (ext.a == 0) u.push_back(in.a); break;
            case OP_LDX: d = {in.a}; u = {in.c}; break;
            case OP_STX: u = {in.a, in.c}; break;
            case OP_LOOPCHK: case OP_FORTEST: u = {in.a, in.b, in.c}; break;
            case OP_FORNEXT: case OP_FORNEXTP: d = {in.a}; u = {in.a, in.b, in.c}; break;
            case OP_JF: case OP_JT: u = {in.a}; break;
            case OP_JFEQ: case OP_JFNE: case OP_JFLT: case OP_JFLE: case OP_JFGT: case OP_JFGE: u = {in.a, in.b}; break;
            case OP_TICK: case OP_NOTE: case OP_JMP: case OP_RUNM: case OP_MRET: case OP_HALT: case OP_ERET: break;
            default: all[i] = true; break;   // character values, call sites, PUT, special functions, EXT
        }
        // where control goes next
        switch (in.op) {
            case OP_JMP: case OP_RUNM: next[i] = {in.b}; falls = false; break;
            case OP_JF: case OP_JT: next[i] = {in.b}; break;
            case OP_FORTEST: case OP_FORNEXT: case OP_FORNEXTP: case OP_JFEQ: case OP_JFNE: case OP_JFLT:
            case OP_JFLE: case OP_JFGT: case OP_JFGE: next[i] = {ext.b}; break;
            case OP_MRET: next[i] = returns; falls = false; break;
            case OP_HALT: case OP_ERET: falls = false; break;
            default: break;
        }
        size_t after = i + static_cast<size_t>(width_of(in.op));
        if (falls && after < n) next[i].push_back(static_cast<uint32_t>(after));
        for (uint32_t s : u) if (is_temp(s)) uses[i].push_back(s - C.temp_base);
        for (uint32_t s : d) if (is_temp(s)) defs[i].push_back(s - C.temp_base);
    }
    // The sets as words of bits, one row of W words per instruction: the program is planned once
    // per compile, on one thread while the others wait, so the sweeps must be quick.
    const size_t W = (T + 63) / 64;
    std::vector<uint64_t> sets(n * W, 0), out(W), in_set(W);
    auto row = [&](size_t i) { return sets.data() + i * W; };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = n; k-- > 0;) {
            if (!starts[k]) continue;
            uint64_t* live_k = row(k);
            if (all[k]) {
                for (size_t w = 0; w < W; ++w) in_set[w] = ~uint64_t{0};
                if (T % 64) in_set[W - 1] = (uint64_t{1} << (T % 64)) - 1;
            } else {
                std::fill(out.begin(), out.end(), 0);
                for (uint32_t t : next[k]) {
                    const uint64_t* live_t = row(t);
                    for (size_t w = 0; w < W; ++w) out[w] |= live_t[w];
                }
                for (uint32_t x : defs[k]) out[x / 64] &= ~(uint64_t{1} << (x % 64));
                for (uint32_t x : uses[k]) out[x / 64] |= uint64_t{1} << (x % 64);
                in_set.swap(out);
            }
            if (!std::equal(in_set.begin(), in_set.end(), live_k)) {
                std::copy(in_set.begin(), in_set.end(), live_k);
                changed = true;
            }
        }
    }
    std::vector<std::vector<bool>> live(n, std::vector<bool>(T, false));
    for (size_t i = 0; i < n; ++i)
        for (size_t x = 0; x < T; ++x) live[i][x] = (row(i)[x / 64] >> (x % 64)) & 1;
    return live;
}

// The return addresses of RUNMETHOD calls, and the final HALT (where a method called on its own
// returns to).
std::vector<uint32_t> return_addresses(const Code& C, const std::vector<char>& starts) {
    std::set<uint32_t> returns;
    for (size_t i = 0; i < C.code.size(); ++i)
        if (starts[i] && C.code[i].op == OP_RUNM && i + 1 < C.code.size() && starts[i + 1])
            returns.insert(static_cast<uint32_t>(i + 1));
    if (!C.code.empty() && C.code.back().op == OP_HALT) returns.insert(static_cast<uint32_t>(C.code.size() - 1));
    return {returns.begin(), returns.end()};
}

// Where control may go from instruction i (the start of a unit's code, for a call).
std::vector<uint32_t> successors(const Code& C, uint32_t i) {
    const Instr& in = C.code[i];
    const uint32_t after = i + static_cast<uint32_t>(width_of(in.op));
    std::vector<uint32_t> to;
    switch (in.op) {
        case OP_JMP: case OP_RUNM: return {in.b};
        case OP_JF: case OP_JT: to = {in.b}; break;
        case OP_FORTEST: case OP_FORNEXT: case OP_FORNEXTP: case OP_JFEQ: case OP_JFNE: case OP_JFLT:
        case OP_JFLE: case OP_JFGT: case OP_JFGE: to = {C.code[after - 1].b}; break;
        case OP_MRET: case OP_HALT: case OP_ERET: return {};
        default: break;
    }
    if (after < C.code.size()) to.push_back(after);
    return to;
}

class Lowering {
public:
    // The whole program (`units` null), or unit `unit` of it.
    Lowering(const Code& code, llvm::LLVMContext& cx, llvm::Module& m, const ProgramUnits* units, uint32_t unit,
             CalleeAddresses& callees)
        : C(code), cx_(cx), m_(m), B(cx), md_(cx), units_(units), unit_(unit), callees_(callees) {
        dbl = B.getDoubleTy();
        i32 = B.getInt32Ty();
        i64 = B.getInt64Ty();
        i8p = B.getInt8PtrTy();
        dblp = llvm::PointerType::getUnqual(dbl);
        llvm::MDNode* domain = md_.createAnonymousAliasScopeDomain("instance");
        llvm::MDNode* frame = md_.createAnonymousAliasScope(domain, "frame");
        llvm::MDNode* bases = md_.createAnonymousAliasScope(domain, "bases");
        llvm::MDNode* external = md_.createAnonymousAliasScope(domain, "records");
        // the return addresses of open calls, which no routine the code calls changes
        llvm::MDNode* stack = md_.createAnonymousAliasScope(domain, "call stack");
        scope_frame_ = llvm::MDNode::get(cx, {frame});
        scope_bases_ = llvm::MDNode::get(cx, {bases});
        scope_external_ = llvm::MDNode::get(cx, {external});
        scope_stack_ = llvm::MDNode::get(cx, {stack});
        not_frame_ = llvm::MDNode::get(cx, {bases, external, stack});
        not_bases_ = llvm::MDNode::get(cx, {frame, external, stack});
        not_external_ = llvm::MDNode::get(cx, {frame, bases, stack});
        not_stack_ = llvm::MDNode::get(cx, {frame, bases, external});
        not_any_ = llvm::MDNode::get(cx, {frame, bases, external, stack});
        likely_ = md_.createBranchWeights(2000, 1);
        unlikely_ = md_.createBranchWeights(1, 2000);
    }

    bool lower(const std::string& name, std::string& why) {
        const std::vector<Instr>& code = C.code;
        if (code.empty()) {
            why = "the program is empty";
            return false;
        }
        // LLVM's time grows faster than the code: a function beyond this stays on the interpreter
        // (a method is tens of instructions; 5,000 take about a second to compile).
        size_t size = code.size();
        if (units_) size = static_cast<size_t>(std::count(units_->unit_of.begin(), units_->unit_of.end(), unit_));
        if (size > kMaxNativeInstructions) {
            why = std::string(units_ ? "a method" : "the program") + " has " + std::to_string(size) +
                  " instructions, more than the " + std::to_string(kMaxNativeInstructions) +
                  " the native tier compiles as one function";
            return false;
        }
        // Where instructions start; every jump must land on one.
        std::vector<char> starts(code.size() + 1, 0);
        for (size_t i = 0; i < code.size(); i += static_cast<size_t>(width_of(code[i].op))) starts[i] = 1;
        auto target_ok = [&](uint32_t t) { return t < code.size() && starts[t]; };
        for (size_t i = 0; i < code.size(); ++i) {
            if (!starts[i]) continue;
            const Instr& in = code[i];
            bool two = width_of(in.op) == 2;
            if (two && (i + 1 >= code.size() || code[i + 1].op != OP_EXT)) {
                why = "a two-word instruction lacks its second word";
                return false;
            }
            uint32_t t = 0;
            switch (in.op) {
                case OP_JMP: case OP_JF: case OP_JT: case OP_RUNM: t = in.b; break;
                case OP_FORTEST: case OP_FORNEXT: case OP_FORNEXTP: case OP_JFEQ: case OP_JFNE: case OP_JFLT:
                case OP_JFLE: case OP_JFGT: case OP_JFGE: t = code[i + 1].b; break;
                default: continue;
            }
            if (!target_ok(t)) {
                why = "a jump lands inside an instruction";
                return false;
            }
        }

        // Return addresses of RUNMETHOD calls, for MRET's dispatch: those of this function, and
        // those of the program's other units, which MRET leaves this function for.
        std::vector<uint32_t> every_return = units_ ? units_->returns : return_addresses(C, starts);
        for (uint32_t r : every_return) (mine(r) ? returns_ : other_returns_).insert(r);
        if (!units_) own_live_ = live_temporaries(C, starts, every_return);
        live_ = units_ ? &units_->live : &own_live_;
        leader_.assign(code.size() + 1, 0);
        for (uint32_t r : every_return) leader_[r] = 1;
        // where one unit's code ends and another's starts, control leaves the function
        if (units_)
            for (size_t i = 1; i < code.size(); ++i)
                if (starts[i] && units_->unit_of[i] != units_->unit_of[i - 1]) leader_[i] = 1;
        leader_[0] = 1;
        for (uint32_t e : C.entries) if (e < code.size()) leader_[e] = 1;
        for (const MethodRange& m : C.methods) {
            if (m.start < code.size()) leader_[m.start] = 1;
            for (uint32_t b : m.blocks) if (b < code.size()) leader_[b] = 1;
        }
        for (size_t i = 0; i < code.size(); ++i) {
            if (!starts[i]) continue;
            const Instr& in = code[i];
            switch (in.op) {
                case OP_JMP: case OP_JF: case OP_JT: case OP_RUNM: leader_[in.b] = 1; break;
                case OP_FORTEST: case OP_FORNEXT: case OP_FORNEXTP: case OP_JFEQ: case OP_JFNE: case OP_JFLT:
                case OP_JFLE: case OP_JFGT: case OP_JFGE: leader_[code[i + 1].b] = 1; break;
                default: break;
            }
        }

        llvm::FunctionType* fty = llvm::FunctionType::get(i32, {i8p}, false);
        fn_ = llvm::Function::Create(fty, llvm::Function::ExternalLinkage, name, m_);
        // exceptions from the handlers (running out of memory) unwind through it, as through the VM
        fn_->addFnAttr(llvm::Attribute::UWTable);

        llvm::BasicBlock* entry = llvm::BasicBlock::Create(cx_, "entry", fn_);
        blocks_.assign(code.size(), nullptr);
        for (size_t i = 0; i < code.size(); ++i)
            if (starts[i] && mine(static_cast<uint32_t>(i)))
                blocks_[i] = llvm::BasicBlock::Create(cx_, "i" + std::to_string(i), fn_);

        B.SetInsertPoint(entry);
        llvm::Value* run = fn_->getArg(0);
        fn_->addParamAttr(0, llvm::Attribute::getWithDereferenceableBytes(cx_, sizeof(NativeRun)));
        run_ = run;
        R_ = address_field(run, offsetof(NativeRun, num), dblp);
        P_ = address_field(run, offsetof(NativeRun, ptr), llvm::PointerType::getUnqual(i8p));
        AX_ = address_field(run, offsetof(NativeRun, arrays),
                            llvm::PointerType::getUnqual(llvm::PointerType::getUnqual(dblp)));
        E_ = address_field(run, offsetof(NativeRun, extents), llvm::PointerType::getUnqual(i32));
        budget_ = address_field(run, offsetof(NativeRun, budget_used), llvm::PointerType::getUnqual(i64));
        llvm::Value* start = field(run, offsetof(NativeRun, start), i32);
        llvm::Value* depth0 = field(run, offsetof(NativeRun, depth), i32);
        depth_ = B.CreateAlloca(i32, nullptr, "depth");
        B.CreateStore(depth0, depth_);
        for (uint32_t k = 0; k < C.temp_count; ++k) temps_.push_back(B.CreateAlloca(dbl, nullptr, "t"));
        llvm::BasicBlock* dispatch = block("dispatch");
        B.CreateBr(dispatch);

        // Handing over to the VM: where to resume and with how many calls open.
        resume_ = block("resume_on_vm");
        B.SetInsertPoint(resume_);
        resume_pc_ = B.CreatePHI(i32, 16, "resume_at");
        temps_to_frame();
        llvm::Value* open = B.CreateLoad(i32, depth_);
        B.CreateStore(resume_pc_, field_address(run, offsetof(NativeRun, start), i32));
        B.CreateStore(open, field_address(run, offsetof(NativeRun, depth), i32));
        B.CreateRet(B.getInt32(kResumeOnVM));

        B.SetInsertPoint(dispatch);
        std::set<uint32_t> entries{0};
        for (uint32_t e : C.entries) entries.insert(e);
        for (const MethodRange& m : C.methods) {
            entries.insert(m.start);
            for (uint32_t b : m.blocks)
                if (b != MethodRange::kNone) entries.insert(b);
        }
        if (units_) {
            for (uint32_t e : units_->entered[unit_]) entries.insert(e);
            for (auto e = entries.begin(); e != entries.end();) e = mine(*e) ? std::next(e) : entries.erase(e);
        }
        // A temporary some entry reads before writing it holds what the frame holds.
        for (uint32_t k = 0; k < C.temp_count; ++k)
            for (uint32_t e : entries)
                if (target_ok(e) && live(e, k)) {
                    B.CreateStore(scoped(B.CreateLoad(dbl, slot(C.temp_base + k)), scope_frame_, not_frame_), temps_[k]);
                    break;
                }
        // Every pointer slot the code reads through holds an address, else the caller reports the
        // one that does not (the check the VM's run makes before it starts).
        llvm::BasicBlock* unbound = block("unbound");
        for (uint32_t p : C.required_slots) {
            llvm::BasicBlock* bound = block("bound");
            llvm::Value* none = B.CreateICmpEQ(base(p), llvm::ConstantPointerNull::get(llvm::cast<llvm::PointerType>(i8p)));
            B.CreateCondBr(none, unbound, bound, unlikely_);
            B.SetInsertPoint(bound);
        }
        llvm::BasicBlock* foreign = block("not_an_entry");
        llvm::SwitchInst* sw = B.CreateSwitch(start, foreign, static_cast<unsigned>(entries.size()));
        for (uint32_t e : entries)
            if (target_ok(e)) sw->addCase(B.getInt32(e), blocks_[e]);
        B.SetInsertPoint(foreign);
        B.CreateRet(B.getInt32(kNotNativeEntry));
        B.SetInsertPoint(unbound);
        B.CreateRet(B.getInt32(kBasesUnbound));


        for (size_t i = 0; i < code.size(); ++i)
            if (starts[i] && mine(static_cast<uint32_t>(i))) lower_one(static_cast<uint32_t>(i));

        std::string problems;
        llvm::raw_string_ostream os(problems);
        if (llvm::verifyFunction(*fn_, &os)) {
            why = "the lowered function did not verify: " + os.str();
            return false;
        }
        return true;
    }

private:
    const Code& C;
    llvm::LLVMContext& cx_;
    llvm::Module& m_;
    llvm::IRBuilder<> B;
    llvm::MDBuilder md_;
    llvm::Type *dbl, *i32, *i64, *i8p, *dblp;
    llvm::MDNode *scope_frame_, *scope_bases_, *scope_external_, *scope_stack_;
    llvm::MDNode *not_frame_, *not_bases_, *not_external_, *not_stack_, *not_any_;
    llvm::MDNode *likely_, *unlikely_;
    llvm::Function* fn_ = nullptr;
    llvm::Value *run_ = nullptr, *R_ = nullptr, *P_ = nullptr, *AX_ = nullptr, *E_ = nullptr;
    llvm::Value *depth_ = nullptr, *budget_ = nullptr;
    std::vector<llvm::Value*> temps_;
    std::vector<std::vector<bool>> own_live_;          // the whole program's, when it is lowered alone
    const std::vector<std::vector<bool>>* live_ = nullptr;
    bool live(size_t i, size_t k) const { return (*live_)[i][k]; }
    std::vector<char> leader_;                    // instructions control can reach other than by falling in
    // Results of the current group of arithmetic steps whose finiteness is not checked yet, by
    // temporary; the group starts at group_ (-1: none). See defer().
    std::map<uint32_t, llvm::Value*> pending_;
    int64_t group_ = -1;
    llvm::BasicBlock* resume_ = nullptr;
    llvm::PHINode* resume_pc_ = nullptr;
    uint32_t at_ = 0;   // the instruction being lowered
    std::vector<llvm::BasicBlock*> blocks_;        // per instruction of this function
    std::set<uint32_t> returns_, other_returns_;   // return addresses in this function, in others
    const ProgramUnits* units_;                    // null: the function holds the whole program
    uint32_t unit_;
    CalleeAddresses& callees_;
    std::map<uint64_t, llvm::Function*> callee_of_;
    std::map<uint32_t, llvm::BasicBlock*> leave_to_;

    bool mine(uint32_t i) const { return units_ == nullptr || (i < units_->unit_of.size() && units_->unit_of[i] == unit_); }
    // A block that leaves this function for address t in another unit: the dispatcher goes on there.
    llvm::BasicBlock* leave_to(uint32_t t) {
        auto [it, made] = leave_to_.try_emplace(t, nullptr);
        if (!made) return it->second;
        llvm::IRBuilder<>::InsertPointGuard keep(B);
        it->second = block("leave_unit");
        B.SetInsertPoint(it->second);
        forget_dead_temps(t);
        continue_at(B.getInt32(t), B.CreateLoad(i32, depth_));
        return it->second;
    }
    // RUNMETHOD of a method in another unit: that unit's function runs with the call open (the
    // return address pushed, the depth counted) and the temporaries in the frame; when it ends in
    // a return to this call, the code goes on at `next`, else its answer ends this function too.
    void call_unit(uint32_t i, uint32_t to, llvm::BasicBlock* next) {
        temps_to_frame();
        B.CreateStore(B.getInt32(to), field_address(run_, offsetof(NativeRun, start), i32));
        B.CreateStore(B.CreateLoad(i32, depth_), field_address(run_, offsetof(NativeRun, depth), i32));
        llvm::FunctionType* unit_type = llvm::FunctionType::get(i32, {i8p}, false);
        llvm::Type* entry = llvm::PointerType::getUnqual(unit_type);
        llvm::Value* units = field(run_, offsetof(NativeRun, units), i8p);
        llvm::Value* table = field(units, offsetof(NativeUnits, entry), llvm::PointerType::getUnqual(entry));
        llvm::Value* callee = B.CreateLoad(entry, B.CreateConstInBoundsGEP1_64(entry, table, units_->unit_of[to]));
        llvm::Value* rc = B.CreateCall(unit_type, callee, {run_});
        llvm::Value* at = field(run_, offsetof(NativeRun, start), i32);
        llvm::Value* back = B.CreateAnd(B.CreateICmpEQ(rc, B.getInt32(static_cast<uint32_t>(kContinueAt))),
                                        B.CreateICmpEQ(at, B.getInt32(i + 1)));
        llvm::BasicBlock* returned = block("returned");
        llvm::BasicBlock* ended = block("call_ended");
        B.CreateCondBr(back, returned, ended, likely_);
        B.SetInsertPoint(ended);
        // a unit without machine code leaves the method to the VM, from its start with the call open
        llvm::Value* none = B.CreateICmpEQ(rc, B.getInt32(static_cast<uint32_t>(kNotNativeEntry)));
        B.CreateRet(B.CreateSelect(none, B.getInt32(static_cast<uint32_t>(kResumeOnVM)), rc));
        B.SetInsertPoint(returned);
        B.CreateStore(field(run_, offsetof(NativeRun, depth), i32), depth_);
        temps_from_frame();
        B.CreateBr(next);
    }
    // Whether `to` is a return address of the program's RUNMETHOD calls: a bit in a table of the
    // module's own. A switch over every unit's return addresses (a hundred methods, a hundred
    // scattered cases in every unit) costs the code generator a tree of compares, each block of it
    // selected on its own: a sixth of the compile of such a program.
    llvm::Value* is_return_address(llvm::Value* to) {
        const uint32_t n = static_cast<uint32_t>(C.code.size());
        llvm::GlobalVariable* table = m_.getNamedGlobal("qor_return_addresses");
        if (table == nullptr) {
            std::vector<uint8_t> bits((n + 7) / 8, 0);
            for (uint32_t r : units_->returns)
                if (r < n) bits[r / 8] = static_cast<uint8_t>(bits[r / 8] | (1u << (r % 8)));
            llvm::Constant* init = llvm::ConstantDataArray::get(cx_, llvm::ArrayRef<uint8_t>(bits));
            table = new llvm::GlobalVariable(m_, init->getType(), /*isConstant=*/true,
                                             llvm::GlobalValue::PrivateLinkage, init, "qor_return_addresses");
        }
        llvm::BasicBlock* here = B.GetInsertBlock();
        llvm::BasicBlock* look = block("return_address_bit");
        llvm::BasicBlock* join = block("return_address_known");
        B.CreateCondBr(B.CreateICmpULT(to, B.getInt32(n)), look, join, likely_);
        B.SetInsertPoint(look);
        llvm::Value* index = B.CreateZExt(B.CreateLShr(to, 3), i64);
        llvm::Value* at = B.CreateInBoundsGEP(table->getValueType(), table, {B.getInt64(0), index});
        llvm::Value* byte = B.CreateLoad(B.getInt8Ty(), at);
        llvm::Value* bit = B.CreateAnd(B.CreateLShr(byte, B.CreateTrunc(B.CreateAnd(to, 7), B.getInt8Ty())), 1);
        llvm::Value* set = B.CreateICmpNE(bit, B.getInt8(0));
        B.CreateBr(join);
        B.SetInsertPoint(join);
        llvm::PHINode* known = B.CreatePHI(B.getInt1Ty(), 2);
        known->addIncoming(B.getFalse(), here);
        known->addIncoming(set, look);
        return known;
    }
    // Hands control to the dispatcher: at `pc` with `depth` calls open, the temporaries in the frame.
    void continue_at(llvm::Value* pc, llvm::Value* depth) {
        temps_to_frame();
        B.CreateStore(pc, field_address(run_, offsetof(NativeRun, start), i32));
        B.CreateStore(depth, field_address(run_, offsetof(NativeRun, depth), i32));
        B.CreateRet(B.getInt32(kContinueAt));
    }

    llvm::BasicBlock* block(const char* name) { return llvm::BasicBlock::Create(cx_, name, fn_); }

    llvm::Value* field_address(llvm::Value* run, size_t offset, llvm::Type* type) {
        llvm::Value* at = B.CreateConstInBoundsGEP1_64(B.getInt8Ty(), run, offset);
        return B.CreateBitCast(at, llvm::PointerType::getUnqual(type));
    }
    llvm::Value* field(llvm::Value* run, size_t offset, llvm::Type* type) {
        return B.CreateLoad(type, field_address(run, offset, type));
    }
    // The instance's addresses, fixed while it lives: marked invariant, so that the register
    // allocator may read one again where it would otherwise keep it on the stack across calls.
    llvm::Value* address_field(llvm::Value* run, size_t offset, llvm::Type* type) {
        llvm::LoadInst* load = B.CreateLoad(type, field_address(run, offset, type));
        load->setMetadata(llvm::LLVMContext::MD_invariant_load, llvm::MDNode::get(cx_, {}));
        return load;
    }
    template <class I>
    I* scoped(I* inst, llvm::MDNode* scope, llvm::MDNode* others) {
        inst->setMetadata(llvm::LLVMContext::MD_alias_scope, scope);
        inst->setMetadata(llvm::LLVMContext::MD_noalias, others);
        return inst;
    }
    // The instance and its call stack are read where they are used, which is off the arithmetic
    // path, so that no register or stack slot holds them through a run.
    llvm::Value* instance() { return field(run_, offsetof(NativeRun, instance), i8p); }
    llvm::Value* stack_slot(llvm::Value* index) {
        llvm::Value* stack = field(run_, offsetof(NativeRun, stack), llvm::PointerType::getUnqual(i32));
        return B.CreateInBoundsGEP(i32, stack, B.CreateZExt(index, i64));
    }

    // Unless `fine` holds, the VM takes over at the instruction being lowered; else on in a new block.
    void vm_unless(llvm::Value* fine) { vm_unless_at(fine, at_); }
    void vm_unless_at(llvm::Value* fine, uint32_t pc) {
        llvm::BasicBlock* go = block("ok");
        llvm::BasicBlock* leave = block("to_vm");
        B.CreateCondBr(fine, go, leave, likely_);
        B.SetInsertPoint(leave);
        forget_dead_temps(pc);
        resume_pc_->addIncoming(B.getInt32(pc), leave);
        B.CreateBr(resume_);
        B.SetInsertPoint(go);
    }
    // On a way out of the machine code to address pc: the temporaries the code from pc on does not
    // read before writing them are left undefined, so that the frame gets only what it needs there
    // and no other value is kept in a register (or on the stack) all the way to the exit. Without
    // this every temporary a unit loads at its entry would live through every call of the unit.
    void forget_dead_temps(uint32_t pc) {
        if (pc >= live_->size()) return;   // past the end: the VM reports it, the frame as it is
        for (uint32_t k = 0; k < C.temp_count; ++k)
            if (!live(pc, k)) B.CreateStore(llvm::UndefValue::get(dbl), temps_[k]);
    }
    // Deferred checks. Through +, - and * a value that is not a finite number never turns finite
    // again (the VM's fused forms rest on the same fact), so a chain of such steps into temporaries
    // needs one test where its results leave the chain. When a test fails the VM takes over at the
    // chain's first step and redoes it all: the chain wrote nothing but temporaries, none of which
    // held a value live at its start, so the VM finds the frame as it was there.
    void flush() {
        if (pending_.empty()) {
            group_ = -1;
            return;
        }
        std::vector<llvm::Value*> values;
        for (auto& [slot, v] : pending_) values.push_back(v);
        vm_unless_at(all_finite(values), static_cast<uint32_t>(group_));
        pending_.clear();
        group_ = -1;
    }
    // Built-in functions are pure: calling one again, as the VM does when it redoes a chain, gives
    // the same bits. Functions given to cmpfunc1/cmpfunc2 may keep state and are called once.
    bool pure_call(const Instr& in) const {
        if (in.op == OP_CALL1) return is_builtin_numeric(reinterpret_cast<const void*>(C.fn1[in.c]));
        return in.op == OP_CALL2 && is_builtin_numeric(reinterpret_cast<const void*>(C.fn2[in.c]));
    }
    bool deferrable(const Instr& in) const {
        switch (in.op) {
            case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_NEG: case OP_MADD: case OP_MSUB:
            case OP_MMUL: case OP_ADDM: case OP_SUBM: case OP_MULM: case OP_DIVM: case OP_RSUBM: case OP_RDIVM:
            case OP_NEGM: case OP_LDM: case OP_LDB: case OP_MDIM:
                return true;
            case OP_CALL1: case OP_CALL2:
                return pure_call(in);
            default:
                return false;
        }
    }
    bool is_temp(uint32_t s) const { return s - C.temp_base < C.temp_count; }
    // Before lowering instruction i: end the group where i could not join it.
    void before(uint32_t i, const Instr& in, const Instr& ext) {
        if (!deferrable(in) || leader_[i]) {
            flush();
            return;
        }
        if (group_ < 0) return;
        uint32_t dst = in.a;
        // writing a temporary the group's start needs, or one holding an unchecked result this step
        // does not read, dividing by an unchecked value or calling a function of one: test first
        bool reads_dst = false, unchecked_argument = false;
        std::vector<uint32_t> reads;
        switch (in.op) {
            case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: reads = {in.b, in.c}; break;
            case OP_NEG: case OP_ADDM: case OP_SUBM: case OP_MULM: case OP_DIVM: case OP_RSUBM: case OP_RDIVM:
                reads = {in.b}; break;
            case OP_MADD: case OP_MSUB: case OP_MMUL: reads = {in.b, in.c, ext.a}; break;
            case OP_CALL1:   // the exact operations and logarithms keep a value that is not finite so
                if (keeps_non_finite(C.fn1[in.c])) reads = {in.b};
                else unchecked_argument = pending_.count(in.b) > 0 && !takes_any_number(C.fn1[in.c]);
                break;
            case OP_CALL2: unchecked_argument = pending_.count(in.b) || pending_.count(ext.a); break;
            default: break;
        }
        for (uint32_t r : reads) reads_dst = reads_dst || r == dst;
        bool clash = is_temp(dst) && live(static_cast<size_t>(group_), dst - C.temp_base);
        bool lost = pending_.count(dst) && !reads_dst;
        bool divisor = (in.op == OP_DIV && pending_.count(in.c)) || (in.op == OP_RDIVM && pending_.count(in.b));
        // a load into a variable writes it at once; a step into one is tested before its store
        bool loads_variable = !is_temp(dst) && (in.op == OP_LDM || in.op == OP_LDB || in.op == OP_MDIM);
        if (clash || lost || divisor || unchecked_argument || loads_variable) flush();
    }
    // The result v of deferrable step i into dst, having read `reads` (unchecked inputs it covers).
    void defer(uint32_t i, uint32_t dst, llvm::Value* v, std::initializer_list<uint32_t> reads) {
        if (group_ < 0) group_ = i;
        for (uint32_t r : reads) pending_.erase(r);
        if (is_temp(dst)) {
            pending_[dst] = v;
        } else {   // a variable takes only a tested value
            pending_[0xFFFFFFFFu] = v;
            flush();
        }
        set_num(dst, v);
    }

    // A library function's result, or (not finite) the missing value, counted as the VM counts it:
    // the VM must not call the function again, which may keep state.
    llvm::Value* settled(llvm::Value* v, llvm::Value* x, llvm::Value* y) {
        llvm::BasicBlock* here = B.GetInsertBlock();
        llvm::BasicBlock* cold = block("not_finite");
        llvm::BasicBlock* join = block("settled");
        B.CreateCondBr(is_finite(v), join, cold, likely_);
        B.SetInsertPoint(cold);
        llvm::Value* m = call(address_of(&ns::settle), dbl, {i8p, dbl, dbl}, {instance(), x, y}, not_any_);
        B.CreateBr(join);
        return joined(join, v, here, m, cold);
    }

    // The number at `join`, which is reached from where a and b were made.
    llvm::Value* joined(llvm::BasicBlock* join, llvm::Value* a, llvm::BasicBlock* from_a, llvm::Value* b,
                        llvm::BasicBlock* from_b) {
        B.SetInsertPoint(join);
        llvm::PHINode* phi = B.CreatePHI(dbl, 2);
        phi->addIncoming(a, from_a);
        phi->addIncoming(b, from_b);
        return phi;
    }

    // A step's result, when it is a finite number (else the VM redoes the step).
    llvm::Value* finite(llvm::Value* v) {
        vm_unless(is_finite(v));
        return v;
    }

    // Frame slots: memory no structure, bound cell or call reaches.
    llvm::Value* slot(uint32_t s) { return B.CreateConstInBoundsGEP1_64(dbl, R_, s); }
    // Temporaries live in registers; the frame holds them only where the VM or a handler reads it.
    llvm::Value* temp(uint32_t s) {
        return s - C.temp_base < C.temp_count ? temps_[s - C.temp_base] : nullptr;
    }
    llvm::Value* num(uint32_t s) {
        if (llvm::Value* t = temp(s)) return B.CreateLoad(dbl, t);
        // the code never writes a constant's slot: its number goes into the instruction (a missing
        // value is read from the frame, so that its code travels exactly as on the VM)
        if (s - C.const_base < C.const_count && std::isfinite(C.num_init[s]))
            return llvm::ConstantFP::get(dbl, C.num_init[s]);
        return scoped(B.CreateLoad(dbl, slot(s)), scope_frame_, not_frame_);
    }
    void set_num(uint32_t s, llvm::Value* v) {
        if (llvm::Value* t = temp(s)) B.CreateStore(v, t);
        else scoped(B.CreateStore(v, slot(s)), scope_frame_, not_frame_);
    }
    void temps_to_frame() {
        for (uint32_t k = 0; k < C.temp_count; ++k)
            scoped(B.CreateStore(B.CreateLoad(dbl, temps_[k]), slot(C.temp_base + k)), scope_frame_, not_frame_);
    }
    void temps_from_frame() {
        for (uint32_t k = 0; k < C.temp_count; ++k)
            B.CreateStore(scoped(B.CreateLoad(dbl, slot(C.temp_base + k)), scope_frame_, not_frame_), temps_[k]);
    }
    // The base in pointer slot p (a structure, a bound cell or a matrix).
    llvm::Value* base(uint32_t p) {
        llvm::Value* at = B.CreateConstInBoundsGEP1_64(i8p, P_, p);
        return scoped(B.CreateLoad(i8p, at), scope_bases_, not_bases_);
    }
    llvm::Value* member_address(uint32_t p, uint32_t offset) {
        llvm::Value* at = B.CreateConstInBoundsGEP1_64(B.getInt8Ty(), base(p), offset);
        return B.CreateBitCast(at, dblp);
    }
    llvm::Value* load_external(llvm::Value* address) {
        return scoped(B.CreateLoad(dbl, address), scope_external_, not_external_);
    }
    void store_external(llvm::Value* v, llvm::Value* address) {
        scoped(B.CreateStore(v, address), scope_external_, not_external_);
    }
    llvm::Value* member(uint32_t p, uint32_t offset) { return load_external(member_address(p, offset)); }

    // The address of instruction i, from the run's own address of the program's instructions.
    llvm::Value* ip_of(uint32_t i) {
        llvm::Value* code = field(run_, offsetof(NativeRun, code), i8p);
        return B.CreateConstInBoundsGEP1_64(B.getInt8Ty(), code, static_cast<uint64_t>(i) * sizeof(Instr));
    }

    // A call of the routine at `address`, declared under a name of its own (qor_callee_<n>, by
    // first use) that the JIT defines as that address: LLVM sees no library function it could
    // replace, and the object code holds no address of this process.
    llvm::CallInst* call(uint64_t address, llvm::Type* result, std::vector<llvm::Type*> params,
                         std::vector<llvm::Value*> args, llvm::MDNode* not_touched = nullptr, bool pure = false) {
        llvm::FunctionType* ft = llvm::FunctionType::get(result, params, false);
        llvm::Function*& declared = callee_of_[address];
        if (declared == nullptr) {
            std::string name;
            if (units_ && units_->callee_index.count(address)) {
                name = callee_name(units_->callee_index.at(address));
            } else {   // a routine callee_table does not list (then the unit's code is not kept)
                name = (units_ ? "qor_extra_" + std::to_string(unit_) + "_" : std::string("qor_callee_")) +
                       std::to_string(callees_.size());
                callees_.emplace_back(name, address);
            }
            // the module may hold other units, which declare the program's callees too
            declared = m_.getFunction(name);
            if (declared == nullptr) declared = llvm::Function::Create(ft, llvm::Function::ExternalLinkage, name, m_);
        }
        llvm::Value* callee = B.CreateBitCast(declared, llvm::PointerType::getUnqual(ft));
        llvm::CallInst* c = B.CreateCall(ft, callee, args);
        if (not_touched) c->setMetadata(llvm::LLVMContext::MD_noalias, not_touched);
        if (pure) {
            c->addFnAttr(llvm::Attribute::ReadNone);
            c->addFnAttr(llvm::Attribute::NoUnwind);
            c->addFnAttr(llvm::Attribute::WillReturn);
        }
        return c;
    }

    // A one-number built-in: the C library routine it forwards to, called directly; the logarithms
    // test their argument here and call the library for a positive one (else the built-in, which
    // answers the missing value).
    llvm::Value* builtin_call(double (*f)(double), llvm::Value* x) {
        double (*positive)(double) = positive_routine(f);
        if (!positive) return call(address_of(library_routine(f)), dbl, {dbl}, {x}, not_external_, true);
        llvm::BasicBlock* above = block("positive");
        llvm::BasicBlock* other = block("not_positive");
        llvm::BasicBlock* join = block("logarithm");
        B.CreateCondBr(B.CreateFCmpOGT(x, zero()), above, other, likely_);
        B.SetInsertPoint(above);
        llvm::Value* v = call(address_of(positive), dbl, {dbl}, {x}, not_external_, true);
        B.CreateBr(join);
        B.SetInsertPoint(other);
        llvm::Value* m = call(address_of(f), dbl, {dbl}, {x}, not_external_, true);
        B.CreateBr(join);
        return joined(join, v, above, m, other);
    }

    // Functions whose value is not a finite number when their argument is not: an infinity or a
    // NaN in gives one out (a logarithm of -inf or NaN is the missing value).
    static bool keeps_non_finite(double (*f)(double)) {
        return exact_operation(f) != llvm::Intrinsic::not_intrinsic || positive_routine(f) != nullptr;
    }

    // The C library's own routines (EXP: exp) take infinities and NaNs too, so one may be called
    // with a value not yet tested: the test of the chain still sees the value and redoes it all.
    // Other built-ins are only ever given what the VM gives them, numbers and missing values.
    static bool takes_any_number(double (*f)(double)) {
        return library_routine(f) != f || keeps_non_finite(f);
    }

    // SQRT, ABS, INT, FLOOR and CEIL are correctly rounded (or exact) in IEEE arithmetic, so the
    // instruction gives the library's bits; a negative square root is not finite either way.
    static llvm::Intrinsic::ID exact_operation(double (*f)(double)) {
        static const std::pair<const char*, llvm::Intrinsic::ID> exact[] = {
            {"SQRT", llvm::Intrinsic::sqrt}, {"ABS", llvm::Intrinsic::fabs}, {"INT", llvm::Intrinsic::trunc},
            {"FLOOR", llvm::Intrinsic::floor}, {"CEIL", llvm::Intrinsic::ceil}};
        for (const auto& [name, id] : exact)
            if (const BuiltinFunction* b = find_builtin(name, nullptr); b && b->num1 == f) return id;
        return llvm::Intrinsic::not_intrinsic;
    }

    // v - v is 0 for a finite number and NaN for an infinity or a NaN (no fast-math flags, so LLVM
    // keeps it): one subtraction per value and one test for them all, with no constant to load.
    llvm::Value* all_finite(const std::vector<llvm::Value*>& values) {
        llvm::Value* sum = nullptr;
        for (llvm::Value* v : values) {
            llvm::Value* d = B.CreateFSub(v, v);
            sum = sum ? B.CreateFAdd(sum, d) : d;
        }
        return B.CreateFCmpORD(sum, sum);
    }
    llvm::Value* is_finite(llvm::Value* v) { return all_finite({v}); }
    llvm::Value* is_nan(llvm::Value* v) { return B.CreateFCmpUNO(v, v); }
    llvm::Value* truth(llvm::Value* v) { return B.CreateFCmpONE(v, llvm::ConstantFP::get(dbl, 0.0)); }
    llvm::Value* as_number(llvm::Value* flag) {
        return B.CreateSelect(flag, llvm::ConstantFP::get(dbl, 1.0), llvm::ConstantFP::get(dbl, 0.0));
    }

    // A special function whose C entry the program calls itself: every argument a number, one
    // number back. The interpreter runs the body, which gives the same bits.
    static bool called_directly(const SpecialSite& site) {
        if (site.direct.entry == nullptr || site.result != 'n' || site.dst < 0) return false;
        if (site.args.size() != static_cast<size_t>(site.direct.nargs)) return false;
        for (const ArgRef& ar : site.args)
            if (ar.type != 'n') return false;
        return true;
    }
    // A number given by its bits, so that a missing value's code travels unchanged.
    llvm::Value* number_of_bits(double x) { return B.CreateBitCast(B.getInt64(qor::bits_of(x)), dbl); }
    llvm::Value* is_missing_value(llvm::Value* v) {
        llvm::Value* top = B.getInt64(qor::kMissingTop);
        return B.CreateICmpEQ(B.CreateAnd(B.CreateBitCast(v, i64), top), top);
    }
    // The call of a special function's C entry in place of its body, as the body does it: the
    // arguments read where the body would read them, a missing one given as the mapping's number,
    // a result equal to that number missing, and (as after any body) a result that is neither a
    // finite number nor missing made missing. A reference argument without storage: the VM
    // reports it.
    void direct_call(const SpecialSite& site) {
        std::vector<llvm::Value*> args;
        std::vector<llvm::Type*> params(site.args.size(), dbl);
        for (const ArgRef& ar : site.args) {
            llvm::Value* v = nullptr;
            switch (ar.storage) {
                case ARG_FRAME: v = num(static_cast<uint32_t>(ar.slot)); break;
                case ARG_MEMBER: v = member(static_cast<uint32_t>(ar.pointer), static_cast<uint32_t>(ar.offset)); break;
                case ARG_BOUND: v = load_external(B.CreateBitCast(base(static_cast<uint32_t>(ar.pointer)), dblp)); break;
                case ARG_POINTER_MEMBER: {
                    llvm::Value* cell = B.CreateBitCast(
                        B.CreateConstInBoundsGEP1_64(B.getInt8Ty(), base(static_cast<uint32_t>(ar.pointer)), ar.offset),
                        llvm::PointerType::getUnqual(dblp));
                    llvm::Value* p = scoped(B.CreateLoad(dblp, cell), scope_external_, not_external_);
                    vm_unless(B.CreateICmpNE(p, llvm::ConstantPointerNull::get(llvm::cast<llvm::PointerType>(dblp))));
                    v = load_external(p);
                    break;
                }
            }
            if (site.direct.map_missing != 0)
                v = B.CreateSelect(is_missing_value(v), number_of_bits(site.direct.missing_value), v);
            args.push_back(v);
        }
        llvm::Value* r = call(reinterpret_cast<uint64_t>(site.direct.entry), dbl, params, args, not_external_);
        llvm::Value* missing = number_of_bits(qor::missing());
        if (site.direct.map_missing != 0)
            r = B.CreateSelect(B.CreateFCmpOEQ(r, number_of_bits(site.direct.missing_value)), missing, r);
        r = B.CreateSelect(B.CreateOr(is_finite(r), is_missing_value(r)), r, missing);
        set_num(static_cast<uint32_t>(site.dst), r);
    }

    // x op y when both are numbers (a missing value on either side: the VM compares).
    llvm::Value* ordered(llvm::Value* x, llvm::Value* y, uint16_t kind) {
        static const llvm::CmpInst::Predicate fp[] = {llvm::CmpInst::FCMP_OEQ, llvm::CmpInst::FCMP_UNE,
                                                      llvm::CmpInst::FCMP_OLT, llvm::CmpInst::FCMP_OLE,
                                                      llvm::CmpInst::FCMP_OGT, llvm::CmpInst::FCMP_OGE};
        vm_unless(B.CreateFCmpORD(x, y));
        return B.CreateFCmp(fp[kind], x, y);
    }

    // Ends the run with the status of a call when it is not 0.
    void return_unless_zero(llvm::Value* status, llvm::BasicBlock* next) {
        llvm::BasicBlock* out = block("leave");
        B.CreateCondBr(B.CreateICmpEQ(status, B.getInt32(0)), next, out, likely_);
        B.SetInsertPoint(out);
        B.CreateRet(status);
    }
    llvm::Value* arith(uint16_t op, llvm::Value* x, llvm::Value* y) {
        switch (op) {
            case OP_ADD: case OP_ADDM: return B.CreateFAdd(x, y);
            case OP_SUB: case OP_SUBM: case OP_RSUBM: return B.CreateFSub(x, y);
            case OP_MUL: case OP_MULM: return B.CreateFMul(x, y);
            default: return B.CreateFDiv(x, y);
        }
    }

    // A subscript (XIDX, MIDX): element index from the value, within 1 to the extent.
    void subscript(const Instr& in, const Instr& ext, llvm::Value* extent) {
        llvm::Value* v = num(in.b);
        llvm::Value* k = B.CreateUnaryIntrinsic(llvm::Intrinsic::trunc, v);
        vm_unless(B.CreateAnd(B.CreateFCmpOGE(k, llvm::ConstantFP::get(dbl, 1.0)), B.CreateFCmpOLE(k, extent)));
        llvm::Value* k1 = B.CreateFSub(k, llvm::ConstantFP::get(dbl, 1.0));
        if (ext.a != 0) set_num(in.a, k1);
        else set_num(in.a, B.CreateFAdd(B.CreateFMul(num(in.a), extent), k1));
    }

    llvm::Value* element_address(uint32_t array, llvm::Value* index) {
        llvm::Type* dblpp = llvm::PointerType::getUnqual(dblp);
        llvm::Value* elements = B.CreateLoad(dblpp, B.CreateConstInBoundsGEP1_64(dblpp, AX_, array));
        llvm::Value* at = B.CreateInBoundsGEP(dblp, elements, B.CreateFPToUI(index, i64));
        return B.CreateLoad(dblp, at);
    }
    llvm::Value* extent_of(uint32_t array, uint32_t which) {
        return B.CreateLoad(i32, B.CreateConstInBoundsGEP1_64(i32, E_, static_cast<uint64_t>(array) * 2 + which));
    }
    llvm::Value* zero() { return llvm::ConstantFP::get(dbl, 0.0); }
    // FORTEST and FORNEXT: v still within end, in the direction of step.
    llvm::Value* within(llvm::Value* v, llvm::Value* end, llvm::Value* step) {
        return B.CreateSelect(B.CreateFCmpOGT(step, zero()), B.CreateFCmpOLE(v, end), B.CreateFCmpOGE(v, end));
    }

    void lower_one(uint32_t i) {
        const Instr& in = C.code[i];
        const uint32_t w = static_cast<uint32_t>(width_of(in.op));
        const Instr& ext = C.code[i + w - 1];   // the second word of a two-word instruction
        at_ = i;
        B.SetInsertPoint(blocks_[i]);

        llvm::BasicBlock* next = i + w < blocks_.size() ? blocks_[i + w] : nullptr;
        if (!next && i + w < blocks_.size()) next = leave_to(i + w);   // on in another unit
        if (!next) {   // code that runs past its end: the VM reports it
            next = block("past_end");
            resume_pc_->addIncoming(B.getInt32(i + w), next);
            llvm::IRBuilder<>::InsertPointGuard keep(B);
            B.SetInsertPoint(next);
            B.CreateBr(resume_);
        }
        auto target = [&](uint32_t t) { return mine(t) ? blocks_[t] : leave_to(t); };
        before(i, in, ext);
        // temporaries dead here: their registers are free (and the VM, resuming here, reads none of
        // them), unless the VM may still have to resume at the open chain's start, which reads them
        for (uint32_t k = 0; k < C.temp_count; ++k)
            if (!live(i, k) && !(group_ >= 0 && live(static_cast<size_t>(group_), k)))
                B.CreateStore(llvm::UndefValue::get(dbl), temps_[k]);

        switch (in.op) {
            case OP_HALT: case OP_ERET: B.CreateRet(B.getInt32(0)); return;
            case OP_MOV: set_num(in.a, num(in.b)); break;
            case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV:
                defer(i, in.a, arith(in.op, num(in.b), num(in.c)), {in.b, in.c});
                break;
            case OP_POW:
                set_num(in.a, finite(call(address_of(&ns::power), dbl, {dbl, dbl}, {num(in.b), num(in.c)}, not_any_, true)));
                break;
            case OP_NEG: defer(i, in.a, B.CreateFNeg(num(in.b)), {in.b}); break;
            case OP_NOT: set_num(in.a, as_number(B.CreateNot(truth(num(in.b))))); break;
            case OP_AND: set_num(in.a, as_number(B.CreateAnd(truth(num(in.b)), truth(num(in.c))))); break;
            case OP_OR: set_num(in.a, as_number(B.CreateOr(truth(num(in.b)), truth(num(in.c))))); break;
            case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
                set_num(in.a, as_number(ordered(num(in.b), num(in.c), static_cast<uint16_t>(in.op - OP_EQ))));
                break;
            case OP_JMP: B.CreateBr(target(in.b)); return;
            case OP_JF: B.CreateCondBr(truth(num(in.a)), next, target(in.b)); return;
            case OP_JT: B.CreateCondBr(truth(num(in.a)), target(in.b), next); return;
            case OP_LDM: set_num(in.a, member(in.b, in.c)); break;
            case OP_STM: store_external(num(in.a), member_address(in.b, in.c)); break;
            case OP_LDP: case OP_STP: {
                llvm::Value* cell = B.CreateBitCast(member_address(in.b, in.c), llvm::PointerType::getUnqual(dblp));
                llvm::Value* p = scoped(B.CreateLoad(dblp, cell), scope_external_, not_external_);
                llvm::Value* none = B.CreateICmpEQ(p, llvm::ConstantPointerNull::get(llvm::cast<llvm::PointerType>(dblp)));
                vm_unless(B.CreateNot(none));   // no storage: missing read, or an error on assignment
                if (in.op == OP_STP) store_external(num(in.a), p);
                else set_num(in.a, load_external(p));
                break;
            }
            case OP_LDB: set_num(in.a, load_external(B.CreateBitCast(base(in.b), dblp))); break;
            case OP_STB: store_external(num(in.a), B.CreateBitCast(base(in.b), dblp)); break;
            case OP_CALL1: {
                // built-ins that are exact IEEE operations become the processor's instruction
                llvm::Intrinsic::ID exact = exact_operation(C.fn1[in.c]);
                llvm::Value* x = num(in.b);
                if (exact != llvm::Intrinsic::not_intrinsic) {
                    defer(i, in.a, B.CreateUnaryIntrinsic(exact, x), {in.b});
                } else if (pure_call(in)) {
                    if (keeps_non_finite(C.fn1[in.c])) defer(i, in.a, builtin_call(C.fn1[in.c], x), {in.b});
                    else defer(i, in.a, builtin_call(C.fn1[in.c], x), {});
                } else {
                    llvm::Value* v = call(address_of(C.fn1[in.c]), dbl, {dbl}, {x}, not_external_);
                    set_num(in.a, settled(v, x, llvm::ConstantFP::get(dbl, 0.0)));
                }
                break;
            }
            case OP_CALL2: {
                llvm::Value *x = num(in.b), *y = num(ext.a);
                bool pure = pure_call(in);
                llvm::Value* v = call(address_of(C.fn2[in.c]), dbl, {dbl, dbl}, {x, y}, not_external_, pure);
                if (pure) defer(i, in.a, v, {});
                else set_num(in.a, settled(v, x, y));
                break;
            }
            case OP_XIDX: subscript(in, ext, llvm::ConstantFP::get(dbl, static_cast<double>(in.c))); break;
            case OP_MIDX: subscript(in, ext, B.CreateSIToFP(extent_of(in.c, ext.b), dbl)); break;
            case OP_MDIM: set_num(in.a, B.CreateSIToFP(extent_of(in.b, in.c), dbl)); break;
            case OP_LDX: set_num(in.a, B.CreateLoad(dbl, element_address(in.b, num(in.c)))); break;
            case OP_STX: {
                llvm::Value* v = num(in.a);
                B.CreateStore(v, element_address(in.b, num(in.c)));
                break;
            }
            case OP_AGG: case OP_SLDX: case OP_SSTX: case OP_SMOV: case OP_SCAT: case OP_SCMP: case OP_N2S:
            case OP_S2N: case OP_GCALL: case OP_PUT: case OP_SLDM: case OP_SSTM:
                temps_to_frame();
                call(address_of(&ns::site), B.getVoidTy(), {i8p, i8p}, {instance(), ip_of(i)});
                temps_from_frame();
                break;
            case OP_XCALL: {
                if (called_directly(C.special_sites[in.a])) {
                    direct_call(C.special_sites[in.a]);
                    break;
                }
                llvm::Value* depth = B.CreateLoad(i32, depth_);
                temps_to_frame();
                llvm::Value* rc = call(address_of(&ns::special), i32, {i8p, i8p, i32}, {instance(), ip_of(i), depth});
                temps_from_frame();
                llvm::BasicBlock* out = block("leave");
                B.CreateCondBr(B.CreateICmpEQ(rc, B.getInt32(0)), next, out, likely_);
                B.SetInsertPoint(out);
                B.CreateRet(rc);
                return;
            }
            case OP_NOTE: {
                // The thread's note, through the run (the machine code holds no address of this
                // process): set before a call of a user's C function, cleared after.
                llvm::Type* textp = i8p;
                llvm::Value* slot = address_field(run_, offsetof(NativeRun, fault_note), llvm::PointerType::getUnqual(textp));
                llvm::Value* text = llvm::ConstantPointerNull::get(llvm::cast<llvm::PointerType>(textp));
                if (in.a != 0) {
                    llvm::Value* notes =
                        address_field(run_, offsetof(NativeRun, fault_notes), llvm::PointerType::getUnqual(textp));
                    text = B.CreateLoad(textp, B.CreateConstInBoundsGEP1_64(textp, notes, in.a));
                }
                B.CreateStore(text, slot);
                break;
            }
            case OP_TICK: {
                llvm::Value* used = B.CreateAdd(B.CreateLoad(i64, budget_), B.getInt64(in.a));
                vm_unless(B.CreateICmpSLE(used, B.getInt64(C.budget)));   // spent: the VM reports it
                B.CreateStore(used, budget_);
                break;
            }
            case OP_LOOPCHK: {
                llvm::Value *a = num(in.a), *b = num(in.b), *c = num(in.c);
                vm_unless(B.CreateAnd(B.CreateAnd(B.CreateFCmpORD(a, b), B.CreateFCmpORD(c, c)),
                                      B.CreateFCmpONE(c, zero())));
                break;
            }
            case OP_FORTEST:
                B.CreateCondBr(within(num(in.a), num(in.b), num(in.c)), next, target(ext.b));
                return;
            case OP_FORNEXT: case OP_FORNEXTP: {
                llvm::Value* v = B.CreateFAdd(num(in.a), num(in.c));
                set_num(in.a, v);
                // the VM reads the step and the end again after the store, as here
                llvm::Value* inside = in.op == OP_FORNEXTP ? B.CreateFCmpOLE(v, num(in.b)) : within(v, num(in.b), num(in.c));
                B.CreateCondBr(inside, target(ext.b), next);
                return;
            }
            case OP_RUNM: {
                llvm::Value* d = B.CreateLoad(i32, depth_);
                vm_unless(B.CreateICmpSLT(d, B.getInt32(cmp_instance::kMaxDepth)));
                scoped(B.CreateStore(B.getInt32(i + 1), stack_slot(d)), scope_stack_, not_stack_);
                B.CreateStore(B.CreateAdd(d, B.getInt32(1)), depth_);
                if (mine(in.b)) B.CreateBr(blocks_[in.b]);
                else call_unit(i, in.b, next);
                return;
            }
            case OP_MRET: {
                llvm::Value* d = B.CreateLoad(i32, depth_);
                llvm::BasicBlock* done = block("end_of_entry");
                llvm::BasicBlock* back = block("return");
                B.CreateCondBr(B.CreateICmpEQ(d, B.getInt32(0)), done, back);
                B.SetInsertPoint(done);
                B.CreateRet(B.getInt32(0));
                B.SetInsertPoint(back);
                llvm::Value* d1 = B.CreateSub(d, B.getInt32(1));
                B.CreateStore(d1, depth_);
                llvm::Value* to = scoped(B.CreateLoad(i32, stack_slot(d1)), scope_stack_, not_stack_);
                llvm::BasicBlock* elsewhere = block("return_elsewhere");
                llvm::SwitchInst* sw = B.CreateSwitch(to, elsewhere, static_cast<unsigned>(returns_.size()));
                for (uint32_t r : returns_) sw->addCase(B.getInt32(r), blocks_[r]);
                B.SetInsertPoint(elsewhere);
                if (!other_returns_.empty()) {   // a return into another unit: the dispatcher goes on there
                    llvm::BasicBlock* other = block("return_to_unit");
                    llvm::BasicBlock* unknown = block("return_unknown");
                    B.CreateCondBr(is_return_address(to), other, unknown, likely_);
                    B.SetInsertPoint(other);
                    continue_at(to, d1);
                    B.SetInsertPoint(unknown);
                }
                // not a return address of this code: the VM pops it
                B.CreateStore(d, depth_);
                resume_pc_->addIncoming(B.getInt32(i), B.GetInsertBlock());
                B.CreateBr(resume_);
                return;
            }
            case OP_MADD: case OP_MSUB: case OP_MMUL: {
                llvm::Value *b = num(in.b), *c = num(in.c), *d = num(ext.a);
                llvm::Value* v;
                if (in.op == OP_MMUL) v = B.CreateFMul(B.CreateFMul(b, c), d);
                else if (in.op == OP_MADD) v = B.CreateFAdd(b, B.CreateFMul(c, d));
                else v = B.CreateFSub(b, B.CreateFMul(c, d));
                defer(i, in.a, v, {in.b, in.c, ext.a});
                break;
            }
            case OP_ADDM: case OP_SUBM: case OP_MULM: case OP_DIVM:
                defer(i, in.a, arith(in.op, num(in.b), member(in.c, ext.a)), {in.b});
                break;
            case OP_RSUBM: case OP_RDIVM:
                defer(i, in.a, arith(in.op, member(in.c, ext.a), num(in.b)), {});
                break;
            case OP_NEGM: defer(i, in.a, B.CreateFNeg(member(in.b, in.c)), {}); break;
            case OP_JFEQ: case OP_JFNE: case OP_JFLT: case OP_JFLE: case OP_JFGT: case OP_JFGE:
                B.CreateCondBr(ordered(num(in.a), num(in.b), static_cast<uint16_t>(in.op - OP_JFEQ)), next,
                               target(ext.b));
                return;
            default:   // EXT and anything unknown: the VM reports an invalid instruction
                resume_pc_->addIncoming(B.getInt32(i), B.GetInsertBlock());
                B.CreateBr(resume_);
                return;
        }
        if (i + w >= leader_.size() - 1 || leader_[i + w]) flush();   // control joins there
        B.CreateBr(next);
    }
};

}  // namespace

int instruction_words(uint16_t op) { return width_of(op); }

std::unique_ptr<llvm::Module> lower_program(const Code& code, llvm::LLVMContext& context, const std::string& name,
                                            CalleeAddresses& callees, std::string& why) {
    auto module = std::make_unique<llvm::Module>(name, context);
    Lowering lowering(code, context, *module, nullptr, 0, callees);
    if (!lowering.lower(name, why)) return nullptr;
    return module;
}

bool lower_unit(const Code& code, const ProgramUnits& units, uint32_t unit, llvm::Module& module,
                const std::string& name, CalleeAddresses& extra, std::string& why) {
    Lowering lowering(code, module.getContext(), module, &units, unit, extra);
    if (lowering.lower(name, why)) return true;
    // In its place, a function that leaves every entry of the unit to the VM.
    if (llvm::Function* half_made = module.getFunction(name)) half_made->eraseFromParent();
    llvm::IRBuilder<> B(module.getContext());
    llvm::FunctionType* type = llvm::FunctionType::get(B.getInt32Ty(), {B.getInt8PtrTy()}, false);
    llvm::Function* stub = llvm::Function::Create(type, llvm::Function::ExternalLinkage, name, module);
    B.SetInsertPoint(llvm::BasicBlock::Create(module.getContext(), "entry", stub));
    B.CreateRet(B.getInt32(static_cast<uint32_t>(kNotNativeEntry)));
    return false;
}

std::string callee_name(size_t i) { return "qor_callee_" + std::to_string(i); }

// Every routine the lowering may call for this program: the VM's handlers, and for each function
// of the program the function, the C library routine it forwards to and the one a logarithm calls
// for a positive argument. A routine called through `call` that is missing here still works, but
// the unit calling it is compiled anew by every process: list it here.
std::vector<uint64_t> callee_table(const Code& code) {
    std::vector<uint64_t> table = {address_of(&ns::power), address_of(&ns::settle), address_of(&ns::site),
                                   address_of(&ns::special)};
    for (double (*f)(double) : code.fn1) {
        table.push_back(address_of(f));
        table.push_back(address_of(library_routine(f)));
        if (double (*positive)(double) = positive_routine(f)) table.push_back(address_of(positive));
    }
    for (double (*f)(double, double) : code.fn2) table.push_back(address_of(f));
    for (const SpecialSite& site : code.special_sites)
        if (site.direct.entry != nullptr) table.push_back(reinterpret_cast<uint64_t>(site.direct.entry));
    return table;
}

ProgramUnits plan_units(const Code& code) {
    ProgramUnits units;
    const size_t n = code.code.size();
    units.unit_of.assign(n, 0);
    units.count = 1;
    // a small program is one function, as fast as one can be (a call between units costs a few
    // nanoseconds, which a pricing method run per state would pay every time)
    for (const MethodRange& m : code.methods) {
        if (n <= kOneFunctionInstructions) break;
        if (m.start >= m.end || m.end > n) continue;
        for (uint32_t i = m.start; i < m.end; ++i) units.unit_of[i] = units.count;
        ++units.count;
    }
    // Consecutive units together, so that each module's fixed cost is shared: the program is cut
    // into kCompileThreads x k slices of equal size, as few as keep each under about
    // kGroupInstructions, and a unit goes to the slice that holds its middle (a unit larger than a
    // slice is a group of its own). Groups are numbered in order; an empty slice makes none.
    units.group_of.assign(units.count, 0);
    std::vector<size_t> size(units.count, 0);
    for (uint32_t u : units.unit_of) ++size[u];
    const size_t per_round = kCompileThreads * kGroupInstructions;
    const size_t slices = kCompileThreads * std::max<size_t>(1, (n + per_round - 1) / per_round);
    size_t before = 0, last_slice = 0;
    for (uint32_t u = 0; u < units.count; ++u) {
        const size_t slice = (before + size[u] / 2) * slices / std::max<size_t>(1, n);
        if (u > 0 && slice != last_slice) ++units.groups;
        last_slice = slice;
        units.group_of[u] = units.groups;
        before += size[u];
    }
    ++units.groups;
    // what the code reaches from its entries, through calls, jumps and falls between units
    std::vector<char> reached(units.count, 0);
    std::vector<uint32_t> work;
    auto reach = [&](uint32_t address) {
        if (address < n && !reached[units.unit_of[address]]) {
            reached[units.unit_of[address]] = 1;
            work.push_back(units.unit_of[address]);
        }
    };
    reach(0);
    for (uint32_t e : code.entries) reach(e);
    if (units.count > 1) {
        std::vector<std::vector<uint32_t>> leaves(units.count);   // per unit: addresses in others it goes on at
        for (size_t i = 0; i < n; i += static_cast<size_t>(width_of(code.code[i].op)))
            for (uint32_t t : successors(code, static_cast<uint32_t>(i)))
                if (t < n && units.unit_of[t] != units.unit_of[i]) leaves[units.unit_of[i]].push_back(t);
        while (!work.empty()) {
            uint32_t u = work.back();
            work.pop_back();
            for (uint32_t t : leaves[u]) reach(t);
        }
    }
    units.group_reached.assign(units.groups, 0);
    for (uint32_t u = 0; u < units.count; ++u)
        if (reached[u]) units.group_reached[units.group_of[u]] = 1;
    units.callees = callee_table(code);
    for (size_t i = 0; i < units.callees.size(); ++i)
        units.callee_index.emplace(units.callees[i], static_cast<uint32_t>(i));   // the first of equal ones
    return units;
}

void plan_lowering(const Code& code, ProgramUnits& units) {
    const size_t n = code.code.size();
    units.starts.assign(n + 1, 0);
    for (size_t i = 0; i < n; i += static_cast<size_t>(width_of(code.code[i].op))) units.starts[i] = 1;
    units.returns = return_addresses(code, units.starts);
    units.live = live_temporaries(code, units.starts, units.returns);
    // A unit is also entered where another's code goes on in it (a jump, a fall from the code
    // before it) and at the final HALT, where a method called on its own returns to. (A return
    // into another unit is taken by the caller's own code; anywhere else, the VM goes on.)
    units.entered.assign(units.count, {});
    if (n > 0 && code.code.back().op == OP_HALT) units.entered[units.unit_of[n - 1]].push_back(static_cast<uint32_t>(n - 1));
    for (size_t i = 0; i < n; ++i) {
        if (!units.starts[i]) continue;
        for (uint32_t t : successors(code, static_cast<uint32_t>(i)))
            if (t < n && units.unit_of[t] != units.unit_of[i]) units.entered[units.unit_of[t]].push_back(t);
    }
}

}  // namespace qor::cmp

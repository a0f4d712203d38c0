// The loop over a table of states in lanes: 4 or 8 states at once, one per lane of a vector.
// The instrument's records and the frame's constants are the same in every lane; the state
// each lane reads, the values it writes and the variables it computes are its own. A branch
// whose lanes disagree becomes a mask: both sides are computed and each lane keeps its side's
// results by select, so a lane goes through exactly the operations its one-state run makes.
// The deterministic functions are called in their lane forms, which give the one-number
// form's bits. A group of lanes stores nothing until every lane is known to have finished as
// the machine code's one-state run finishes: a lane that meets anything unusual (a value that
// is not a finite number, a missing value compared) sends the whole group back to the
// one-state loop, which then does what the interpreter would. A value read through a pointer
// cell (a reference) is read, in each lane, where the cell would point in that lane's state:
// at the lane's state plus the cell's offset when the cell follows the state, else where the
// cell points, the same for every lane. A loop whose turns are the same in every lane (see
// uniform_loops.cpp) runs as a plain loop over the lanes' vectors; any other loop is unrolled
// when its bounds are constants, else refused. A program with a step that cannot run in lanes
// (character values, special functions, PUT, arrays, a write through a pointer, a variable
// kept from one state to the next, ...) gets no lanes: the reason is returned, and its states
// run one at a time.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Intrinsics.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include "host/deterministic_math.h"
#include "runtime/compiler/functions.h"
#include "runtime/compiler/native.h"
#include "runtime/compiler/native/lowering.h"

namespace qor::cmp {

int state_lanes_wanted() {
    if (const char* v = std::getenv("QOR_METHODS_LANES")) {
        if (std::strcmp(v, "1") == 0 || std::strcmp(v, "scalar") == 0) return 1;
        if (std::strcmp(v, "4") == 0) return 4;
        if (std::strcmp(v, "8") == 0) return 8;
    }
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 8;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 4;
    return 1;
}

namespace {

// The paths the lanes take through the program's branches. Each branch whose lanes may
// disagree splits every path that reaches it in two; where both halves of a path meet again
// they are that path once more. A set of paths that is the first path alone holds every lane:
// the code then knows, as it compiles, that no lane is elsewhere (and lets a loop whose
// bounds are constants run as a loop).
class Paths {
public:
    using Set = std::vector<int>;   // sorted path numbers

    static Set every() { return {0}; }
    // The two halves of each path of `s` at branch `branch` (taken, not taken).
    std::pair<Set, Set> split(const Set& s, int branch) {
        Set taken, other;
        for (int p : s) {
            auto [it, fresh] = halves_.try_emplace({p, branch}, 0, 0);
            if (fresh) {
                it->second.first = add(p, branch, true);
                it->second.second = add(p, branch, false);
            }
            taken.push_back(it->second.first);
            other.push_back(it->second.second);
        }
        return {sorted(taken), sorted(other)};
    }
    // a and b together, halves that met made whole again.
    Set unite(const Set& a, const Set& b) const {
        std::set<int> all(a.begin(), a.end());
        all.insert(b.begin(), b.end());
        for (bool merged = true; merged;) {
            merged = false;
            for (int p : all) {
                const Path& path = paths_[static_cast<size_t>(p)];
                if (path.parent < 0) continue;
                int twin = halves_.at({path.parent, path.branch}).first == p ? halves_.at({path.parent, path.branch}).second
                                                                              : halves_.at({path.parent, path.branch}).first;
                if (all.count(twin)) {
                    all.erase(p);
                    all.erase(twin);
                    all.insert(path.parent);
                    merged = true;
                    break;
                }
            }
        }
        return Set(all.begin(), all.end());
    }
    // Whether every lane on path p is on one of `s` (p is one of them or lies within one).
    bool within(int p, const Set& s) const {
        for (; p >= 0; p = paths_[static_cast<size_t>(p)].parent)
            if (std::binary_search(s.begin(), s.end(), p)) return true;
        return false;
    }
    bool within(const Set& a, const Set& s) const {
        for (int p : a)
            if (!within(p, s)) return false;
        return true;
    }

private:
    struct Path {
        int parent, branch;
    };
    std::vector<Path> paths_{{-1, -1}};
    std::map<std::pair<int, int>, std::pair<int, int>> halves_;

    int add(int parent, int branch, bool) {
        paths_.push_back({parent, branch});
        return static_cast<int>(paths_.size()) - 1;
    }
    static Set sorted(Set s) {
        std::sort(s.begin(), s.end());
        return s;
    }
};

// The lanes that are at an instruction: which paths (known as the code is made) and the mask
// (known when it runs). No paths: no lane can be there.
struct Mask {
    Paths::Set paths;
    llvm::Value* lanes = nullptr;
    bool none() const { return paths.empty(); }
    bool every() const { return paths == Paths::every(); }
};

// Why a program gets no lanes: thrown while it is lowered, caught by add_state_lanes.
struct NoLanes {
    std::string why;
};

class LaneLowering {
public:
    LaneLowering(const Code& code, llvm::Module& module, int slot, int64_t words, int lanes, bool plain_loops,
                 CalleeAddresses& callees)
        : C(code), m_(module), cx_(module.getContext()), B(cx_), slot_(static_cast<uint32_t>(slot)),
          has_slot_(slot >= 0), words_(words), L(static_cast<unsigned>(lanes)), callees_(callees) {
        dbl = B.getDoubleTy();
        i8 = B.getInt8Ty();
        i32 = B.getInt32Ty();
        i64 = B.getInt64Ty();
        i8p = B.getInt8PtrTy();
        dblp = llvm::PointerType::getUnqual(dbl);
        vdbl = llvm::FixedVectorType::get(dbl, L);
        // Structures the program writes somewhere: the values, when it runs in lanes.
        for (size_t i = 0; i < C.code.size(); i += static_cast<size_t>(instruction_words(C.code[i].op))) {
            const Instr& in = C.code[i];
            if (in.op == OP_STM || in.op == OP_STB) stored_slots_.insert(in.b);
        }
        if (plain_loops) loops_at_ = uniform_loops(C, slot, stored_slots_);
    }
    // Whether this lowering runs some loop as a plain loop (else a refusal is final).
    bool has_plain_loops() const { return !loops_at_.empty(); }

    // The function `name` (NativeStates convention, answering kLanesScalar / kLanesRefused) for
    // runs entered at `pc`.
    void lower(const std::string& name, uint32_t pc) {
        if (words_ > kMaxWords) throw NoLanes{"its values are more than " + std::to_string(kMaxWords) + " numbers"};
        if (stored_slots_.count(slot_)) throw NoLanes{"it writes to the state"};
        llvm::FunctionType* type = llvm::FunctionType::get(i32, {i8p, i8p}, false);
        fn_ = llvm::Function::Create(type, llvm::Function::InternalLinkage, name, m_);
        fn_->addFnAttr(llvm::Attribute::UWTable);
        fn_->addFnAttr(llvm::Attribute::NoUnwind);
        run_ = fn_->getArg(0);
        loop_ = fn_->getArg(1);

        entry_ = block("entry");
        llvm::BasicBlock* head = block("head");
        llvm::BasicBlock* group = block("group");
        B.SetInsertPoint(entry_);
        bases_ = invariant(field(run_, offsetof(NativeRun, ptr), llvm::PointerType::getUnqual(i8p)));
        R_ = invariant(field(run_, offsetof(NativeRun, num), dblp));
        llvm::Value* first = field(loop_, offsetof(NativeStates, state), i8p);
        state_bytes_ = field(loop_, offsetof(NativeStates, state_bytes), i64);
        values_ = field(loop_, offsetof(NativeStates, values), i8p);
        llvm::Value* first_row = field(loop_, offsetof(NativeStates, row), i8p);
        llvm::Value* number_at = field(loop_, offsetof(NativeStates, state_number), dblp);
        llvm::Value* first_number = field(loop_, offsetof(NativeStates, number), dbl);
        llvm::Value* count = field(loop_, offsetof(NativeStates, count), i32);
        from_rows_ = B.CreateICmpNE(field(loop_, offsetof(NativeStates, from_rows), i32), B.getInt32(0));
        ok_ = B.CreateICmpEQ(field(loop_, offsetof(NativeStates, pc), i32), B.getInt32(pc));
        values_end_ = B.CreateAdd(B.CreatePtrToInt(values_, i64), B.getInt64(static_cast<uint64_t>(words_ * 8)));
        follow_cells_ = field(loop_, offsetof(NativeStates, follow_cells), i8p);
        follow_offsets_ = field(loop_, offsetof(NativeStates, follow_offsets), llvm::PointerType::getUnqual(i32));
        follow_count_ = B.CreateSExt(field(loop_, offsetof(NativeStates, follow_count), i32), i64);
        no_offset_ = B.CreateAlloca(i32, nullptr, "no_offset");
        B.CreateStore(B.getInt32(-1), no_offset_);
        for (unsigned k = 0; k < 2; ++k) lane_buffers_[k] = B.CreateAlloca(vdbl, nullptr, "lanes");
        // the entry block's end (its checks, collected as the code is made) comes last

        // The loop: a group of L states while there are so many.
        B.SetInsertPoint(head);
        llvm::PHINode* at = B.CreatePHI(i8p, 2, "at");
        llvm::PHINode* row = B.CreatePHI(i8p, 2, "row");
        llvm::PHINode* number = B.CreatePHI(dbl, 2, "number");
        llvm::PHINode* left = B.CreatePHI(i32, 2, "left");
        at->addIncoming(first, entry_);
        row->addIncoming(first_row, entry_);
        number->addIncoming(first_number, entry_);
        left->addIncoming(count, entry_);
        llvm::BasicBlock* fewer = block("fewer");
        B.CreateCondBr(B.CreateICmpSGE(left, B.getInt32(static_cast<int>(L))), group, fewer);
        // Fewer states than lanes (none, or a tail): where they start, for the one-state loop.
        B.SetInsertPoint(fewer);
        describe(at, row, number, left);
        B.CreateRet(B.CreateSelect(B.CreateICmpEQ(left, B.getInt32(0)), B.getInt32(0), B.getInt32(kLanesScalar)));

        B.SetInsertPoint(group);
        for (unsigned k = 0; k < L; ++k)
            lane_state_.push_back(
                B.CreateInBoundsGEP(i8, at, B.CreateMul(state_bytes_, B.getInt64(k))));
        // What each lane's values start from: nothing (0), or its row as the caller left it.
        for (int64_t w = 0; w < words_; ++w) {
            llvm::Value* v = llvm::UndefValue::get(vdbl);
            for (unsigned k = 0; k < L; ++k) {
                const uint64_t offset = (static_cast<uint64_t>(k) * static_cast<uint64_t>(words_) + static_cast<uint64_t>(w)) * 8;
                v = B.CreateInsertElement(v, B.CreateLoad(dbl, B.CreateBitCast(B.CreateConstInBoundsGEP1_64(i8, row, offset), dblp)), k);
            }
            initial_words_.push_back(B.CreateSelect(from_rows_, v, splat(0.0)));
        }
        // What a group reads once (the lanes' state members, shared members, frame slots as the
        // group starts) is read here, before any loop, so that it is at hand after every loop.
        prologue_ = B.GetInsertBlock();
        llvm::BasicBlock* work = block("work");
        B.CreateBr(work);
        B.SetInsertPoint(work);
        unusual_ = block("unusual");
        {
            llvm::IRBuilder<>::InsertPointGuard keep(B);
            B.SetInsertPoint(unusual_);
            describe(at, row, number, left);
            B.CreateRet(B.getInt32(kLanesScalar));
        }
        bad_ = llvm::ConstantVector::getSplat(llvm::ElementCount::getFixed(L), B.getFalse());
        budget_ = llvm::ConstantVector::getSplat(llvm::ElementCount::getFixed(L), B.getInt64(0));
        Mask all{Paths::every(), every_lane()};
        Mask returned;
        walk(pc, static_cast<uint32_t>(C.code.size()), all, 0, returned);
        for (uint32_t s : exposed_)
            if (written_.count(s))
                throw NoLanes{"a variable keeps its value from one state to the next"};

        // Any lane that met the unusual: the group goes to the one-state loop, nothing stored.
        llvm::BasicBlock* commit = block("commit");
        B.CreateCondBr(B.CreateOrReduce(bad_), unusual_, commit);

        // Every lane done as its own run would be: each lane's values to its row; the values,
        // the variables, the slot, the state number and the budget as the group's last run
        // leaves them.
        B.SetInsertPoint(commit);
        for (unsigned k = 0; k < L; ++k) {
            llvm::Value* lane_row = B.CreateInBoundsGEP(i8, row, B.getInt64(static_cast<uint64_t>(k) * words_ * 8));
            for (int64_t w = 0; w < words_; ++w) store_word(lane_row, w, word_of(w), k);
        }
        for (int64_t w = 0; w < words_; ++w) store_word(values_, w, word_of(w), L - 1);
        for (auto& [s, v] : frame_) {
            if (!written_.count(s) || is_temp(s)) continue;
            llvm::Value* last = v.at_start;
            for (unsigned k = 0; k < L; ++k)
                last = B.CreateSelect(B.CreateExtractElement(v.written, k), B.CreateExtractElement(v.value, k), last);
            B.CreateStore(last, frame_slot(s));
        }
        llvm::Value* last_state = lane_state_[L - 1];
        if (has_slot_) B.CreateStore(last_state, B.CreateConstInBoundsGEP1_64(i8p, bases_, slot_));
        llvm::Value* last_number = B.CreateFAdd(number, llvm::ConstantFP::get(dbl, static_cast<double>(L - 1)));
        B.CreateStore(last_number, number_at);
        B.CreateStore(B.CreateExtractElement(budget_, L - 1), field(run_, offsetof(NativeRun, budget_used),
                                                                      llvm::PointerType::getUnqual(i64)));
        B.CreateStore(B.getInt32(pc), field_address(run_, offsetof(NativeRun, start), i32));
        B.CreateStore(B.getInt32(0), field_address(run_, offsetof(NativeRun, depth), i32));
        llvm::BasicBlock* last = B.GetInsertBlock();
        at->addIncoming(B.CreateInBoundsGEP(i8, at, B.CreateMul(state_bytes_, B.getInt64(L))), last);
        row->addIncoming(B.CreateInBoundsGEP(i8, row, B.getInt64(static_cast<uint64_t>(L) * words_ * 8)), last);
        number->addIncoming(B.CreateFAdd(number, llvm::ConstantFP::get(dbl, static_cast<double>(L))), last);
        left->addIncoming(B.CreateSub(left, B.getInt32(static_cast<int>(L))), last);
        B.CreateBr(head);

        // The entry's checks: the entry the loop was made for; every record read or written
        // there; the values where the program writes; no record read apart from the values
        // inside them or inside the rows.
        B.SetInsertPoint(entry_);
        llvm::Value* rows_begin = B.CreatePtrToInt(first_row, i64);
        llvm::Value* rows_end = B.CreateAdd(
            rows_begin, B.CreateMul(B.CreateSExt(count, i64), B.getInt64(static_cast<uint64_t>(words_ * 8))));
        for (llvm::Value* where : shared_reads_) {
            llvm::Value* from = B.CreatePtrToInt(where, i64);
            llvm::Value* to = B.CreateAdd(from, B.getInt64(8));
            ok_ = B.CreateAnd(ok_, apart(from, to, B.CreatePtrToInt(values_, i64), values_end_));
            ok_ = B.CreateAnd(ok_, apart(from, to, rows_begin, rows_end));
        }
        // A cell that does not follow the state points at an address, apart from what is written.
        for (const Pointed& cell : pointed_) {
            llvm::Value* from = B.CreatePtrToInt(cell.fixed, i64);
            llvm::Value* to = B.CreateAdd(from, B.getInt64(8));
            llvm::Value* fine = B.CreateICmpNE(from, B.getInt64(0));
            fine = B.CreateAnd(fine, apart(from, to, B.CreatePtrToInt(values_, i64), values_end_));
            fine = B.CreateAnd(fine, apart(from, to, rows_begin, rows_end));
            ok_ = B.CreateAnd(ok_, B.CreateOr(cell.follows, fine));
        }
        llvm::BasicBlock* refused = block("refused");
        B.CreateCondBr(ok_, head, refused);
        B.SetInsertPoint(refused);
        B.CreateRet(B.getInt32(kLanesRefused));

        drop_covered_checks();
        std::string problems;
        llvm::raw_string_ostream os(problems);
        if (llvm::verifyFunction(*fn_, &os)) throw NoLanes{"its loop in lanes did not verify: " + os.str()};
    }

    // Discards what `lower` made when it threw.
    void discard() {
        if (fn_ != nullptr) fn_->eraseFromParent();
        fn_ = nullptr;
    }

private:
    static constexpr int64_t kMaxWords = 64;      // values a group stores lane by lane
    static constexpr long kMaxSteps = 20000;      // instructions once loops with constant bounds are unrolled
    static constexpr int kMaxCallDepth = 16;

    const Code& C;
    llvm::Module& m_;
    llvm::LLVMContext& cx_;
    llvm::IRBuilder<> B;
    uint32_t slot_;      // the state's pointer slot; none (-1) when the state is read through follow cells only
    bool has_slot_;
    int64_t words_;
    unsigned L;
    CalleeAddresses& callees_;   // the module's routines by name, shared with the one-state loop's code
    llvm::Type *dbl, *i8, *i32, *i64, *i8p, *dblp;
    llvm::FixedVectorType* vdbl;
    llvm::Function* fn_ = nullptr;
    llvm::Value *run_ = nullptr, *loop_ = nullptr, *bases_ = nullptr, *R_ = nullptr;
    llvm::Value *state_bytes_ = nullptr, *values_ = nullptr, *values_end_ = nullptr, *ok_ = nullptr;
    llvm::BasicBlock* entry_ = nullptr;
    llvm::Value* lane_buffers_[2] = {nullptr, nullptr};
    std::vector<llvm::Value*> lane_state_;
    llvm::Value* bad_ = nullptr;      // lanes that met the unusual
    llvm::Value* budget_ = nullptr;   // instructions each lane has spent
    int64_t budget_bound_ = 0;        // the most any lane can have spent
    long steps_ = 0;
    int branches_ = 0;
    Paths paths_;
    std::set<uint32_t> stored_slots_;
    std::map<uint32_t, llvm::Value*> base_of_;
    std::map<std::pair<uint32_t, uint32_t>, llvm::Value*> shared_;          // (slot, offset) -> its number
    std::vector<llvm::Value*> shared_reads_;                                // addresses read shared
    std::map<std::pair<uint32_t, uint32_t>, llvm::Value*> gathered_;        // state offset -> lanes
    std::map<int64_t, llvm::Value*> words_written_;
    // Cells that follow the state: where they are, their offsets (read in the entry), the cell
    // the offset is read from when a cell is not one of them (it holds -1).
    llvm::Value *follow_cells_ = nullptr, *follow_offsets_ = nullptr, *follow_count_ = nullptr;
    llvm::Value* no_offset_ = nullptr;
    // A pointer cell the program reads through, as the entry found it: whether it follows the
    // state, its offset into the state if so, where it points if not; and its lanes once read.
    struct Pointed {
        llvm::Value *follows, *offset, *fixed, *lanes;
    };
    std::vector<Pointed> pointed_;
    std::map<std::pair<uint32_t, uint32_t>, size_t> pointed_at_;   // (slot, cell offset) -> pointed_
    std::vector<llvm::Value*> initial_words_;   // value word -> lanes at the start of a run
    llvm::Value* from_rows_ = nullptr;                         // value word -> lanes
    std::vector<uint32_t> calls_open_;
    llvm::BasicBlock* prologue_ = nullptr;   // a group's reads, before any loop
    llvm::BasicBlock* unusual_ = nullptr;    // the group goes to the one-state loop
    std::map<uint32_t, UniformLoop> loops_at_;   // plain loops by where they start
    bool budget_unbounded_ = false;          // a plain loop was lowered: the budget is checked as it runs
    // A plain loop being lowered: the numbers it carries round (phis at its head), and the
    // numbers at each of its exits, merged where it is left.
    struct PlainLoop {
        UniformLoop at;
        llvm::BasicBlock *head = nullptr, *after = nullptr;
        std::vector<llvm::Value**> carried;
        std::vector<llvm::PHINode*> phis;
        std::vector<std::pair<llvm::BasicBlock*, std::vector<llvm::Value*>>> exits;
        std::map<uint32_t, Paths::Set> written_on;   // as the loop was entered
    };
    std::vector<PlainLoop> open_loops_;

    // A frame slot's lanes: its number at the group's start, its lanes now, which lanes wrote it
    // (known when it runs) and on which paths it is written (known as the code is made).
    struct Lanes {
        llvm::Value* at_start = nullptr;
        llvm::Value* value = nullptr;
        llvm::Value* written = nullptr;
        Paths::Set written_on;
    };
    std::map<uint32_t, Lanes> frame_;
    // Each step's test of a finite result: the step, the test, the lanes it is made for.
    struct Check {
        llvm::Instruction *step, *test;
        llvm::Value* lanes;
    };
    std::vector<Check> checks_;
    std::set<uint32_t> exposed_;   // read where some lane may not have written it in this run
    std::set<uint32_t> written_;

    llvm::BasicBlock* block(const char* name) { return llvm::BasicBlock::Create(cx_, name, fn_); }
    llvm::Value* field_address(llvm::Value* record, size_t offset, llvm::Type* type) {
        return B.CreateBitCast(B.CreateConstInBoundsGEP1_64(i8, record, offset), llvm::PointerType::getUnqual(type));
    }
    llvm::Value* field(llvm::Value* record, size_t offset, llvm::Type* type) {
        return B.CreateLoad(type, field_address(record, offset, type));
    }
    llvm::Value* invariant(llvm::Value* load) {
        llvm::cast<llvm::LoadInst>(load)->setMetadata(llvm::LLVMContext::MD_invariant_load, llvm::MDNode::get(cx_, {}));
        return load;
    }
    void describe(llvm::Value* at, llvm::Value* row, llvm::Value* number, llvm::Value* left) {
        B.CreateStore(at, field_address(loop_, offsetof(NativeStates, state), i8p));
        B.CreateStore(row, field_address(loop_, offsetof(NativeStates, row), i8p));
        B.CreateStore(number, field_address(loop_, offsetof(NativeStates, number), dbl));
        B.CreateStore(left, field_address(loop_, offsetof(NativeStates, count), i32));
    }
    // [a, b) and [c, d) do not overlap.
    llvm::Value* apart(llvm::Value* a, llvm::Value* b, llvm::Value* c, llvm::Value* d) {
        return B.CreateOr(B.CreateICmpULE(b, c), B.CreateICmpULE(d, a));
    }

    llvm::Value* splat(llvm::Value* v) { return B.CreateVectorSplat(L, v); }
    llvm::Value* splat(double d) { return splat(llvm::ConstantFP::get(dbl, d)); }
    llvm::Value* every_lane() { return llvm::ConstantVector::getSplat(llvm::ElementCount::getFixed(L), B.getTrue()); }
    llvm::Value* no_lane() { return llvm::ConstantVector::getSplat(llvm::ElementCount::getFixed(L), B.getFalse()); }
    llvm::Value* frame_slot(uint32_t s) { return B.CreateConstInBoundsGEP1_64(dbl, R_, s); }
    bool is_temp(uint32_t s) const { return s - C.temp_base < C.temp_count; }

    // The base in pointer slot p, read once in the entry, which checks that it holds an address.
    llvm::Value* base(uint32_t p) {
        if (auto it = base_of_.find(p); it != base_of_.end()) return it->second;
        llvm::IRBuilder<>::InsertPointGuard keep(B);
        B.SetInsertPoint(entry_);
        llvm::Value* b = B.CreateLoad(i8p, B.CreateConstInBoundsGEP1_64(i8p, bases_, p));
        ok_ = B.CreateAnd(ok_, B.CreateICmpNE(b, llvm::ConstantPointerNull::get(llvm::cast<llvm::PointerType>(i8p))));
        if (stored_slots_.count(p)) ok_ = B.CreateAnd(ok_, B.CreateICmpEQ(b, values_));
        base_of_[p] = b;
        return b;
    }

    // The unusual, in the lanes of `where` where `fine` does not hold.
    void unusual_unless(const Mask& where, llvm::Value* fine) {
        bad_ = B.CreateOr(bad_, B.CreateAnd(where.lanes, B.CreateNot(fine)));
    }
    llvm::Value* finite(llvm::Value* v) {
        llvm::Value* d = B.CreateFSub(v, v);
        return B.CreateFCmpORD(d, d);
    }
    // A step's result, which must be a finite number in each lane at work.
    llvm::Value* checked(const Mask& where, llvm::Value* v) {
        llvm::Value* fine = finite(v);
        unusual_unless(where, fine);
        if (auto* step = llvm::dyn_cast<llvm::Instruction>(v))
            if (auto* test = llvm::dyn_cast<llvm::Instruction>(fine)) checks_.push_back({step, test, where.lanes});
        return v;
    }
    // A sum, difference or product is not a finite number when one of its operands is not (an
    // infinity times 0 or less an infinity is NaN), and neither is a quotient whose dividend is
    // not. A step whose result goes, through such steps after it in its block, into a step that
    // is itself checked for the same lanes or for every lane needs no test of its own: that
    // step's test finds the lane. The tests so found are taken out once the code is made, the
    // latest first, so that a test that finds a lane is kept or is found by a later one in turn.
    void drop_covered_checks() {
        std::map<llvm::Value*, const Check*> check_of;
        for (const Check& c : checks_) check_of[c.step] = &c;
        // whether a lane of `from` that is not a finite number makes a checked step's lane one
        auto found_later = [&](auto& self, llvm::Instruction* from, llvm::Value* lanes, int depth) -> bool {
            if (depth > 4) return false;
            for (llvm::User* user : from->users()) {
                auto* next = llvm::dyn_cast<llvm::Instruction>(user);
                if (next == nullptr || next->getParent() != from->getParent()) continue;
                const unsigned op = next->getOpcode();
                const bool carries = op == llvm::Instruction::FAdd || op == llvm::Instruction::FSub ||
                                     op == llvm::Instruction::FMul || op == llvm::Instruction::FNeg ||
                                     (op == llvm::Instruction::FDiv && next->getOperand(0) == from);
                if (!carries) continue;
                if (auto it = check_of.find(next); it != check_of.end()) {
                    auto* every = llvm::dyn_cast<llvm::Constant>(it->second->lanes);
                    if (it->second->lanes == lanes || (every && every->isAllOnesValue())) return true;
                } else if (self(self, next, lanes, depth + 1)) {
                    return true;
                }
            }
            return false;
        };
        for (auto c = checks_.rbegin(); c != checks_.rend(); ++c) {
            if (!found_later(found_later, c->step, c->lanes, 0)) continue;
            c->test->replaceAllUsesWith(every_lane());
            c->test->eraseFromParent();
        }
        checks_.clear();
    }

    // Frame slots.
    Lanes& lanes_of(uint32_t s) {
        auto [it, fresh] = frame_.try_emplace(s);
        if (fresh) {
            llvm::IRBuilder<>::InsertPointGuard keep(B);
            B.SetInsertPoint(prologue_->getTerminator());
            llvm::Value* v = B.CreateLoad(dbl, frame_slot(s));
            it->second.at_start = v;
            it->second.value = splat(v);
            it->second.written = no_lane();
        }
        return it->second;
    }
    llvm::Value* num(const Mask& where, uint32_t s) {
        if (s - C.const_base < C.const_count && std::isfinite(C.num_init[s])) return splat(C.num_init[s]);
        Lanes& v = lanes_of(s);
        if (!paths_.within(where.paths, v.written_on)) exposed_.insert(s);
        return v.value;
    }
    void set_num(const Mask& where, uint32_t s, llvm::Value* x) {
        if (s - C.const_base < C.const_count) throw NoLanes{"it writes a constant"};
        Lanes& v = lanes_of(s);
        // every lane at work: the value itself, so that a loop counter stays a constant
        v.value = where.every() ? x : B.CreateSelect(where.lanes, x, v.value);
        v.written = B.CreateOr(v.written, where.lanes);
        v.written_on = paths_.unite(v.written_on, where.paths);
        written_.insert(s);
    }

    // Members: of the state (each lane its own), of the values (each lane its own, cleared or
    // taken from its row at the start of each run), of any other record (the same in every lane).
    llvm::Value* member(const Mask& where, uint32_t p, uint32_t offset) {
        (void)where;
        if (p == slot_) {
            auto key = std::make_pair(p, offset);
            if (auto it = gathered_.find(key); it != gathered_.end()) return it->second;
            llvm::IRBuilder<>::InsertPointGuard keep(B);
            B.SetInsertPoint(prologue_->getTerminator());
            llvm::Value* v = llvm::UndefValue::get(vdbl);
            for (unsigned k = 0; k < L; ++k) {
                llvm::Value* at = B.CreateBitCast(B.CreateConstInBoundsGEP1_64(i8, lane_state_[k], offset), dblp);
                v = B.CreateInsertElement(v, B.CreateLoad(dbl, at), k);
            }
            return gathered_[key] = v;
        }
        if (stored_slots_.count(p)) {
            base(p);
            return word_of(value_word(offset));
        }
        auto key = std::make_pair(p, offset);
        if (auto it = shared_.find(key); it != shared_.end()) return splat(it->second);
        llvm::Value* address;
        {
            llvm::IRBuilder<>::InsertPointGuard keep(B);
            B.SetInsertPoint(entry_);
            address = B.CreateConstInBoundsGEP1_64(i8, base(p), offset);
            shared_reads_.push_back(address);
        }
        // read in the group, after the entry's checks have found the record apart from the values
        llvm::IRBuilder<>::InsertPointGuard keep(B);
        B.SetInsertPoint(prologue_->getTerminator());
        llvm::Value* v = B.CreateLoad(dbl, B.CreateBitCast(address, dblp));
        shared_[key] = v;
        return splat(v);
    }
    // The number a pointer cell (at `offset` in the record of slot p) points at, in each lane:
    // read from the lane's state when the cell follows the state, else from where it points.
    // The cell's own record is read once in the entry, like any record the lanes share.
    llvm::Value* through_pointer(uint32_t p, uint32_t offset) {
        if (stored_slots_.count(p)) throw NoLanes{"it reads a pointer from its values"};
        auto key = std::make_pair(p, offset);
        if (auto it = pointed_at_.find(key); it != pointed_at_.end()) return pointed_[it->second].lanes;
        Pointed cell{};
        {
            llvm::IRBuilder<>::InsertPointGuard keep(B);
            B.SetInsertPoint(entry_);
            llvm::Value* at = B.CreateConstInBoundsGEP1_64(i8, base(p), offset);
            shared_reads_.push_back(at);
            // the cell's place among the cells that follow the state, if it is one of them
            llvm::Value* distance = B.CreateSub(B.CreatePtrToInt(at, i64), B.CreatePtrToInt(follow_cells_, i64));
            llvm::Value* among = B.CreateAnd(
                B.CreateICmpULT(distance, B.CreateMul(follow_count_, B.getInt64(8))),
                B.CreateICmpEQ(B.CreateAnd(distance, B.getInt64(7)), B.getInt64(0)));
            llvm::Value* index = B.CreateSelect(among, B.CreateLShr(distance, B.getInt64(3)), B.getInt64(0));
            llvm::Value* offset_at =
                B.CreateSelect(among, B.CreateInBoundsGEP(i32, follow_offsets_, index), no_offset_);
            cell.offset = B.CreateSExt(B.CreateLoad(i32, offset_at), i64);
            cell.follows = B.CreateICmpSGE(cell.offset, B.getInt64(0));
            cell.fixed = B.CreateLoad(i8p, B.CreateBitCast(at, llvm::PointerType::getUnqual(i8p)));
        }
        llvm::IRBuilder<>::InsertPointGuard keep(B);
        B.SetInsertPoint(prologue_->getTerminator());
        llvm::Value* v = llvm::UndefValue::get(vdbl);
        for (unsigned k = 0; k < L; ++k) {
            llvm::Value* in_state = B.CreateInBoundsGEP(i8, lane_state_[k], cell.offset);
            llvm::Value* from = B.CreateSelect(cell.follows, in_state, cell.fixed);
            v = B.CreateInsertElement(v, B.CreateLoad(dbl, B.CreateBitCast(from, dblp)), k);
        }
        cell.lanes = v;
        pointed_at_[key] = pointed_.size();
        pointed_.push_back(cell);
        return v;
    }

    void set_member(const Mask& where, uint32_t p, uint32_t offset, llvm::Value* x) {
        base(p);   // checked to be the values
        int64_t w = value_word(offset);
        words_written_[w] = where.every() ? x : B.CreateSelect(where.lanes, x, word_of(w));
    }
    int64_t value_word(uint32_t offset) {
        if (offset % 8 != 0 || static_cast<int64_t>(offset / 8) >= words_)
            throw NoLanes{"it writes outside its values"};
        return static_cast<int64_t>(offset / 8);
    }
    llvm::Value* word_of(int64_t w) {
        if (auto it = words_written_.find(w); it != words_written_.end()) return it->second;
        return initial_words_[static_cast<size_t>(w)];
    }
    void store_word(llvm::Value* record, int64_t w, llvm::Value* lanes, unsigned k) {
        llvm::Value* at = B.CreateBitCast(B.CreateConstInBoundsGEP1_64(i8, record, static_cast<uint64_t>(w) * 8), dblp);
        B.CreateStore(B.CreateExtractElement(lanes, k), at);
    }

    // The routine at `address` as the module declares it: under the name the one-state loop's
    // code calls it by, or a new qor_callee_<n> (n by first use, so fixed by the program), which
    // the JIT defines as the address when it links the module. The code thus holds no address of
    // this process, and one program's loop has one cache key in every process.
    llvm::Value* routine(uint64_t address, llvm::FunctionType* ft) {
        llvm::Function* declared = nullptr;
        for (const auto& [name, at] : callees_)
            if (at == address && (declared = m_.getFunction(name)) != nullptr) break;
        if (declared == nullptr) {
            const std::string name = callee_name(callees_.size());
            callees_.emplace_back(name, address);
            declared = llvm::Function::Create(ft, llvm::Function::ExternalLinkage, name, m_);
        }
        return B.CreateBitCast(declared, llvm::PointerType::getUnqual(ft));
    }

    // A routine of the deterministic library in its lane form, by address.
    llvm::Value* lane_call(uint64_t address, std::vector<llvm::Value*> args) {
        std::vector<llvm::Type*> params(args.size() + 1, dblp);
        llvm::FunctionType* ft = llvm::FunctionType::get(B.getVoidTy(), params, false);
        std::vector<llvm::Value*> pointers;
        for (size_t k = 0; k < args.size(); ++k) {
            B.CreateStore(args[k], lane_buffers_[k]);
            pointers.push_back(B.CreateBitCast(lane_buffers_[k], dblp));
        }
        pointers.push_back(B.CreateBitCast(lane_buffers_[0], dblp));   // out may be the first input
        llvm::Value* callee = routine(address, ft);
        llvm::CallInst* c = B.CreateCall(ft, callee, pointers);
        c->addFnAttr(llvm::Attribute::ArgMemOnly);
        c->addFnAttr(llvm::Attribute::NoUnwind);
        c->addFnAttr(llvm::Attribute::WillReturn);
        return B.CreateLoad(vdbl, lane_buffers_[0]);
    }
    // A pure built-in without lane forms: called once per lane at work (a lane not at work
    // gives it 0), each lane's argument a finite number.
    llvm::Value* per_lane(const Mask& where, uint64_t address, std::vector<llvm::Value*> args) {
        std::vector<llvm::Type*> params(args.size(), dbl);
        llvm::FunctionType* ft = llvm::FunctionType::get(dbl, params, false);
        llvm::Value* callee = routine(address, ft);
        for (llvm::Value*& a : args) {
            unusual_unless(where, finite(a));
            a = B.CreateSelect(B.CreateAnd(where.lanes, finite(a)), a, splat(0.0));
        }
        llvm::Value* out = llvm::UndefValue::get(vdbl);
        for (unsigned k = 0; k < L; ++k) {
            std::vector<llvm::Value*> one;
            for (llvm::Value* a : args) one.push_back(B.CreateExtractElement(a, k));
            llvm::CallInst* c = B.CreateCall(ft, callee, one);
            c->addFnAttr(llvm::Attribute::ReadNone);
            c->addFnAttr(llvm::Attribute::NoUnwind);
            c->addFnAttr(llvm::Attribute::WillReturn);
            out = B.CreateInsertElement(out, c, k);
        }
        return out;
    }
    uint64_t lane_form(const LaneForms& f) const {
        return reinterpret_cast<uint64_t>(L == 8 ? f.eight : f.four);
    }

    llvm::Value* one_argument(const Mask& where, double (*f)(double), llvm::Value* x) {
        static const std::pair<const char*, llvm::Intrinsic::ID> exact[] = {
            {"SQRT", llvm::Intrinsic::sqrt}, {"ABS", llvm::Intrinsic::fabs}, {"INT", llvm::Intrinsic::trunc},
            {"FLOOR", llvm::Intrinsic::floor}, {"CEIL", llvm::Intrinsic::ceil}};
        for (const auto& [name, id] : exact)
            if (const BuiltinFunction* b = find_builtin(name, nullptr); b && b->num1 == f)
                return B.CreateUnaryIntrinsic(id, x);
        if (library_routine(f) == &qmexp)
            if (llvm::Value* e = lane_exp(B, x)) return e;
        LaneForms forms = lane_forms_of(f);
        if (forms.four == nullptr) forms = lane_forms_of(library_routine(f));
        if (forms.four == nullptr && positive_routine(f) != nullptr) forms = lane_forms_of(positive_routine(f));
        if (forms.four != nullptr) return lane_call(lane_form(forms), {x});
        return per_lane(where, reinterpret_cast<uint64_t>(library_routine(f)), {x});
    }

    llvm::Value* truth(llvm::Value* v) { return B.CreateFCmpONE(v, splat(0.0)); }
    llvm::Value* as_number(llvm::Value* flag) { return B.CreateSelect(flag, splat(1.0), splat(0.0)); }
    llvm::Value* ordered(const Mask& where, llvm::Value* x, llvm::Value* y, unsigned kind) {
        static const llvm::CmpInst::Predicate fp[] = {llvm::CmpInst::FCMP_OEQ, llvm::CmpInst::FCMP_UNE,
                                                      llvm::CmpInst::FCMP_OLT, llvm::CmpInst::FCMP_OLE,
                                                      llvm::CmpInst::FCMP_OGT, llvm::CmpInst::FCMP_OGE};
        unusual_unless(where, B.CreateFCmpORD(x, y));
        return B.CreateFCmp(fp[kind], x, y);
    }
    llvm::Value* within_bound(llvm::Value* v, llvm::Value* end, llvm::Value* step) {
        return B.CreateSelect(B.CreateFCmpOGT(step, splat(0.0)), B.CreateFCmpOLE(v, end), B.CreateFCmpOGE(v, end));
    }
    llvm::Value* arith(uint16_t op, llvm::Value* x, llvm::Value* y) {
        switch (op) {
            case OP_ADD: case OP_ADDM: return B.CreateFAdd(x, y);
            case OP_SUB: case OP_SUBM: case OP_RSUBM: return B.CreateFSub(x, y);
            case OP_MUL: case OP_MULM: return B.CreateFMul(x, y);
            default: return B.CreateFDiv(x, y);
        }
    }

    Mask unite(const Mask& a, const Mask& b) {
        if (a.none()) return b;
        if (b.none()) return a;
        Mask m{paths_.unite(a.paths, b.paths), nullptr};
        m.lanes = m.every() ? every_lane() : B.CreateOr(a.lanes, b.lanes);
        return m;
    }
    // The lanes of `where` split by `taken` (a condition on each lane): those that take the
    // branch and those that do not. A condition the same in every lane as the code is made
    // sends them all one way.
    std::pair<Mask, Mask> split(const Mask& where, llvm::Value* taken) {
        if (auto* c = llvm::dyn_cast<llvm::Constant>(taken)) {
            if (c->isAllOnesValue()) return {where, Mask{}};
            if (c->isNullValue()) return {Mask{}, where};
        }
        auto [yes, no] = paths_.split(where.paths, ++branches_);
        return {Mask{yes, B.CreateAnd(where.lanes, taken)}, Mask{no, B.CreateAnd(where.lanes, B.CreateNot(taken))}};
    }

    [[noreturn]] void refuse(uint32_t i, const char* what) {
        throw NoLanes{std::string(what) + " (at instruction " + std::to_string(i) + ")"};
    }

    // Plain loops. Every number a loop may change is made a frame slot's or a value word's lanes
    // before the loop, so that the numbers it carries round are known at its head.
    void touch(uint32_t from, uint32_t to, std::set<uint32_t>& methods) {
        for (uint32_t k = from; k < to; k += static_cast<uint32_t>(instruction_words(C.code[k].op))) {
            const InstrOperands o = operands_of(C, k);
            auto frame = [&](uint32_t s) {   // a constant that is a number is no slot's lanes
                if (s - C.const_base >= C.const_count || !std::isfinite(C.num_init[s])) lanes_of(s);
            };
            for (uint32_t r : o.reads) frame(r);
            if (o.write >= 0) frame(static_cast<uint32_t>(o.write));
            if (o.stored >= 0 && stored_slots_.count(static_cast<uint32_t>(o.stored))) {
                base(static_cast<uint32_t>(o.stored));
                const int64_t w = value_word(o.offset);
                llvm::Value* now = word_of(w);
                words_written_.try_emplace(w, now);
            }
            if (o.call >= 0)
                for (const MethodRange& m : C.methods)
                    if (m.start <= o.call && o.call < m.end && methods.insert(m.start).second) touch(m.start, m.end, methods);
        }
    }
    std::vector<llvm::Value**> carried_values() {
        std::vector<llvm::Value**> c{&bad_, &budget_};
        for (auto& [s, v] : frame_) {
            c.push_back(&v.value);
            c.push_back(&v.written);
        }
        for (auto& [w, v] : words_written_) c.push_back(&v);
        return c;
    }
    std::vector<llvm::Value*> numbers_now(const PlainLoop& loop) {
        if (carried_values().size() != loop.carried.size()) throw NoLanes{"a loop's numbers could not be followed"};
        std::vector<llvm::Value*> now;
        for (llvm::Value** v : loop.carried) now.push_back(*v);
        return now;
    }
    void open_loop(const UniformLoop& at) {
        std::set<uint32_t> methods;
        touch(at.start, at.exit, methods);
        PlainLoop loop;
        loop.at = at;
        loop.after = block("after_loop");
        loop.carried = carried_values();
        for (auto& [s, v] : frame_) loop.written_on[s] = v.written_on;
        budget_unbounded_ = true;
        open_loops_.push_back(std::move(loop));
    }
    void enter_head(PlainLoop& loop) {
        llvm::BasicBlock* before = B.GetInsertBlock();
        loop.head = block("loop");
        B.CreateBr(loop.head);
        B.SetInsertPoint(loop.head);
        for (llvm::Value** v : loop.carried) {
            llvm::PHINode* phi = B.CreatePHI((*v)->getType(), 2);
            phi->addIncoming(*v, before);
            loop.phis.push_back(phi);
            *v = phi;
        }
    }
    // A test of the loop that every lane takes alike: when `taken` holds (null: always) in every
    // lane, they all go to `t`, the loop's head or its exit; else they all go on, and the lanes
    // that would have gone are unusual, since the others did not (the group then runs one state
    // at a time). A turn that finds a lane unusual leaves the loop.
    void turn(PlainLoop& loop, const Mask& here, llvm::Value* taken, uint32_t t, uint32_t i) {
        if (!here.every()) refuse(i, "its lanes loop apart");
        llvm::Value* go = taken != nullptr ? static_cast<llvm::Value*>(B.CreateAndReduce(taken)) : B.getTrue();
        llvm::BasicBlock* on = block("on");
        if (t == loop.at.head) {
            if (loop.head == nullptr) refuse(i, "its loop goes back before it starts");
            llvm::BasicBlock* again = block("again");
            B.CreateCondBr(go, again, on);
            B.SetInsertPoint(again);
            std::vector<llvm::Value*> now = numbers_now(loop);
            for (size_t k = 0; k < now.size(); ++k) loop.phis[k]->addIncoming(now[k], again);
            B.CreateCondBr(B.CreateOrReduce(bad_), unusual_, loop.head);
        } else {
            loop.exits.emplace_back(B.GetInsertBlock(), numbers_now(loop));
            B.CreateCondBr(go, loop.after, on);
        }
        B.SetInsertPoint(on);
        if (taken != nullptr) bad_ = B.CreateOr(bad_, taken);
    }
    // The loop's exit: every way out merged; the variables it wrote count as written only where
    // they were before it (it may turn no time).
    Mask close_loop(const Mask& here, uint32_t i) {
        PlainLoop loop = std::move(open_loops_.back());
        open_loops_.pop_back();
        if (!here.none()) {
            if (!here.every()) refuse(i, "its lanes leave a loop apart");
            loop.exits.emplace_back(B.GetInsertBlock(), numbers_now(loop));
            B.CreateBr(loop.after);
        } else {
            B.CreateUnreachable();   // after the jump back: no lane is here
        }
        if (loop.exits.empty()) refuse(i, "it has a loop without an exit");
        B.SetInsertPoint(loop.after);
        for (size_t k = 0; k < loop.carried.size(); ++k) {
            llvm::PHINode* phi = B.CreatePHI((*loop.carried[k])->getType(), static_cast<unsigned>(loop.exits.size()));
            for (auto& [from, numbers] : loop.exits) phi->addIncoming(numbers[k], from);
            *loop.carried[k] = phi;
        }
        for (auto& [s, v] : frame_) v.written_on = loop.written_on[s];
        return Mask{Paths::every(), every_lane()};
    }

    // Lowers the code from `start` for the lanes of `entering`, up to `end` (a method's end, or
    // the code's): the lanes that return (MRET inside a call) are added to `returned`.
    void walk(uint32_t start, uint32_t end, Mask entering, int depth, Mask& returned) {
        std::map<uint32_t, Mask> waiting;   // lanes that jumped ahead, by where they land
        Mask here = entering;
        uint32_t i = start;
        const size_t loops_below = open_loops_.size();   // plain loops of callers
        auto in_loop = [&] { return open_loops_.size() > loops_below; };
        // whether a jump at i to t is a turn of the innermost plain loop
        auto turns = [&](uint32_t t) {
            return in_loop() && (t == open_loops_.back().at.head || t == open_loops_.back().at.exit);
        };
        for (;;) {
            if (in_loop() && i == open_loops_.back().at.exit) here = close_loop(here, i);
            if (auto it = waiting.find(i); it != waiting.end()) {
                here = unite(here, it->second);
                waiting.erase(it);
            }
            if (here.none()) {
                uint32_t to = waiting.empty() ? UINT32_MAX : waiting.begin()->first;
                if (in_loop()) to = std::min(to, open_loops_.back().at.exit);
                if (to == UINT32_MAX) return;
                i = to;
                continue;
            }
            if (auto it = loops_at_.find(i); it != loops_at_.end() && here.every() && waiting.empty() &&
                                             !(in_loop() && open_loops_.back().at.start == i))
                open_loop(it->second);
            if (in_loop() && i == open_loops_.back().at.head && open_loops_.back().head == nullptr)
                enter_head(open_loops_.back());
            if (i >= end) refuse(i, "its code runs past the end of a method");
            if (++steps_ > kMaxSteps) refuse(i, "it is too long once its loops are unrolled");
            const Instr& in = C.code[i];
            const uint32_t w = static_cast<uint32_t>(instruction_words(in.op));
            const Instr& ext = C.code[i + w - 1];
            uint32_t next = i + w;
            bool back = false;
            // lanes that go to `t`, ahead, or back when every lane goes (a loop with constant bounds)
            auto go = [&](const Mask& lanes, uint32_t t) {
                if (lanes.none()) return;
                if (turns(t)) {
                    turn(open_loops_.back(), lanes, nullptr, t, i);
                    return;
                }
                if (t > i) {
                    auto [it, fresh] = waiting.try_emplace(t, lanes);
                    if (!fresh) it->second = unite(it->second, lanes);
                    return;
                }
                if (!lanes.every() || !waiting.empty()) refuse(i, "its lanes loop apart");
                next = t;
                back = true;
            };
            switch (in.op) {
                case OP_HALT: case OP_ERET: here = Mask{}; break;
                case OP_MRET:
                    if (depth > 0) returned = unite(returned, here);
                    here = Mask{};
                    break;
                case OP_MOV: set_num(here, in.a, num(here, in.b)); break;
                case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV:
                    set_num(here, in.a, checked(here, arith(in.op, num(here, in.b), num(here, in.c))));
                    break;
                case OP_POW: {
                    uint64_t f = L == 8 ? reinterpret_cast<uint64_t>(&qmpow8) : reinterpret_cast<uint64_t>(&qmpow4);
                    set_num(here, in.a, checked(here, lane_call(f, {num(here, in.b), num(here, in.c)})));
                    break;
                }
                case OP_NEG: set_num(here, in.a, checked(here, B.CreateFNeg(num(here, in.b)))); break;
                case OP_NOT: set_num(here, in.a, as_number(B.CreateNot(truth(num(here, in.b))))); break;
                case OP_AND:
                    set_num(here, in.a, as_number(B.CreateAnd(truth(num(here, in.b)), truth(num(here, in.c)))));
                    break;
                case OP_OR:
                    set_num(here, in.a, as_number(B.CreateOr(truth(num(here, in.b)), truth(num(here, in.c)))));
                    break;
                case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
                    set_num(here, in.a,
                            as_number(ordered(here, num(here, in.b), num(here, in.c), static_cast<unsigned>(in.op - OP_EQ))));
                    break;
                case OP_JMP: go(here, in.b); here = Mask{}; break;
                case OP_JF: case OP_JT: {
                    llvm::Value* t = truth(num(here, in.a));
                    if (turns(in.b)) {
                        turn(open_loops_.back(), here, in.op == OP_JT ? t : B.CreateNot(t), in.b, i);
                        break;
                    }
                    auto [yes, no] = split(here, in.op == OP_JT ? t : B.CreateNot(t));
                    go(yes, in.b);
                    here = no;
                    break;
                }
                case OP_JFEQ: case OP_JFNE: case OP_JFLT: case OP_JFLE: case OP_JFGT: case OP_JFGE: {
                    llvm::Value* holds =
                        ordered(here, num(here, in.a), num(here, in.b), static_cast<unsigned>(in.op - OP_JFEQ));
                    if (turns(ext.b)) {
                        turn(open_loops_.back(), here, B.CreateNot(holds), ext.b, i);
                        break;
                    }
                    auto [yes, no] = split(here, B.CreateNot(holds));
                    go(yes, ext.b);
                    here = no;
                    break;
                }
                case OP_LDM: set_num(here, in.a, member(here, in.b, in.c)); break;
                case OP_STM: set_member(here, in.b, in.c, num(here, in.a)); break;
                case OP_LDB: set_num(here, in.a, member(here, in.b, 0)); break;
                case OP_STB: set_member(here, in.b, 0, num(here, in.a)); break;
                case OP_CALL1: {
                    // the deterministic library's routines keep no state, whoever installed them
                    double (*f)(double) = C.fn1[in.c];
                    if (!is_builtin_numeric(reinterpret_cast<const void*>(f)) && lane_forms_of(f).four == nullptr)
                        refuse(i, "it calls a function that may keep state");
                    set_num(here, in.a, checked(here, one_argument(here, f, num(here, in.b))));
                    break;
                }
                case OP_CALL2: {
                    double (*f)(double, double) = C.fn2[in.c];
                    if (!is_builtin_numeric(reinterpret_cast<const void*>(f)))
                        refuse(i, "it calls a function that may keep state");
                    llvm::Value* v =
                        per_lane(here, reinterpret_cast<uint64_t>(f), {num(here, in.b), num(here, ext.a)});
                    set_num(here, in.a, checked(here, v));
                    break;
                }
                case OP_MADD: case OP_MSUB: case OP_MMUL: {
                    llvm::Value *b = num(here, in.b), *c = num(here, in.c), *d = num(here, ext.a);
                    llvm::Value* v;
                    if (in.op == OP_MMUL) v = B.CreateFMul(B.CreateFMul(b, c), d);
                    else if (in.op == OP_MADD) v = B.CreateFAdd(b, B.CreateFMul(c, d));
                    else v = B.CreateFSub(b, B.CreateFMul(c, d));
                    set_num(here, in.a, checked(here, v));
                    break;
                }
                case OP_ADDM: case OP_SUBM: case OP_MULM: case OP_DIVM:
                    set_num(here, in.a, checked(here, arith(in.op, num(here, in.b), member(here, in.c, ext.a))));
                    break;
                case OP_RSUBM: case OP_RDIVM:
                    set_num(here, in.a, checked(here, arith(in.op, member(here, in.c, ext.a), num(here, in.b))));
                    break;
                case OP_NEGM: set_num(here, in.a, checked(here, B.CreateFNeg(member(here, in.b, in.c)))); break;
                case OP_TICK:
                    budget_bound_ += in.a;
                    if (C.budget > 0 && !budget_unbounded_ && budget_bound_ > C.budget)
                        refuse(i, "it may spend its run's budget");
                    budget_ = B.CreateAdd(budget_, B.CreateSelect(here.lanes, B.CreateVectorSplat(L, B.getInt64(in.a)),
                                                                  B.CreateVectorSplat(L, B.getInt64(0))));
                    // after a plain loop no bound is known: a lane that spends the budget is unusual
                    if (C.budget > 0 && budget_unbounded_)
                        unusual_unless(here, B.CreateICmpSLE(budget_, B.CreateVectorSplat(L, B.getInt64(C.budget))));
                    break;
                case OP_LOOPCHK: {
                    llvm::Value *a = num(here, in.a), *b = num(here, in.b), *c = num(here, in.c);
                    unusual_unless(here, B.CreateAnd(B.CreateAnd(B.CreateFCmpORD(a, b), B.CreateFCmpORD(c, c)),
                                                     B.CreateFCmpONE(c, splat(0.0))));
                    break;
                }
                case OP_FORTEST: {
                    llvm::Value* outside = B.CreateNot(within_bound(num(here, in.a), num(here, in.b), num(here, in.c)));
                    if (turns(ext.b)) {
                        turn(open_loops_.back(), here, outside, ext.b, i);
                        break;
                    }
                    auto [yes, no] = split(here, outside);
                    go(yes, ext.b);
                    here = no;
                    break;
                }
                case OP_FORNEXT: case OP_FORNEXTP: {
                    llvm::Value* v = B.CreateFAdd(num(here, in.a), num(here, in.c));
                    set_num(here, in.a, v);
                    llvm::Value* inside = in.op == OP_FORNEXTP ? B.CreateFCmpOLE(v, num(here, in.b))
                                                               : within_bound(v, num(here, in.b), num(here, in.c));
                    if (turns(ext.b)) {
                        turn(open_loops_.back(), here, inside, ext.b, i);
                        break;
                    }
                    auto [yes, no] = split(here, inside);
                    go(yes, ext.b);
                    here = no;
                    break;
                }
                case OP_RUNM: {
                    uint32_t t = in.b;
                    const MethodRange* method = nullptr;
                    for (const MethodRange& m : C.methods)
                        if (m.start <= t && t < m.end) method = &m;
                    if (method == nullptr) refuse(i, "it calls code outside any method");
                    if (depth + 1 >= kMaxCallDepth ||
                        std::find(calls_open_.begin(), calls_open_.end(), t) != calls_open_.end())
                        refuse(i, "its methods call themselves");
                    calls_open_.push_back(t);
                    Mask back;
                    walk(t, method->end, here, depth + 1, back);
                    calls_open_.pop_back();
                    here = back;
                    break;
                }
                case OP_AGG: refuse(i, "it aggregates a list of values");
                case OP_LDP: set_num(here, in.a, through_pointer(in.b, in.c)); break;
                case OP_STP: refuse(i, "it writes through a pointer member");
                case OP_XIDX: case OP_MIDX: case OP_MDIM: case OP_LDX: case OP_STX:
                    refuse(i, "it indexes an array");
                case OP_SLDX: case OP_SSTX: case OP_SMOV: case OP_SCAT: case OP_SCMP: case OP_N2S: case OP_S2N:
                case OP_SLDM: case OP_SSTM:
                    refuse(i, "it handles character values");
                case OP_GCALL: refuse(i, "it calls a built-in function of several arguments or of characters");
                case OP_XCALL: refuse(i, "it calls a special function");
                case OP_NOTE: refuse(i, "it calls a user's C function");
                case OP_PUT: refuse(i, "it writes with PUT");
                default: refuse(i, "it holds an instruction that cannot run in lanes");
            }
            if (back) here = Mask{Paths::every(), every_lane()};   // every lane went back
            i = next;
        }
    }
};

}  // namespace

bool add_state_lanes(llvm::Module& module, const Code& code, const std::string& name, int slot, int64_t words,
                     int lanes, CalleeAddresses& callees, std::string& why) {
    if (lanes != 4 && lanes != 8) {
        why = "one state at a time was asked for";
        return false;
    }
    // The entries a loop over states may run: the whole program, or one entry of its run list.
    std::set<uint32_t> entries{0};
    for (uint32_t e : code.entries)
        if (e < code.code.size()) entries.insert(e);
    std::vector<std::pair<uint32_t, llvm::Function*>> made;
    for (uint32_t pc : entries) {
        // with plain loops where the lanes turn alike; failing that, as before them
        for (bool plain_loops : {true, false}) {
            LaneLowering lowering(code, module, slot, words, lanes, plain_loops, callees);
            if (plain_loops && !lowering.has_plain_loops()) continue;
            try {
                lowering.lower(name + "_at_" + std::to_string(pc), pc);
                made.emplace_back(pc, module.getFunction(name + "_at_" + std::to_string(pc)));
                break;
            } catch (const NoLanes& no) {
                lowering.discard();
                if (!plain_loops && (why.empty() || pc == 0)) why = no.why;
            }
        }
    }
    if (made.empty()) return false;
    // The loop's entry: the lanes made for the runs' entry, else refused.
    llvm::LLVMContext& cx = module.getContext();
    llvm::IRBuilder<> B(cx);
    llvm::Type* i8p = B.getInt8PtrTy();
    llvm::FunctionType* type = llvm::FunctionType::get(B.getInt32Ty(), {i8p, i8p}, false);
    llvm::Function* fn = llvm::Function::Create(type, llvm::Function::ExternalLinkage, name, module);
    fn->addFnAttr(llvm::Attribute::UWTable);
    llvm::BasicBlock* entry = llvm::BasicBlock::Create(cx, "entry", fn);
    llvm::BasicBlock* refused = llvm::BasicBlock::Create(cx, "refused", fn);
    B.SetInsertPoint(entry);
    llvm::Value* pc_at = B.CreateBitCast(B.CreateConstInBoundsGEP1_64(B.getInt8Ty(), fn->getArg(1), offsetof(NativeStates, pc)),
                                         llvm::PointerType::getUnqual(B.getInt32Ty()));
    llvm::SwitchInst* sw = B.CreateSwitch(B.CreateLoad(B.getInt32Ty(), pc_at), refused, static_cast<unsigned>(made.size()));
    for (auto& [pc, f] : made) {
        llvm::BasicBlock* at = llvm::BasicBlock::Create(cx, "lanes", fn);
        sw->addCase(B.getInt32(pc), at);
        B.SetInsertPoint(at);
        B.CreateRet(B.CreateCall(f, {fn->getArg(0), fn->getArg(1)}));
    }
    B.SetInsertPoint(refused);
    B.CreateRet(B.getInt32(kLanesRefused));
    why.clear();
    return true;
}

}  // namespace qor::cmp

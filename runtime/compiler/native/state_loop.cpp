// The loop over a table of states (NativeStates) as a function of the program's module, with the
// program's code taken into it: a state costs the program's own code and a few stores.
#include <cstddef>

#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include "runtime/compiler/native.h"
#include "runtime/compiler/native/lowering.h"

namespace qor::cmp {

namespace {

struct LoopBuilder {
    llvm::LLVMContext& cx;
    llvm::IRBuilder<> B;
    llvm::Type *i8, *i32, *i64, *dbl, *i8p, *i64p;

    explicit LoopBuilder(llvm::LLVMContext& context)
        : cx(context), B(context), i8(B.getInt8Ty()), i32(B.getInt32Ty()), i64(B.getInt64Ty()),
          dbl(B.getDoubleTy()), i8p(llvm::PointerType::getUnqual(i8)), i64p(llvm::PointerType::getUnqual(i64)) {}

    llvm::Value* address(llvm::Value* record, size_t offset, llvm::Type* type) {
        llvm::Value* at = B.CreateConstInBoundsGEP1_64(i8, record, offset);
        return B.CreateBitCast(at, llvm::PointerType::getUnqual(type));
    }
    llvm::Value* load(llvm::Value* record, size_t offset, llvm::Type* type) {
        return B.CreateLoad(type, address(record, offset, type));
    }

    // words[0 .. count) each cleared (from null) or copied from `from`, one 8-byte word at a
    // time: the program has just stored its values as such words, and a wider load would wait for
    // those stores to finish instead of taking their values. The accesses are volatile so that
    // the optimiser neither merges them into wider ones nor makes a call of them. Rows of up to
    // kStraightWords words, the usual ones, take straight stores; longer ones a loop.
    void words(llvm::Function* fn, llvm::Value* to, llvm::Value* from, int64_t count, const char* what) {
        if (count <= kStraightWords) {
            for (int64_t w = 0; w < count; ++w) move_word(to, from, B.getInt64(static_cast<uint64_t>(w)));
            return;
        }
        llvm::BasicBlock* before = B.GetInsertBlock();
        llvm::BasicBlock* body = llvm::BasicBlock::Create(cx, what, fn);
        llvm::BasicBlock* after = llvm::BasicBlock::Create(cx, std::string(what) + ".done", fn);
        B.CreateBr(body);
        B.SetInsertPoint(body);
        llvm::PHINode* w = B.CreatePHI(i64, 2, "w");
        w->addIncoming(B.getInt64(0), before);
        move_word(to, from, w);
        llvm::Value* next = B.CreateAdd(w, B.getInt64(1));
        w->addIncoming(next, body);
        B.CreateCondBr(B.CreateICmpSLT(next, B.getInt64(static_cast<uint64_t>(count))), body, after);
        B.SetInsertPoint(after);
    }
    void move_word(llvm::Value* to, llvm::Value* from, llvm::Value* w) {
        llvm::Value* value = B.getInt64(0);
        if (from != nullptr) value = B.CreateLoad(i64, B.CreateInBoundsGEP(i64, from, w), true);
        B.CreateStore(value, B.CreateInBoundsGEP(i64, to, w), true);
    }
    static constexpr int64_t kStraightWords = 8;
};

}  // namespace

bool add_state_loop(llvm::Module& module, const std::string& program_name, const std::string& name, int slot_index,
                    int64_t word_count, std::string& why) {
    llvm::Function* program = module.getFunction(program_name);
    if (program == nullptr) {
        why = "the program function is missing";
        return false;
    }
    LoopBuilder L(module.getContext());
    llvm::IRBuilder<>& B = L.B;
    llvm::FunctionType* type = llvm::FunctionType::get(L.i32, {L.i8p, L.i8p}, false);
    llvm::Function* fn = llvm::Function::Create(type, llvm::Function::ExternalLinkage, name, module);
    fn->addFnAttr(llvm::Attribute::UWTable);
    fn->addParamAttr(0, llvm::Attribute::getWithDereferenceableBytes(L.cx, sizeof(NativeRun)));
    fn->addParamAttr(1, llvm::Attribute::getWithDereferenceableBytes(L.cx, sizeof(NativeStates)));
    llvm::Value* run = fn->getArg(0);
    llvm::Value* loop = fn->getArg(1);

    llvm::BasicBlock* entry = llvm::BasicBlock::Create(L.cx, "entry", fn);
    llvm::BasicBlock* state = llvm::BasicBlock::Create(L.cx, "state", fn);
    llvm::BasicBlock* stop = llvm::BasicBlock::Create(L.cx, "stop", fn);
    llvm::BasicBlock* copy = llvm::BasicBlock::Create(L.cx, "copy", fn);
    llvm::BasicBlock* done = llvm::BasicBlock::Create(L.cx, "done", fn);

    B.SetInsertPoint(entry);
    // The slot as the program itself reads the bases: from the run's pointer slots, which do not
    // change while it runs, at a constant index.
    llvm::LoadInst* bases = B.CreateLoad(llvm::PointerType::getUnqual(L.i8p),
                                         L.address(run, offsetof(NativeRun, ptr), llvm::PointerType::getUnqual(L.i8p)));
    bases->setMetadata(llvm::LLVMContext::MD_invariant_load, llvm::MDNode::get(L.cx, {}));
    llvm::Value* slot = B.CreateConstInBoundsGEP1_64(L.i8p, bases, static_cast<uint64_t>(slot_index));
    llvm::Value* first = L.load(loop, offsetof(NativeStates, state), L.i8p);
    llvm::Value* state_bytes = L.load(loop, offsetof(NativeStates, state_bytes), L.i64);
    llvm::Value* values = L.load(loop, offsetof(NativeStates, values), L.i64p);
    llvm::Value* first_row = L.load(loop, offsetof(NativeStates, row), L.i64p);
    llvm::Value* number_at = L.load(loop, offsetof(NativeStates, state_number), llvm::PointerType::getUnqual(L.dbl));
    llvm::Value* first_number = L.load(loop, offsetof(NativeStates, number), L.dbl);
    llvm::Value* count = L.load(loop, offsetof(NativeStates, count), L.i32);
    llvm::Value* pc = L.load(loop, offsetof(NativeStates, pc), L.i32);
    llvm::Value* from_rows = B.CreateICmpNE(L.load(loop, offsetof(NativeStates, from_rows), L.i32), B.getInt32(0));
    llvm::Value* budget = L.load(run, offsetof(NativeRun, budget_used), L.i64p);
    llvm::Value* start_at = L.address(run, offsetof(NativeRun, start), L.i32);
    llvm::Value* depth_at = L.address(run, offsetof(NativeRun, depth), L.i32);
    B.CreateCondBr(B.CreateICmpSGT(count, B.getInt32(0)), state, done);

    // One state: bound, numbered, its values cleared (or taken from its row), the program run.
    B.SetInsertPoint(state);
    llvm::PHINode* k = B.CreatePHI(L.i32, 2, "k");
    llvm::PHINode* at = B.CreatePHI(L.i8p, 2, "at");
    llvm::PHINode* row = B.CreatePHI(L.i64p, 2, "row");
    llvm::PHINode* number = B.CreatePHI(L.dbl, 2, "number");
    k->addIncoming(B.getInt32(0), entry);
    at->addIncoming(first, entry);
    row->addIncoming(first_row, entry);
    number->addIncoming(first_number, entry);
    // A caller whose rows hold what each state's run starts from (the pricing results of a run)
    // has them copied in; the choice is the same for every state of the call.
    llvm::BasicBlock* fill = llvm::BasicBlock::Create(L.cx, "fill", fn);
    llvm::BasicBlock* clear = llvm::BasicBlock::Create(L.cx, "clear", fn);
    llvm::BasicBlock* ready = llvm::BasicBlock::Create(L.cx, "ready", fn);
    B.CreateCondBr(from_rows, fill, clear);
    B.SetInsertPoint(fill);
    L.words(fn, values, row, word_count, "fill.words");
    B.CreateBr(ready);
    B.SetInsertPoint(clear);
    L.words(fn, values, nullptr, word_count, "clear.words");
    B.CreateBr(ready);
    B.SetInsertPoint(ready);
    if (slot_index >= 0) B.CreateStore(at, slot);   // -1: the state is read through follow cells only
    B.CreateStore(number, number_at);
    B.CreateStore(B.getInt64(0), budget);
    // Stored last, just before the program reads them: the optimiser then takes the entry the
    // program starts at from here and drops the program's choice of entry.
    B.CreateStore(pc, start_at);
    B.CreateStore(B.getInt32(0), depth_at);
    llvm::CallInst* rc = B.CreateCall(program, {run});
    // The program's code in the loop, where the optimiser can keep what does not change from one
    // state to the next in registers.
    rc->addFnAttr(llvm::Attribute::AlwaysInline);
    llvm::Value* ok = B.CreateOr(B.CreateICmpEQ(rc, B.getInt32(0)), B.CreateICmpEQ(rc, B.getInt32(4)));
    B.CreateCondBr(ok, copy, stop);

    // The state that stopped the loop, for the caller to finish.
    B.SetInsertPoint(stop);
    B.CreateStore(at, L.address(loop, offsetof(NativeStates, state), L.i8p));
    B.CreateStore(row, L.address(loop, offsetof(NativeStates, row), L.i64p));
    B.CreateStore(number, L.address(loop, offsetof(NativeStates, number), L.dbl));
    B.CreateStore(B.CreateSub(count, k), L.address(loop, offsetof(NativeStates, count), L.i32));
    B.CreateRet(rc);

    // Its values to its row, and on to the next state.
    B.SetInsertPoint(copy);
    L.words(fn, row, values, word_count, "row");
    llvm::Value* next_k = B.CreateAdd(k, B.getInt32(1));
    llvm::BasicBlock* last = B.GetInsertBlock();
    k->addIncoming(next_k, last);
    at->addIncoming(B.CreateInBoundsGEP(L.i8, at, state_bytes), last);
    row->addIncoming(B.CreateInBoundsGEP(L.i64, row, B.getInt64(static_cast<uint64_t>(word_count))), last);
    number->addIncoming(B.CreateFAdd(number, llvm::ConstantFP::get(L.dbl, 1.0)), last);
    B.CreateCondBr(B.CreateICmpSLT(next_k, count), state, done);

    B.SetInsertPoint(done);
    B.CreateRet(B.getInt32(0));

    std::string problems;
    llvm::raw_string_ostream os(problems);
    if (llvm::verifyFunction(*fn, &os)) {
        why = "the loop over states did not verify: " + os.str();
        fn->eraseFromParent();
        return false;
    }
    return true;
}

}  // namespace qor::cmp

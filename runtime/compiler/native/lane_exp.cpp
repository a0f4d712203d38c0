// The deterministic exponential written into a loop in lanes: the steps of the library's lane
// kernel (SLEEF's deterministic exp, which qmexp and its lane forms run), one for one, as vector
// IR. A loop over vectors then keeps its numbers in registers across EXP, where a call would
// have them stored and read back around it; each lane has the bits of qmexp.
#include <bit>
#include <cstdint>

#include <llvm/IR/Constants.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Intrinsics.h>

#include "runtime/compiler/native/lowering.h"

namespace qor::cmp {

namespace {

// The kernel's constants, by their bits: 1 / ln 2; ln 2 in two parts, the first with its low
// bits clear so that q times it is exact; the reduced polynomial's coefficients from the
// highest power (the last three, 1/2, 1 and 1, are the series' own); where the result becomes
// infinite, and below which it is 0.
constexpr uint64_t kOneOverLn2 = 0x3ff71547652b82feULL;
constexpr uint64_t kMinusLn2High = 0xbfe62e42fefa3000ULL;
constexpr uint64_t kMinusLn2Low = 0xbd53de6af278ece6ULL;
constexpr uint64_t kPolynomial[10] = {0x3e21e0c670afff06ULL, 0x3e5af6c36f75740cULL, 0x3e927e5d38a23654ULL,
                                      0x3ec71ddef633fb47ULL, 0x3efa01a0127f883aULL, 0x3f2a01a01b4421fdULL,
                                      0x3f56c16c16c3396bULL, 0x3f8111111110e7a5ULL, 0x3fa55555555554f9ULL,
                                      0x3fc555555555555eULL};
constexpr uint64_t kOverflowAbove = 0x40862e42fe102c83ULL;   // 709.78...
constexpr double kZeroBelow = -1000.0;

// qmexp runs the fused multiply-add kernel only where the processor has the instruction; elsewhere
// its bits are another kernel's, and the loop calls the lane forms as before.
bool processor_fuses() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}

}  // namespace

llvm::Value* lane_exp(llvm::IRBuilder<>& B, llvm::Value* x) {
    static const bool fuses = processor_fuses();
    if (!fuses) return nullptr;
    auto* type = llvm::cast<llvm::FixedVectorType>(x->getType());
    const unsigned lanes = type->getNumElements();
    llvm::Type* dbl = B.getDoubleTy();
    auto number = [&](double d) { return B.CreateVectorSplat(lanes, llvm::ConstantFP::get(dbl, d)); };
    auto bits = [&](uint64_t b) { return number(std::bit_cast<double>(b)); };
    auto fma = [&](llvm::Value* a, llvm::Value* b, llvm::Value* c) {
        return B.CreateIntrinsic(llvm::Intrinsic::fma, {type}, {a, b, c});
    };
    auto poly2 = [&](llvm::Value* s, int high) { return fma(s, bits(kPolynomial[high]), bits(kPolynomial[high + 1])); };

    // q = x / ln 2 rounded to the nearest integer (ties to even), s = x - q ln 2
    llvm::Value* q = B.CreateUnaryIntrinsic(llvm::Intrinsic::roundeven, B.CreateFMul(x, bits(kOneOverLn2)));
    llvm::Value* s = fma(q, bits(kMinusLn2High), x);
    s = fma(q, bits(kMinusLn2Low), s);

    // e^s by the polynomial in the kernel's order (pairs, then by s^2, s^4 and s^8)
    llvm::Value* s2 = B.CreateFMul(s, s);
    llvm::Value* s4 = B.CreateFMul(s2, s2);
    llvm::Value* s8 = B.CreateFMul(s4, s4);
    llvm::Value* top = poly2(s, 0);
    llvm::Value* upper = fma(s2, poly2(s, 2), poly2(s, 4));
    llvm::Value* lower = fma(s2, poly2(s, 6), poly2(s, 8));
    llvm::Value* u = fma(s8, top, fma(s4, upper, lower));
    u = fma(u, s, number(0.5));
    u = fma(u, s, number(1.0));
    u = fma(u, s, number(1.0));

    // times 2^q, as two powers of two (2^(q/2 rounded down), then the rest) so that a result
    // below the normal numbers is rounded once, as the kernel does. q is converted only where it
    // is small: elsewhere the result is replaced below, and a conversion out of range is undefined.
    // (The integers are 32 bits wide, as the kernel's: AVX2 converts and shifts those in lanes.)
    llvm::Value* small = B.CreateFCmpOLE(B.CreateUnaryIntrinsic(llvm::Intrinsic::fabs, q), number(2048.0));
    llvm::Value* whole =
        B.CreateFPToSI(B.CreateSelect(small, q, number(0.0)), llvm::FixedVectorType::get(B.getInt32Ty(), lanes));
    llvm::Value* half = B.CreateAShr(whole, 1);
    auto power_of_two = [&](llvm::Value* e) {
        llvm::Value* biased = B.CreateAdd(e, B.CreateVectorSplat(lanes, B.getInt32(1023)));
        llvm::Value* wide = B.CreateZExt(biased, llvm::FixedVectorType::get(B.getInt64Ty(), lanes));
        return B.CreateBitCast(B.CreateShl(wide, B.CreateVectorSplat(lanes, B.getInt64(52))), type);
    };
    u = B.CreateFMul(u, power_of_two(half));
    u = B.CreateFMul(u, power_of_two(B.CreateSub(whole, half)));

    // the ends: infinity above, 0 below (a NaN stays what the steps made of it)
    u = B.CreateSelect(B.CreateFCmpOGT(x, bits(kOverflowAbove)),
                       number(std::bit_cast<double>(0x7ff0000000000000ULL)), u);
    return B.CreateSelect(B.CreateFCmpOLT(x, number(kZeroBelow)), number(0.0), u);
}

}  // namespace qor::cmp

// Program data vectors: elements added one at a time are read in place from the bound record
// by bare and two-level names; character elements are fields of their declared length; a
// structure member moved onto a vector reads from its base.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "tests/compiler/compiler_fixture.h"

namespace {

struct Market {
    double spot;
    double* shifted;
    double rate;
};

TEST(DataVectors, ElementsReadAndWriteTheBoundRecord) {
    Compiled p;
    int v = cmppdvd(p.session, "rfpdv", -1, sizeof(Market), 3);
    ASSERT_GE(v, 0);
    ASSERT_NE(cmppdve(p.session, v, "spot", -1, CMP_MEMBER_NUMBER, offsetof(Market, spot)), nullptr);
    ASSERT_NE(cmppdve(p.session, v, "shifted", -1, CMP_MEMBER_POINTER, offsetof(Market, shifted)), nullptr);
    ASSERT_NE(cmppdve(p.session, v, "rate", -1, CMP_MEMBER_NUMBER, offsetof(Market, rate)), nullptr);
    EXPECT_EQ(cmppdve(p.session, v, "extra", -1, CMP_MEMBER_NUMBER, 0), nullptr);   // full
    ASSERT_TRUE(p.build({"value = spot * exp(-rfpdv.rate) + shifted;", "rate = rate + 1;"}, 2));
    double shift = 0.5;
    Market a{100, &shift, 0}, b{50, nullptr, 0};
    ASSERT_EQ(cmpbase(p.instance(0), "rfpdv", -1, &a), 0);
    cmpbasev(p.instance(1))[cmpbasei(p.session, "RFPDV", -1)] = &b;
    ASSERT_EQ(p.run(0), 0);
    ASSERT_EQ(p.run(1), 0);
    EXPECT_EQ(*p.num("VALUE", 0), 100.5);
    EXPECT_TRUE(std::isnan(*p.num("VALUE", 1)));     // a null pointer element reads missing
    EXPECT_EQ(a.rate, 1);
    EXPECT_EQ(b.rate, 1);
}

TEST(DataVectors, RefusedDefinitionsAndElements) {
    Compiled p;
    ASSERT_EQ(p.push({"used = 1;"}), 0);
    EXPECT_EQ(cmppdvd(p.session, "used", -1, 16, 1), -2);
    EXPECT_EQ(cmppdvd(p.session, "9bad", -1, 16, 1), -1);
    EXPECT_EQ(cmppdvd(p.session, "neg", -1, -8, 1), -1);
    int v = cmppdvd(p.session, "vec", -1, 16, 4);
    ASSERT_GE(v, 0);
    EXPECT_EQ(cmppdvd(p.session, "VEC", -1, 16, 1), -2);
    struct Case { int vector; const char* name; char kind; int offset; };
    const Case refused[] = {
        {v, "a", CMP_MEMBER_NUMBER, 12},  // not aligned
        {v, "a", CMP_MEMBER_NUMBER, 16},  // beyond the size
        {v, "a", 'x', 0},                 // no such kind
        {v, "used", CMP_MEMBER_NUMBER, 0},
        {v + 1, "a", CMP_MEMBER_NUMBER, 0},
        {-1, "a", CMP_MEMBER_NUMBER, 0},
    };
    for (const Case& c : refused) EXPECT_EQ(cmppdve(p.session, c.vector, c.name, -1, c.kind, c.offset), nullptr) << c.name;
    ASSERT_NE(cmppdve(p.session, v, "a", -1, CMP_MEMBER_NUMBER, 8), nullptr);
    EXPECT_EQ(cmppdve(p.session, v, "a", -1, CMP_MEMBER_NUMBER, 0), nullptr);   // twice
    ASSERT_EQ(cmpprss(p.session, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0), CMP_COMPLETE);
    ASSERT_EQ(cmppdv(p.session), 0);
    EXPECT_EQ(cmppdvd(p.session, "late", -1, 8, 1), -1);          // laid out: closed
    EXPECT_EQ(cmpsymd(p.session, "late", -1, 'v', 'n'), nullptr);
}

// An instrument record as the engine lays it out: a number, then a character field of 4 at an
// offset that is no multiple of 8, then the next number.
struct Instrument {
    double strike;
    char pad[3];
    char cls[5];
    double maturity;
};

Instrument instrument(double strike, const char* cls) {
    Instrument r{};
    r.strike = strike;
    std::memset(r.cls, ' ', 4);
    std::memcpy(r.cls, cls, std::min<size_t>(std::strlen(cls), 4));
    r.maturity = 1;
    return r;
}

TEST(DataVectors, CharacterElementsAreFieldsOfTheirLength) {
    Compiled p;
    int v = cmppdvd(p.session, "valpdv", -1, sizeof(Instrument), 3);
    ASSERT_GE(v, 0);
    ASSERT_NE(cmppdve(p.session, v, "strike", -1, CMP_MEMBER_NUMBER, offsetof(Instrument, strike)), nullptr);
    cmp_symbol* cls = cmppdvc(p.session, v, "cls", -1, offsetof(Instrument, cls), 4);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cmpsymtype(cls), 'c');
    ASSERT_TRUE(p.build({"if cls = 'CALL' then value = strike; else if cls = 'PUT' then value = -strike;",
                         "else if missing(cls) then value = 0; else value = .;",
                         "first = substr(cls, 1, 1) || '/' || valpdv.cls || '/';",
                         "size = length(cls); at = index(cls, 'T');",
                         "lower = lowcase(cls);"},
                        4));
    // Each block reads the record it is bound to: a call, a put, a blank field and one the engine
    // only cleared (NUL bytes read as blanks).
    Instrument records[4] = {instrument(100, "CALL"), instrument(90, "PUT"), instrument(80, ""), Instrument{}};
    for (int b = 0; b < 4; ++b) {
        cmpbasev(p.instance(b))[cmpbasei(p.session, "VALPDV", -1)] = &records[b];
        ASSERT_EQ(p.run(b), 0) << b;
    }
    EXPECT_EQ(*p.num("VALUE", 0), 100);
    EXPECT_EQ(*p.num("VALUE", 1), -90);
    EXPECT_EQ(*p.num("VALUE", 2), 0);
    EXPECT_EQ(*p.num("VALUE", 3), 0);
    EXPECT_EQ(p.text("FIRST", 0), "C/CALL/");
    EXPECT_EQ(p.text("FIRST", 1), "P/PUT /");
    EXPECT_EQ(p.text("FIRST", 3), " /    /");
    EXPECT_EQ(*p.num("SIZE", 1), 3);
    EXPECT_EQ(*p.num("AT", 1), 3);
    EXPECT_EQ(p.text("LOWER", 0), "call");
    EXPECT_EQ(records[0].cls[4], '\0');   // the field's fifth byte is never read or written
}

TEST(DataVectors, ACharacterElementIsWrittenInPlaceCutToItsLength) {
    Compiled p;
    int v = cmppdvd(p.session, "valpdv", -1, sizeof(Instrument), 2);
    ASSERT_GE(v, 0);
    ASSERT_NE(cmppdvc(p.session, v, "cls", -1, offsetof(Instrument, cls), 4), nullptr);
    ASSERT_TRUE(p.build({"if cls = 'PUT' then cls = 'CALLABLE'; else cls = 'P';"}));
    Instrument put = instrument(1, "PUT"), call = instrument(1, "CALL");
    cmpbasev(p.instance())[cmpbasei(p.session, "VALPDV", -1)] = &put;
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(std::string(put.cls, 5), std::string("CALL\0", 5));
    cmpbasev(p.instance())[cmpbasei(p.session, "VALPDV", -1)] = &call;
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(std::string(call.cls, 5), std::string("P   \0", 5));
    EXPECT_EQ(put.maturity, 1);
}

TEST(DataVectors, RefusedCharacterElements) {
    Compiled p;
    int v = cmppdvd(p.session, "vec", -1, 16, 3);
    ASSERT_GE(v, 0);
    EXPECT_EQ(cmppdvc(p.session, v, "a", -1, 0, 0), nullptr);        // no length
    EXPECT_EQ(cmppdvc(p.session, v, "a", -1, 0, 32768), nullptr);    // too long
    EXPECT_EQ(cmppdvc(p.session, v, "a", -1, 13, 4), nullptr);       // beyond the size
    EXPECT_EQ(cmppdvc(p.session, v, "a", -1, -1, 4), nullptr);
    EXPECT_EQ(cmppdvc(p.session, v + 1, "a", -1, 0, 4), nullptr);
    EXPECT_EQ(cmppdve(p.session, v, "a", -1, CMP_MEMBER_TEXT, 0), nullptr);   // a field needs its length
    ASSERT_NE(cmppdvc(p.session, v, "a", -1, 12, 4), nullptr);
    EXPECT_EQ(cmppdvc(p.session, v, "A", -1, 0, 4), nullptr);        // twice
}

TEST(DataVectors, AMemberMovedOntoAVectorReadsFromItsBase) {
    Compiled p;
    cmp_member m[] = {{"lags", CMP_MEMBER_NUMBER, 8}};
    ASSERT_EQ(cmpinss(p.session, "ptrstr", -1, m, 1, 16), 0);
    ASSERT_EQ(cmpstri(p.session, "ptrstr", -1, "inst_ptrstr", -1, 1), 0);
    int v = cmppdvd(p.session, "rfpdv", -1, 16, 0);
    int small = cmppdvd(p.session, "small", -1, 8, 0);
    ASSERT_GE(v, 0);
    cmp_symbol* lags = cmpsyms(p.session, "lags", -1);
    EXPECT_EQ(cmppdvx(p.session, lags, small), 3);                 // offset 8 lies beyond it
    EXPECT_EQ(cmppdvx(p.session, cmpsymd(p.session, "loc", -1, 'v', 'n'), v), 2);
    ASSERT_EQ(cmppdvx(p.session, lags, v), 0);
    ASSERT_TRUE(p.build({"x = lags * 2;", "y = inst_ptrstr.lags;"}));
    double vec[2] = {0, 21}, str[2] = {0, 7};
    ASSERT_EQ(cmpbase(p.instance(), "rfpdv", -1, vec), 0);
    ASSERT_EQ(cmpbase(p.instance(), "inst_ptrstr", -1, str), 0);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(*p.num("X"), 42);   // the bare name now reads the vector
    EXPECT_EQ(*p.num("Y"), 7);    // the two-level name stays on the structure
}

}  // namespace

// The list XML document: the reply's fixed form, number forms that read back bit for bit, values
// and names XML cannot carry as they are, texts the reader gets in pieces, nil elements, the
// nesting limit, and every reply fed back as a request giving the same list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "component/services/list_xml.h"
#include "host/missing.h"

namespace {

// Owns one list: it is made by slnewl and deleted by sldel. Copying is deleted, so each list is
// deleted exactly once.
struct List {
    qor_list* list = nullptr;
    List() { slnewl(&list, nullptr, 84); }
    ~List() { sldel(list, 1); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
};

// Renders a reply document into a growable buffer and copies the used bytes out; data may be null.
// The buffer is then released with std::free.
std::string write(int status, std::string_view message, const qor_list* list) {
    svc_reply_buffer reply;
    EXPECT_TRUE(svc_write_document(reply, status, message, list));
    std::string text(reply.data ? reply.data : "", reply.used);
    std::free(reply.data);
    return text;
}

// The XML declaration and the opening root element. Every reply starts with these two lines,
// followed by the status and message lines.
const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<L xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"slist.xsd\">\n";

// The stored form of a list, which tells two lists apart byte for byte (names, types, values).
std::string stored(const qor_list* list) {
    // Comparing encodings catches differences of type and of sign that comparing the text would
    // miss, such as 0.0 against -0.0.
    std::string out;
    EXPECT_EQ(qor_list_encode(list, &out), 0);
    return out;
}

// A reply read back as a request: its result list is the one sublist after status and message.
void expect_round_trip(const qor_list* list) {
    // The reply is read back as three items: status, message, and the result list as the third
    // item.
    const std::string text = write(0, "", list);
    List back;
    std::string why;
    ASSERT_TRUE(svc_read_document(back.list, text, &why)) << why << "\n" << text;
    ASSERT_EQ(slcnt(back.list), 3) << text;
    qor_list* items = nullptr;
    ASSERT_EQ(slitml(back.list, 3, &items), 0);
    EXPECT_EQ(stored(items), stored(list)) << text;
}

TEST(ListXmlDocument, ReplyWithoutListIsTheFourHeaderLinesAndTheEnd) {
    // An empty message is written in nil form; a non-empty one is carried in a CDATA section.
    EXPECT_EQ(write(0, "", nullptr),
              std::string(kHeader) + "  <N n=\"status\">0</N>\n  <S n=\"message\" xsi:nil=\"true\"/>\n</L>");
    EXPECT_EQ(write(1, "ERROR: no", nullptr),
              std::string(kHeader) + "  <N n=\"status\">1</N>\n  <S n=\"message\"><![CDATA[ERROR: no]]></S>\n</L>");
}

TEST(ListXmlDocument, EmptyListEmptyStringAndMissingNumberInNilForm) {
    List empty;
    // An empty list, an empty string and a missing number are each written as a self-closing nil
    // element.
    EXPECT_NE(write(0, "", empty.list).find("  <L xsi:nil=\"true\" />\n</L>"), std::string::npos);
    List items;
    slinsc(items.list, "", QOR_SL_APPEND, "E");
    slinsd(items.list, qor::missing(), QOR_SL_APPEND, "M");
    const std::string text = write(0, "", items.list);
    EXPECT_NE(text.find("    <S n=\"E\" xsi:nil=\"true\" />\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    <N n=\"M\" xsi:nil=\"true\" />\n"), std::string::npos) << text;
    expect_round_trip(items.list);
}

TEST(ListXmlDocument, NumberForms) {
    // Ordinary values get 30 fixed decimals, so -0.1 shows the digits of its binary approximation.
    // Very small and very large values take an exponent form, and the sign of -0.0 is kept.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.000000000000000000000000000000"},
        {-0.1, "-0.100000000000000005551115123126"},
        {1e-40, "1E-40"},
        {1e40, "1E+40"},
        {5e-324, "5E-324"},
        {0.0, "0.000000000000000000000000000000"},
        {-0.0, "-0.000000000000000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(svc_number_text(c.value), c.text);
}

TEST(ListXmlDocument, NumbersReadBackBitForBit) {
    List items;
    // Covers the largest finite double, the smallest subnormal, -0.0 and both infinities. Each
    // must come back with the same encoding.
    for (double v : {1.0, -0.1, 1e40, 1e-40, 1.7976931348623157e308, 5e-324, -0.0, 123456789.125, 1e29, 3e30,
                     HUGE_VAL, -HUGE_VAL})
        slinsd(items.list, v, QOR_SL_APPEND, "V");
    expect_round_trip(items.list);
}

TEST(ListXmlDocument, NamesAndValuesThatAreMarkup) {
    List items;
    // Quote, less-than and ampersand in a name become entities in the n attribute. A value
    // containing "]]>" cannot sit in a single CDATA section as it is, and the round trip shows the
    // reader restores it.
    slinsc(items.list, "a]]>b<c>&d\"e", QOR_SL_APPEND, "x\"<&y");
    slinsc(items.list, "]]>", QOR_SL_APPEND, "");
    slinsc(items.list, "tab\tand\nline", QOR_SL_APPEND, "n\tl");
    const std::string text = write(0, "", items.list);
    EXPECT_NE(text.find("n=\"x&quot;&lt;&amp;y\""), std::string::npos) << text;
    expect_round_trip(items.list);
}

TEST(ListXmlDocument, BytesXmlCannotCarryGoInBase64) {
    List items;
    // A value with control bytes or bytes that are not valid UTF-8 is written in base64 and marked
    // by an encoding attribute. A name with such a byte gets name-encoding instead.
    const std::string binary("\x01\x00\xff\r\x9f", 5);
    slinsc(items.list, binary, QOR_SL_APPEND, "B");
    slinsc(items.list, "plain", QOR_SL_APPEND, std::string("na\x02me", 5));
    slinsc(items.list, "caf\xc3\xa9", QOR_SL_APPEND, "U");   // well-formed UTF-8 stays text
    // The message also holds a control byte; the test checks only that the document still reads
    // back.
    const std::string text = write(0, std::string("bad\x01message", 11), items.list);
    EXPECT_NE(text.find("<S n=\"B\" encoding=\"base64\">AQD/DZ8=</S>"), std::string::npos) << text;
    EXPECT_NE(text.find("name-encoding=\"base64\""), std::string::npos) << text;
    EXPECT_NE(text.find("<![CDATA[caf\xc3\xa9]]>"), std::string::npos) << text;
    expect_round_trip(items.list);
}

TEST(ListXmlDocument, SublistsNestedAndEmpty) {
    // The item after the empty sublist must land in the outer list again, not inside the sublist.
    List outer, inner, empty;
    slinsd(inner.list, 2, QOR_SL_APPEND, "TWO");
    slinsl(outer.list, slid(inner.list), QOR_SL_APPEND, "IN");
    slinsl(outer.list, slid(empty.list), QOR_SL_APPEND, "NONE");
    slinsc(outer.list, "after", QOR_SL_APPEND, "AFTER");
    expect_round_trip(outer.list);
}

// One reading case: what it shows, the request text, and the expected result in the form built by
// describe().
struct ReadCase {
    const char* what;
    const char* text;
    const char* expected;   // items as name=value, ';' between; sublists in []
};

// Flattens a list recursively: string values are quoted, numbers are written by slstrng, and
// sublists are bracketed. For example, "NAME='p1';K=2.5", while a missing number shows as ".".
std::string describe(const qor_list* list) {
    std::string out;
    for (int i = 1; i <= slcnt(list); ++i) {
        std::string_view name;
        char type = 0;
        slni(list, i, &name);
        slityp(list, i, &type);
        if (i > 1) out += ";";
        out += std::string(name) + "=";
        if (type == QOR_SL_LIST) {
            qor_list* sub = nullptr;
            slitml(list, i, &sub);
            out += "[" + describe(sub) + "]";
        } else {
            std::string text;
            slstrng(list, i, &text);
            out += type == QOR_SL_CHAR ? "'" + text + "'" : text;
        }
    }
    return out;
}

TEST(ListXmlDocument, ReadingRequests) {
    const ReadCase cases[] = {
        {"root items go straight in",
         "<L xmlns:xsi='x'><S n='NAME'>p1</S><N n='K'>2.5</N></L>", "NAME='p1';K=2.5"},
        {"a root without the namespace is one sublist", "<L><S n='A'>1</S></L>", "=[A='1']"},
        {"a value split by entity references is read whole",
         "<L xmlns:xsi='x'><S n='A'>a&amp;b&lt;c&gt;d</S></L>", "A='a&b<c>d'"},
        {"text in pieces around CDATA", "<L xmlns:xsi='x'><S n='A'>one<![CDATA[two]]>three</S></L>",
         "A='onetwothree'"},
        {"a nil list leaves the enclosing list current",
         "<L xmlns:xsi='x' xmlns:xsi2='y'><L n='E' xsi:nil='true'/><S n='B'>b</S></L>", "E=[];B='b'"},
        {"an inner element with the namespace is skipped, its end pops nothing",
         "<L xmlns:xsi='x'><L n='S'><L xmlns:xsi='x'><N n='V'>1</N></L><N n='W'>2</N></L><N n='Z'>3</N></L>",
         "S=[V=1;W=2];Z=3"},
        {"names by first letter, unknown elements ignored",
         "<L xmlns:xsi='x'><Name n='A'>1</Name><Size n='B'>s</Size><Q n='C'>x</Q></L>", "A=1;B='s'"},
        {"whole number texts, exponent forms", "<L xmlns:xsi='x'><N n='A'> 1e40 </N><N n='B'>-1E-40</N></L>",
         "A=1e+40;B=-1e-40"},
        {"decimal forms and the writer's infinities",
         "<L xmlns:xsi='x'><N n='A'>.5</N><N n='B'>+7.</N><N n='C'>INF</N><N n='D'>-INF</N></L>",
         "A=0.5;B=7;C=inf;D=-inf"},
        {"nil string and number", "<L xmlns:xsi='x'><S n='A' xsi:nil='true'/><N n='B' xsi:nil='true'/></L>",
         "A='';B=."},
    };
    for (const ReadCase& c : cases) {
        List into;
        std::string why;
        ASSERT_TRUE(svc_read_document(into.list, c.text, &why)) << c.what << ": " << why;
        EXPECT_EQ(describe(into.list), c.expected) << c.what;
    }
}

// The deep request nests five levels beyond QOR_SL_DEPTH_MAX, so the depth limit itself must
// refuse it.
TEST(ListXmlDocument, RefusedRequestsLeaveNothingBehind) {
    std::string deep = "<L xmlns:xsi='x'>";
    for (int i = 0; i < QOR_SL_DEPTH_MAX + 5; ++i) deep += "<L n='D'>";
    for (int i = 0; i < QOR_SL_DEPTH_MAX + 5; ++i) deep += "</L>";
    deep += "</L>";
    const char* bad[] = {
        "not xml",
        "<L xmlns:xsi='x'><S n='A'>kept?</S><N n='B'>12abc</N></L>",
        "<L xmlns:xsi='x'><N n='B'>1e999</N></L>",
        // Texts strtod would take that are no number of a request.
        "<L xmlns:xsi='x'><N n='B'>NaN</N></L>",
        "<L xmlns:xsi='x'><N n='B'> -nan </N></L>",
        "<L xmlns:xsi='x'><N n='B'>nan(0x7ff)</N></L>",
        "<L xmlns:xsi='x'><N n='B'>infinity</N></L>",
        "<L xmlns:xsi='x'><N n='B'>0x1p3</N></L>",
        "<L xmlns:xsi='x'><N n='B'>.</N></L>",
        "<L xmlns:xsi='x'><N n='B'>1e</N></L>",
        "<L xmlns:xsi='x'><N n='B'>--1</N></L>",
        // An empty number element is no number: a missing value comes in the nil form.
        "<L xmlns:xsi='x'><N n='NREP'></N></L>",
        "<L xmlns:xsi='x'><N n='NREP'/></L>",
        "<L xmlns:xsi='x'><N n='NREP'> \n\t</N></L>",
        "<L xmlns:xsi='x'><L n='S'><N n='NREP'/></L></L>",
        "<L xmlns:xsi='x'><S n='A'>open</L>",
        "<!DOCTYPE L [<!ENTITY e 'x'>]><L xmlns:xsi='x'><S n='A'>&e;</S></L>",
        deep.c_str(),
    };
    for (const char* text : bad) {
        List into;
        // Each list already holds an item, so a refused read must also clear what was there
        // before: the count has to be 0.
        slinsc(into.list, "old", QOR_SL_APPEND, "OLD");
        std::string why;
        EXPECT_FALSE(svc_read_document(into.list, text, &why)) << text;
        EXPECT_EQ(slcnt(into.list), 0) << text;
        // For the empty-number cases, the reason given names the item.
        if (std::string(text).find("NREP") != std::string::npos) {
            EXPECT_NE(why.find("\"NREP\" is empty"), std::string::npos) << why;
        }
    }
}

// Capacity goes to the current capacity plus twice the appended length. "abc" gives 0+2*3=6; "de"
// brings the used length to 5, which still fits; "fgh" needs 8, so capacity grows to 6+2*3=12.
TEST(ListXmlDocument, ReplyBufferGrowsToCapacityPlusTwiceTheRequest) {
    svc_reply_buffer reply;
    ASSERT_TRUE(svc_reply_append(reply, "abc"));
    EXPECT_EQ(reply.capacity, 6u);
    ASSERT_TRUE(svc_reply_append(reply, "de"));
    EXPECT_EQ(reply.capacity, 6u);
    ASSERT_TRUE(svc_reply_append(reply, "fgh"));
    EXPECT_EQ(reply.capacity, 12u);
    EXPECT_EQ(std::string(reply.data, reply.used), "abcdefgh");
    std::free(reply.data);
}

}  // namespace

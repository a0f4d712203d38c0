// The XML parser over documents larger than the pieces it feeds the parser: elements and texts
// that straddle a piece's end arrive whole, and an error past the first piece names its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/xml.h"

namespace {

struct Collected {
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::string text;
};

const qor_xml_callbacks kCollect = {
    [](void* user, const char* name, const char**) {
        auto* c = static_cast<Collected*>(user);
        c->names.emplace_back(name);
        c->text.clear();
    },
    [](void* user, const char*) {
        auto* c = static_cast<Collected*>(user);
        c->texts.push_back(c->text);
        c->text.clear();
    },
    [](void* user, const char* text, int length) {
        static_cast<Collected*>(user)->text.append(text, static_cast<size_t>(length));
    },
};

// Items of growing length, one a line, up to about three MiB: with pieces of 1 MiB some names
// and texts are cut by a piece's end, and one text alone spans a whole piece.
std::string document(std::vector<std::string>* texts, int* lines) {
    std::string doc = "<doc>\n";
    *lines = 1;
    for (int i = 0; doc.size() < (3u << 20); ++i) {
        std::string text(static_cast<size_t>(i % 5000), static_cast<char>('a' + i % 26));
        if (i == 700) text.assign(1500000, 'z');
        doc += "<item" + std::to_string(i) + "><![CDATA[" + text + "]]></item" + std::to_string(i) + ">\n";
        texts->push_back(text);
        ++*lines;
    }
    return doc;
}

// The parse's result, what it collected in c and its status text.
int parse(const std::string& doc, Collected* c, std::string* status) {
    qor_xml_parser* parser = qor_xml_create(&kCollect, c);
    if (parser == nullptr) return -1;
    char text[256];
    const int rc = qor_xml_parse(parser, doc.data(), doc.size(), text, sizeof text);
    qor_xml_free(parser);
    *status = text;
    return rc;
}

TEST(XmlParser, DocumentsLargerThanAPieceArriveWhole) {
    std::vector<std::string> texts;
    int lines = 0;
    const std::string doc = document(&texts, &lines) + "</doc>\n";
    Collected c;
    std::string status;
    ASSERT_EQ(parse(doc, &c, &status), 0) << status;
    ASSERT_EQ(c.names.size(), texts.size() + 1);
    ASSERT_EQ(c.texts.size(), texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(c.names[i + 1], "item" + std::to_string(i));
        EXPECT_EQ(c.texts[i], texts[i]) << "item " << i;
    }
}

TEST(XmlParser, AnErrorBeyondTheFirstPieceNamesItsLine) {
    std::vector<std::string> texts;
    int lines = 0;
    const std::string doc = document(&texts, &lines) + "<bad attribute=></bad>\n</doc>\n";
    Collected c;
    std::string status;
    EXPECT_EQ(parse(doc, &c, &status), 1);
    EXPECT_NE(status.find("at line " + std::to_string(lines + 1) + ","), std::string::npos) << status;
}

}  // namespace

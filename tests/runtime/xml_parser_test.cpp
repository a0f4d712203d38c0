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

TEST(XmlParser, DocumentsLargerThanAPieceArriveWhole) {
    std::vector<std::string> texts;
    int lines = 0;
    const std::string doc = document(&texts, &lines) + "</doc>\n";
    Collected c;
    qor_xml_parser* parser = qor_xml_create(&kCollect, &c);
    ASSERT_NE(parser, nullptr);
    char status[256];
    ASSERT_EQ(qor_xml_parse(parser, doc.data(), doc.size(), status, sizeof status), 0) << status;
    qor_xml_free(parser);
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
    qor_xml_parser* parser = qor_xml_create(&kCollect, &c);
    ASSERT_NE(parser, nullptr);
    char status[256];
    EXPECT_EQ(qor_xml_parse(parser, doc.data(), doc.size(), status, sizeof status), 1);
    qor_xml_free(parser);
    EXPECT_NE(std::string(status).find("at line " + std::to_string(lines + 1) + ","), std::string::npos) << status;
}

}  // namespace

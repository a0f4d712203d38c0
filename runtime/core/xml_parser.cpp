// The host's XML reader over expat: one parser per document, the caller's callbacks called for
// element starts, ends and character data, errors described with their line and column.
#include <expat.h>

#include <cstdio>
#include <new>

#include "host/xml.h"

struct qor_xml_parser {
    XML_Parser parser;
    qor_xml_callbacks callbacks;
    void* user;
    bool doctype_refused;            // the document began a DOCTYPE: parsing stopped there
};

namespace {

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* p = static_cast<qor_xml_parser*>(data);
    if (p->callbacks.start_element != nullptr) p->callbacks.start_element(p->user, name, attributes);
}

void on_end(void* data, const XML_Char* name) {
    auto* p = static_cast<qor_xml_parser*>(data);
    if (p->callbacks.end_element != nullptr) p->callbacks.end_element(p->user, name);
}

void on_text(void* data, const XML_Char* text, int length) {
    auto* p = static_cast<qor_xml_parser*>(data);
    if (p->callbacks.character_data != nullptr) p->callbacks.character_data(p->user, text, length);
}

// The documents read here never need a DOCTYPE: refusing it keeps entity declarations (and the
// expansion and outside files they can bring) out of every parse.
void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* p = static_cast<qor_xml_parser*>(data);
    p->doctype_refused = true;
    XML_StopParser(p->parser, XML_FALSE);
}

}  // namespace

qor_xml_parser* qor_xml_create(const qor_xml_callbacks* callbacks, void* user) {
    if (callbacks == nullptr) return nullptr;
    auto* p = new (std::nothrow) qor_xml_parser{};
    if (p == nullptr) return nullptr;
    p->parser = XML_ParserCreate("UTF-8");
    if (p->parser == nullptr) {
        delete p;
        return nullptr;
    }
    p->callbacks = *callbacks;
    p->user = user;
    XML_SetUserData(p->parser, p);
    XML_SetElementHandler(p->parser, on_start, on_end);
    XML_SetCharacterDataHandler(p->parser, on_text);
    XML_SetStartDoctypeDeclHandler(p->parser, on_doctype);
    XML_SetParamEntityParsing(p->parser, XML_PARAM_ENTITY_PARSING_NEVER);
    return p;
}

int qor_xml_parse(qor_xml_parser* parser, const char* text, size_t length, char* status, size_t size) {
    if (status != nullptr && size > 0) status[0] = 0;
    if (parser == nullptr || (text == nullptr && length > 0)) return 1;
    // expat copies what it is given into a buffer of its own before it parses it: fed whole, a
    // 36 MB document grew that buffer to 64 MB of fresh memory on every parse. Fed 1 MiB at a
    // time, the buffer holds a piece and the unfinished token it ends with. (The handlers take
    // text in as many calls as the parser makes.)
    constexpr size_t kPiece = 1u << 20;
    size_t at = 0;
    do {
        const size_t piece = length - at < kPiece ? length - at : kPiece;
        const bool last = at + piece == length;
        if (XML_Parse(parser->parser, text + at, static_cast<int>(piece), last ? 1 : 0) != XML_STATUS_OK) {
            if (status != nullptr && size > 0)
                std::snprintf(status, size, "%s at line %lu, column %lu",
                              parser->doctype_refused ? "document type declaration not accepted"
                                                      : XML_ErrorString(XML_GetErrorCode(parser->parser)),
                              static_cast<unsigned long>(XML_GetCurrentLineNumber(parser->parser)),
                              static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser->parser)));
            return 1;
        }
        at += piece;
    } while (at < length);
    return 0;
}

void qor_xml_free(qor_xml_parser* parser) {
    if (parser == nullptr) return;
    XML_ParserFree(parser->parser);
    delete parser;
}

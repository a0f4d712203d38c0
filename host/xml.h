// The host's XML reader: a streaming parser that hands each element start (with its
// attributes), element end and piece of character data to the caller's callbacks.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "host/export.h"

struct qor_xml_parser;

// Attributes come as name, value, name, value, ..., null.
struct qor_xml_callbacks {
    void (*start_element)(void* user, const char* name, const char** attributes);
    void (*end_element)(void* user, const char* name);
    // One piece of text of the current element (not NUL-terminated).
    void (*character_data)(void* user, const char* text, int length);
};

// A parser calling `callbacks` with `user`; null when it cannot be made.
QOR_HOST_API qor_xml_parser* qor_xml_create(const qor_xml_callbacks* callbacks, void* user);
// Parses the whole document in one call. 0, or 1 with a description of the error (line and
// column) in status, NUL-terminated and cut to size. A document with a DOCTYPE is refused, so
// no entity is declared and nothing outside the text is read.
QOR_HOST_API int qor_xml_parse(qor_xml_parser* parser, const char* text, size_t length, char* status, size_t size);
QOR_HOST_API void qor_xml_free(qor_xml_parser* parser);

// Writing documents: a text as element content (&, < and > escaped), as an attribute value in
// double quotes (the double quote escaped as well), and as CDATA sections, a "]]>" inside the
// text split across two of them so that the section does not end early.
inline std::string qor_xml_text(const char* text, bool attribute = false) {
    std::string out;
    for (const char* c = text != nullptr ? text : ""; *c != 0; ++c) {
        switch (*c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute) out += "&quot;";
            else out += '"';
            break;
        default: out += *c;
        }
    }
    return out;
}
// The CDATA sections of a text appended to `out` (a std::string, or any writer with += of a
// text and append of a string_view): a writer of many texts makes no string of its own for each.
template <class Out>
void qor_xml_append_cdata(Out& out, const char* text) {
    const std::string_view body = text != nullptr ? text : "";
    out += "<![CDATA[";
    for (size_t at = 0;;) {
        const size_t end = body.find("]]>", at);
        if (end == std::string_view::npos) {
            out.append(body.substr(at));
            break;
        }
        out.append(body.substr(at, end - at + 2));
        out += "]]><![CDATA[";
        at = end + 2;
    }
    out += "]]>";
}
inline std::string qor_xml_cdata(const char* text) {
    std::string out;
    qor_xml_append_cdata(out, text);
    return out;
}

// Text forms of the list XML document: which byte strings XML can carry as they are, escaping
// for attributes and content, and base64 for the rest.
#pragma once
#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 of characters that XML 1.0 carries unchanged (no
// control bytes but tab and line feed; a carriage return would come back as a line feed).
bool svc_is_xml_text(std::string_view text);
// &, <, > escaped; in an attribute the double quote as well.
std::string svc_xml_escape(std::string_view text, bool attribute);
std::string svc_base64_encode(std::string_view bytes);
// false for a text that is not base64 (blanks and line ends are skipped).
bool svc_base64_decode(std::string_view text, std::string* bytes);

// The counterparty and mitigation containers as XML documents, as the catalog stores them: the
// reading context, the document builders and the parser entries (vector 381, slots 385-393).
#pragma once
#include <cstddef>
#include <string>
#include <type_traits>
#include "engine/tables/container_xml_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/counterparty_records.h"

extern const RSKXMLFAMILY kRskCptyXml;
extern const RSKXMLFAMILY kRskMitXml;

// Slots 385-388 and 390-393: a context (null after a message), its release, parsing a document
// into the control structure's container (0, or 1 with the status text in the context), and the
// document of the container (NUL-terminated, a block of the environment's pool the caller gives
// back unsized; null without one).
RSKXMLCTX* rskcptyxmlinit(RSKCON* con);  // counterparties: a context
void rskcptyxmlfree(RSKXMLCTX* context);  // counterparties: its release
int rskcptyxmlparse(RSKXMLCTX* context, const char* text, int64_t length);  // counterparties: a document parsed
char* rskcptybuildxml(RSKXMLCTX* context);  // counterparties: the document of the container
RSKXMLCTX* rskmitxmlinit(RSKCON* con);  // mitigations: a context
void rskmitxmlfree(RSKXMLCTX* context);  // mitigations: its release
int rskmitxmlparse(RSKXMLCTX* context, const char* text, int64_t length);  // mitigations: a document parsed
char* rskmitbuildxml(RSKXMLCTX* context);  // mitigations: the document of the container

// The document of a family's container as a string (empty without a container).
std::string rsk_container_document(RSKCON* con, const RSKXMLFAMILY& family);

// ---- Tag helpers: texts for the document builders ----
std::string buildbegintag(const char* tag);
std::string buildendtag(const char* tag);
std::string buildelement(const char* tag, const std::string& content);
std::string buildelement_with_attributes(const char* tag, const std::string& content, const std::string& attributes);
// `name` carries its leading blank: " name" gives ` name="value"`.
std::string buildattribute(const char* name, const char* value);
std::string buildcdata(const char* text);

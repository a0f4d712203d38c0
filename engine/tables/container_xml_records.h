// Reading and writing the counterparty and mitigation container documents: the family table and the
// reading context (engine/counterparty/container_xml.h holds the routines).
#pragma once
#include <cstddef>
#include <string>
#include <type_traits>
#include "engine/tables/control_structure.h"
#include "engine/tables/counterparty_records.h"

struct qor_xml_parser;

// Element names of one family's document: counterparty ("cptycon") or mitigation ("mitcon").
struct RSKXMLFAMILY {
    bool counterparty;
    const char* root;                // cptycon / mitcon
    const char* variables;           // cptyvars / mitvars
    const char* variable_count;      // numcptyvars / nummitvars
    const char* types;               // cptytypes / mittypes
    const char* type;                // cptytype / mittype
    const char* system_variables;    // cptysysvars / mitsysvars
    int type_hint, system_hint, dataset_hint, source_hint;
};

struct RSKXMLREADING;

// One document read or written. Standard layout, so that the catalog may read the head.
struct RSKXMLCTX {
    RSKXMLHEAD head;                 // first: the parser's words on a refusal
    RSKCON* con;
    const RSKXMLFAMILY* family;
    qor_xml_parser* parser;
    RSKXMLREADING* reading;          // what the document has made so far (the reader's own)
};

static_assert(std::is_standard_layout_v<RSKXMLCTX>, "the catalog reads the head of the context");

// Listing method objects (PRINT METHODS and PRINT METHOD=name): every method of the environment
// and those it inherits, each read through catalog storage, with its kind word and its source.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/compiler/method_objects.h"
#include "engine/model/services/catalog.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/tables/object_tables.h"
#include "host/print.h"

namespace {

// Right handed to rssofiq when a method is read for the listing; rsktrn_object reads with 0
// instead.
constexpr int kReadRight = 4;

// Declared ahead because list_one, defined first, prints through it.
int print_method(const RSKGENTRANS* method, int flag, int number);

// One numbered line of the listing; 0, or 1 when the method cannot be read.
int list_one(RSKCON* con, RSKCATOBJ* header, int number) {
    // The record comes from rssofiq with kReadRight; header->object is not consulted here.
    auto* method = static_cast<RSKGENTRANS*>(rssofiq(con, header, kReadRight));
    if (method == nullptr) {
        // With no record to name, the message uses the header's catalog name.
        xpmlog(598, 3126, static_cast<int>(header->name.name.length), header->name.name.text);
        return 1;
    }
    // Flag 1 means a listing always shows each method's source below its line.
    return print_method(method, 1, number);
}

}  // namespace

// Number 0 leaves the prefix empty, so a singly printed method carries no list number.
int rsktrnp(RSKGENTRANS* method, int flag) { return print_method(method, flag, 0); }

namespace {

int print_method(const RSKGENTRANS* method, int flag, int number) {
    if (method == nullptr) return 0;
    const RSKNAMEREC& name = method->name.name;
    char prefix[16] = "";
    // Example: number 7 gives "    7. ", two blanks and then 7 right-aligned in three columns.
    if (number > 0) std::snprintf(prefix, sizeof prefix, "  %3i. ", number);
    xpmout(598, 91, static_cast<int>(std::strlen(prefix)), prefix, static_cast<int>(name.length), name.text,
           rsktrn_kind_word(method->kind), static_cast<int>(method->description_length), method->description_buffer);
    // Without the flag, or with no statements, only the one line is printed; the 2206 heading
    // appears only above statements.
    if (!flag || method->statement_count <= 0) return 0;
    xpmout(598, 2206, static_cast<int>(method->statement_count), static_cast<int>(name.length), name.text);
    for (int i = 0; i < method->statement_count; ++i) {
        const RSKSTMTDESC& d = method->statements[i];
        // Statements with null text are skipped, though the heading counted them.
        if (d.text != nullptr) xpsout("        %*s;", static_cast<int>(d.length), d.text);
    }
    return 0;
}

}  // namespace

int rsktrnl(RSKCON* con, const RSKNAMEREC* name) {
    if (con == nullptr) return 1;
    if (name != nullptr) {
        // A named listing looks only in the current environment's method table through rsksym;
        // without current tables it ends in the 3127 message.
        RSKCATOBJ* header = con->current_tables != nullptr
                                ? static_cast<RSKCATOBJ*>(
                                      rsksym(con, &con->current_tables->tables[RSKTAB_GENTRANS], name))
                                : nullptr;
        if (header == nullptr) {
            xpmlog(598, 3127, static_cast<int>(name->length), name->text);
            return 1;
        }
        int rc = list_one(con, header, 1);
        xpoflsh(0);
        return rc;
    }
    std::vector<RSKCATOBJ*> headers = rsktrn_headers(con);
    if (headers.empty()) {
        xpmout(598, 92);
        xpoflsh(0);
        return 0;
    }
    xpmout(598, 90, static_cast<int>(headers.size()));
    int result = 0, number = 0;
    // Numbers advance for unreadable methods too. The largest result makes the answer 1 if any one
    // failed, while the rest still print.
    for (RSKCATOBJ* header : headers) result = std::max(result, list_one(con, header, ++number));
    xpoflsh(0);
    return result;
}

// Method objects: look-up by name, the list of an environment's methods, definition on an
// environment object of kind 24, clearing the source and compiled state, and release of the
// record to the free list.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/compiler/method_objects.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/names/name_records.h"
#include "engine/model/services/catalog.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/tables/object_tables.h"
#include "common/memory/pool_memory.h"
#include "host/print.h"

namespace {

// Chunk count handed to rsk_take_record together with the free list that rsktrnf refills.
constexpr int kMethodChunk = 50;
// Indexed by option minus one: option 3 gives 'P', which rsktrn_kind_word prints as "price".
constexpr const char kKindLetters[] = "ITPJVRSM";

// Appends the method to the environment's list.
void append_method(RSKCON* con, RSKGENTRANS* method) {
    method->next = nullptr;
    if (con->methods_last != nullptr)
        con->methods_last->next = method;
    else
        con->methods_first = method;
    // An empty list gets the record as both first and last; the count follows every append.
    con->methods_last = method;
    ++con->methods_count;
}

// Takes the method out of the environment's list, keeping its first and last right.
void unlink_method(RSKCON* con, RSKGENTRANS* method) {
    RSKGENTRANS* previous = nullptr;
    // Linear walk with previous trailing one step; a record not in the list leaves list and count
    // untouched.
    for (RSKGENTRANS* m = con->methods_first; m != nullptr; previous = m, m = m->next) {
        if (m != method) continue;
        if (previous != nullptr)
            previous->next = m->next;
        else
            con->methods_first = m->next;
        // Removing the tail moves last back to previous, which is null when the list becomes
        // empty.
        if (con->methods_last == m) con->methods_last = previous;
        --con->methods_count;
        break;
    }
    method->next = nullptr;
}

}  // namespace

char rsktrn_kind_letter(int option) {
    // Options outside 1 to 8, such as 0 or 9, give 'N', which is listed as "*undef*".
    return option >= 1 && option <= 8 ? kKindLetters[option - 1] : 'N';
}

const char* rsktrn_kind_word(char kind) {
    switch (kind) {
    case 'I': return "input";
    case 'J': return "project";
    case 'N': return "*undef*";
    case 'P': return "price";
    case 'R': return "postprice";
    case 'T': return "trans";
    case 'V': return "postvar";
    // Letters without a case here, including 'S' and 'M' from kKindLetters, list as "*unknown*".
    default: return "*unknown*";
    }
}

RSKGENTRANS* rsktrn(RSKCON* con, const RSKNAMEREC* name) {
    if (con == nullptr || con->current_tables == nullptr || name == nullptr) return nullptr;
    auto* header =
        static_cast<RSKCATOBJ*>(rsksym(con, &con->current_tables->tables[RSKTAB_GENTRANS], name));
    // A header that is found but cannot be read still ends in null, through rsktrn_object.
    return header != nullptr ? rsktrn_object(con, header) : nullptr;
}

RSKGENTRANS* rsktrn_object(RSKCON* con, RSKCATOBJ* header) {
    // A method indexed from the catalog but not read yet is read now.
    return static_cast<RSKGENTRANS*>(header->object != nullptr ? header->object : rssofiq(con, header, 0));
}

std::vector<RSKCATOBJ*> rsktrn_headers(RSKCON* con) {
    std::vector<RSKCATOBJ*> headers;
    if (con == nullptr || con->current_tables == nullptr) return headers;
    auto name_of = [](const RSKCATOBJ* header) {
        return std::string_view(header->name.name.text, header->name.name.length);
    };
    // The current table is walked before each parent, so the nearest definition of a name is
    // collected first and later ones are dropped.
    for (const RSKSYMTAB* table = &con->current_tables->tables[RSKTAB_GENTRANS]; table != nullptr;
         table = table->parent) {
        // A table without buckets contributes nothing, but its parents are still walked.
        for (int b = 0; b < table->bucket_count && table->buckets != nullptr; ++b) {
            for (const RSKSYMBOL* s = table->buckets[b]; s != nullptr; s = s->next_in_bucket) {
                auto* header = static_cast<RSKCATOBJ*>(s->object);
                if (header == nullptr) continue;
                // Names compare byte for byte over their lengths, in a linear scan of what has
                // been collected so far.
                const bool seen = std::any_of(headers.begin(), headers.end(),
                                              [&](const RSKCATOBJ* h) { return name_of(h) == name_of(header); });
                if (!seen) headers.push_back(header);
            }
        }
    }
    // Sorted by byte order of the names, so "B" comes before "a", and a prefix such as "AB"
    // precedes "ABC".
    std::sort(headers.begin(), headers.end(),
              [&](const RSKCATOBJ* a, const RSKCATOBJ* b) { return name_of(a) < name_of(b); });
    return headers;
}

int rsktrnd(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, const RSKNAMEREC* description, char kind,
            RSKCATOBJ* object) {
    // Cleared first and set only at the end, so every failure return leaves *out null.
    if (out != nullptr) *out = nullptr;
    // A null or empty name is refused without a message.
    if (con == nullptr || name == nullptr || name->text == nullptr || name->length == 0) return 1;
    // The compiler refuses longer names: a method object never holds a name it cannot compile.
    if (name->length > kRskMethodNameLimit) {
        xpmlog(672, 1002, static_cast<int>(name->length), name->text, kRskMethodNameLimit);
        return 1;
    }
    RSKOBJNAME new_name{};
    // The name record is built once here and copied into the method later.
    rskname(con, &new_name, name->text, name->length);
    // The description is cut to what the method keeps, with a note, before anything is copied.
    char description_text[kRskMethodDescriptionLimit];
    int description_length = 0;
    // With no description the length stays 0 and the work buffer is never read.
    if (description != nullptr && description->text != nullptr) {
        description_length = description->length;
        // Example: a description 5 bytes over the limit is reported with 672/1007 and kept at
        // exactly the limit.
        if (description_length > kRskMethodDescriptionLimit) {
            xpmlog(672, 1007, description_length, description->text, kRskMethodDescriptionLimit);
            description_length = kRskMethodDescriptionLimit;
        }
        std::memcpy(description_text, description->text, static_cast<size_t>(description_length));
    }

    // A caller-given environment object is used as it is; otherwise rssofid creates one of
    // transformation kind, storing the cut description.
    RSKCATOBJ* header = object;
    if (header == nullptr) {
        RSKNAMEREC cut{static_cast<uint16_t>(description_length), static_cast<uint16_t>(description_length),
                       description_text};
        if (rssofid(con, &header, &new_name.name, &cut, RSKKIND_TRANSFORMATION) != 0 || header == nullptr) return 1;
    }
    // A record already hung on the header means a redefinition.
    auto* method = static_cast<RSKGENTRANS*>(header->object);
    if (method != nullptr) {
        rsktrnc(con, method);   // redefined: keeps its place in the list
    } else {
        // A new record is taken through rsk_take_record from con->free_methods; null gives 1.
        method = rsk_take_record(con, con->free_methods, kMethodChunk, "method objects");
        if (method == nullptr) return 1;
        append_method(con, method);
        header->object = method;
    }
    method->object = header;
    rskname(con, &method->name, new_name.buffer, new_name.name.length);
    method->kind = kind;
    // The description always lives in the record's own buffer, whatever the caller's storage.
    method->description_capacity = kRskMethodDescriptionLimit;
    method->description = method->description_buffer;
    method->description_length = static_cast<uint16_t>(description_length);
    if (description_length > 0)
        std::memcpy(method->description_buffer, description_text, static_cast<size_t>(description_length));
    if (out != nullptr) *out = header;
    return 0;
}

int rsktrnc(RSKCON* con, RSKGENTRANS* method) {
    if (method == nullptr) return 0;
    // The compile context is closed first, then the variable uses are freed, then the source
    // storage.
    rskctrn(method);
    rsk_free_uses(con, method);
    // Source marked as kept is dropped from the record here but not freed.
    if (method->source != nullptr && !method->source_kept)
        vmfree_handler(con->current_pool, method->source, method->source_size, QOR_FREE_SIZED);
    if (method->statements != nullptr)
        vmfree_handler(con->current_pool, method->statements,
                       sizeof(RSKSTMTDESC) * static_cast<size_t>(method->statement_count), QOR_FREE_SIZED);
    // Only compile state resets; name, kind, description, list link and header stay, which lets
    // rsktrnd redefine in place.
    method->source = nullptr;
    method->source_size = 0;
    method->source_kept = 0;
    method->statements = nullptr;
    method->statement_count = 0;
    method->compiled = 0;
    method->refused_epoch = 0;
    method->warned_count = 0;
    method->state2 = 0;
    method->assigns_price = 0;
    method->assigns_second = 0;
    method->function_use = 0;
    method->curve_refs = RSKCURVEREFS{};
    return 0;
}

int rsktrnf(RSKCON* con, RSKGENTRANS* method) {
    if (con == nullptr || method == nullptr) return 0;
    rsktrnc(con, method);
    unlink_method(con, method);
    // Zeroed after unlinking, so a record taken again from the free list starts empty.
    std::memset(static_cast<void*>(method), 0, sizeof *method);
    rsk_give_free(con->free_methods, method);
    return 0;
}

// The PRINT statement: the general listings chosen by the statement's keywords (or all of them
// with ALL), then the objects named in the statement, kind by kind.
#include <cctype>
#include <utility>

#include "engine/tables/catalog_records.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/currency_table_records.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"
#include "procedure/engine_calls.h"
#include "procedure/housekeeping.h"
#include "procedure/object_kinds.h"
#include "procedure/operand_reading.h"
#include "procedure/zozu_fields.h"

namespace zozu {

namespace {

// Section bits, in the order in which the sections are printed.
enum : int {
    kPrintPath = 6, kPrintEnvironment = 12, kPrintOptions = 11, kPrintDataTypes = 17, kPrintRoles = 18,
    kPrintVariables = 8, kPrintRiskFactors = 3, kPrintArrays = 19, kPrintCategories = 14,
    kPrintCurrencies = 9, kPrintAllCurrencies = 10, kPrintFxRates = 13, kPrintInstruments = 2,
    kPrintFunctions = 4, kPrintMethods = 5, kPrintDsInfo = 7, kPrintModelSpecs = 16, kPrintModels = 15,
};

// Model listings: model specifications and models.
constexpr uint32_t kListModelSpecs = 6, kListModels = 4;
// Name-list fields of instrument files to list whole or by their information member.
constexpr int kPrintPortFile = 31, kPrintPortInfo = 32;

// Listings whose routines are not part of this build name themselves and fail.
int unavailable(const char* what) {
    xebug("print_stmt: the %s listing is not yet available.", what);
    return 1;
}

// The risk factors of the last rebuild after their listing, one line each.
int print_risk_factors(RSKCON* con) {
    int result = rskvarp(con, nullptr, 2);
    if (con->runtime_tables == nullptr) return result;
    xpsout("%n    Listing of the risk factors%n");
    int number = 0;
    for (const RSKVARLINK* link = con->runtime_tables->factor_list.head; link != nullptr; link = link->next) {
        const RSKNAMEREC& name = link->variable->name.name;
        xpsout("     %3i. %*s", ++number, static_cast<int>(name.length), name.text);
    }
    return result;
}

// Every array risk factor of the last rebuild, through the engine's array listing.
int print_arrays(RSKCON* con) {
    const RSKRTLIST* arrays = con->runtime_tables != nullptr ? &con->runtime_tables->array_list : nullptr;
    if (arrays == nullptr || arrays->count == 0) {
        xpsout("%n  No Array Variables are Defined.");
        return 0;
    }
    xpsout("%n  Listing of the %i Array Definitions", static_cast<int>(arrays->count));
    for (const RSKVARLINK* link = arrays->head; link != nullptr; link = link->next) rskaryp(con, link->variable);
    return 0;   // the listing's own answer is not used
}

// Every method, or the one named, through the engine's method listing.
int print_methods(RSKCON* con, const RSKNAMEREC* name) {
    auto list = engine_routine<EngineSlot::rsktrnl>();
    return list != nullptr ? list(con, name) : 1;
}

// The label the definition gave (LABEL=): the description of the object's catalog entry, which
// the header holds once the object is loaded.
void print_label(const RSKCATOBJ* header) {
    const RSKPROPS& properties = header->properties;
    if (properties.description != nullptr && properties.description_length > 0)
        xpmout(598, 2026, static_cast<int>(properties.description_length), properties.description);
}

// The object's heading (670/1033: kind word and name), then its rights: owner, group and the nine
// read, write and run rights of owner, group and all. The object is loaded first (its own read
// refusal is said there, once), so that the rights shown are those its catalog entry holds or, for
// an object defined in this step, its definer's. False when it could not be loaded: its listing
// is not tried.
bool print_heading(RSKCON* con, RSKCATOBJ* header, const char* word, int word_length) {
    constexpr int kReadRight = 4, kObjectScope = 2;
    const RSKNAMEREC& name = header->name.name;
    xpmout(670, 1033, word_length, word, static_cast<int>(name.length), name.text);
    const bool loaded = rssofiq(con, header, kReadRight) != nullptr;
    auto list_rights = catalog_routine<CatalogSlot::rssseca>();
    if (list_rights != nullptr)
        list_rights(con, &header->rights, header->environment, name.text, static_cast<int>(name.length),
                    header->kind, kObjectScope, 0);
    return loaded;
}

// Lists the object's record, loaded from the catalog when needed, with its label and its kind's
// listing.
template <typename Record>
int list_record(int (*list)(RSKCON*, Record*), RSKCON* con, RSKCATOBJ* header, bool labelled = false) {
    constexpr int kReadRight = 4;
    void* record = rssofiq(con, header, kReadRight);
    if (record != nullptr && labelled) print_label(header);
    return record != nullptr && list != nullptr ? list(con, static_cast<Record*>(record)) : 1;
}

// The objects of one object table of the current environment, in the table's order.
template <typename Visit>
int for_each_table_object(RSKCON* con, int table, Visit visit) {
    if (con->current_tables == nullptr) return 0;
    int count = 0;
    for (const RSKSYMBOL* symbol = con->current_tables->tables[table].list_head; symbol != nullptr;
         symbol = symbol->next_in_list, ++count)
        visit(static_cast<RSKCATOBJ*>(symbol->object));
    return count;
}

// The portfolio data sources, then the market data sources, each under its count.
int print_data_sources(RSKCON* con) {
    int result = 0;
    const auto list_all = [&](int table, auto list, const char* heading, const char* none) {
        const int count = for_each_table_object(con, table, [](RSKCATOBJ*) {});
        if (count == 0) {
            xpsout(none);
            return;
        }
        xpsout(heading, count);
        for_each_table_object(con, table, [&](RSKCATOBJ* header) {
            const int rc = list_record(list, con, header);
            if (rc > result) result = rc;
        });
    };
    list_all(RSKTAB_TDATA, engine_routine<EngineSlot::rskdatp>(), "%n  Listing of the %i Portfolio Data Sources.",
             "%n  No Portfolio Data Sources Defined.");
    list_all(RSKTAB_INPUTDS, engine_routine<EngineSlot::rskidsp>(), "%n  Listing of the %i Market Data Sources.",
             "%n  No Market Data Sources Defined.");
    return result;
}

int print_section(RSKCON* con, int bit) {
    switch (bit) {
    case kPrintPath: return rskpthp(con);
    case kPrintEnvironment: return rssenvp(con, 1);
    case kPrintOptions: return rskoptp(con, con->current_options, 3);
    case kPrintDataTypes: return rskcdpt(con);
    case kPrintRoles: return rskcdpr(con);
    case kPrintVariables: return rskvarp(con, nullptr, 0);
    case kPrintRiskFactors: return print_risk_factors(con);
    case kPrintArrays: return print_arrays(con);
    case kPrintCategories: return rskcatp(con);
    case kPrintCurrencies: return zozu::rskcurp(con, 0);
    case kPrintAllCurrencies: return zozu::rskcurp(con, 1);
    case kPrintFxRates: return rskfxp(con);
    case kPrintInstruments: return rskclbp(con, 0);
    case kPrintFunctions: {
        auto list = catalog_routine<CatalogSlot::rsspkgp>();
        return list != nullptr ? list(con) : unavailable("function");
    }
    case kPrintMethods: return print_methods(con, nullptr);
    case kPrintDsInfo: return print_data_sources(con);
    case kPrintModelSpecs: return rskmodp(con, kListModelSpecs);
    case kPrintModels: return rskmodp(con, kListModels);
    default: return 0;
    }
}

int print_instrument_file(RSKCON* con, RSKCATOBJ* header, int mode);

// A named object after its heading: loaded from the catalog when needed, then listed by its
// kind's routine.
int print_named_object(RSKCON* con, const ObjectKind& kind, RSKCATOBJ* header, const char* word, int word_length) {
    // Position sources and data sets, filters, the run objects and analyses, each through its
    // kind's listing.
    // REPORT= finds web reports too: each is listed by its own kind's routine.
    switch (kind.kind == RSKKIND_REPORT && header->kind == RSKKIND_WEBREPORT ? RSKKIND_WEBREPORT : kind.kind) {
    case RSKKIND_TSOURCE: return list_record(engine_routine<EngineSlot::rskposp>(), con, header, true);
    case RSKKIND_TDATA: return list_record(engine_routine<EngineSlot::rskdatp>(), con, header, true);
    // A filter's listing is its name and its WHERE clause (2181, 2183) alone; its label follows it.
    case RSKKIND_FILTER: {
        const int rc = list_record(engine_routine<EngineSlot::rskwhrp>(), con, header);
        if (rc == 0) print_label(header);
        return rc;
    }
    case RSKKIND_INPUTDS: return list_record(engine_routine<EngineSlot::rskidsp>(), con, header, true);
    case RSKKIND_OUTPUT: return list_record(engine_routine<EngineSlot::rskoutp>(), con, header, true);
    case RSKKIND_PROJECT: return list_record(engine_routine<EngineSlot::rskprjp>(), con, header, true);
    case RSKKIND_ANALYSIS: return list_record(engine_routine<EngineSlot::rskanlp>(), con, header, true);
    case RSKKIND_CROSSCLASS: return list_record(engine_routine<EngineSlot::rskccsp>(), con, header, true);
    case RSKKIND_PRATESET: return list_record(engine_routine<EngineSlot::rskprsp>(), con, header, true);
    case RSKKIND_TIMEGRID: return list_record(engine_routine<EngineSlot::rsktgdp>(), con, header, true);
    case RSKKIND_TRANSTATS: return list_record(engine_routine<EngineSlot::rsktsgp>(), con, header, true);
    case RSKKIND_REPORT: return list_record(engine_routine<EngineSlot::rskrepp>(), con, header, true);
    case RSKKIND_WEBREPORT: return list_record(engine_routine<EngineSlot::rskwebp>(), con, header, true);
    case RSKKIND_PARMATRIX: return list_record(engine_routine<EngineSlot::rskpmxp>(), con, header, true);
    // An instrument file (INSTDATA=) is listed whole, as PORTFILE= lists it.
    case RSKKIND_TFILE:
        print_label(header);
        return print_instrument_file(con, header, 3);
    default: break;
    }
    xebug("print_stmt: the listing of a %*s is not yet available.", word_length, word);
    return 1;
}

// The instrument file definition of that name; null when there is none.
RSKCATOBJ* find_instrument_file(RSKCON* con, const char* name, int length) {
    RSKNAMEREC key{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
    auto find = engine_routine<EngineSlot::rsktdf>();
    return find != nullptr ? find(con, &key) : nullptr;
}

// An instrument file definition listed through rsktdfp: its description, information member and
// first instruments, as `mode` asks.
int print_instrument_file(RSKCON* con, RSKCATOBJ* header, int mode) {
    constexpr int kReadRight = 4;
    auto* definition = static_cast<RSKTFILE*>(rssofiq(con, header, kReadRight));
    if (definition == nullptr) return 1;
    auto list = engine_routine<EngineSlot::rsktdfp>();
    // The first 50 instruments; a longer file ends its listing with 598/1756, which says how many
    // were printed of how many.
    constexpr int kListedInstruments = 50;
    return list != nullptr ? list(con, definition, nullptr, mode, kListedInstruments) : 1;
}

// An exchange-rate path named as its two currency codes, from then to, as the pair listing names it:
// "EURUSD", "EUR/USD" or "EUR->USD" (case does not matter). Listed as pair 1 when the environment
// has it, else 670/1032 and 1.
int print_fx_path(RSKCON* con, const char* name, int length) {
    char codes[6];
    int count = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '-' || c == '>' || c == ' ') continue;
        if (count == 6) {
            count = 7;  // too long: no pair
            break;
        }
        codes[count++] = static_cast<char>(std::toupper(c));
    }
    auto find = engine_routine<EngineSlot::rskfx>();
    auto list = engine_routine<EngineSlot::rskfxp1>();
    // The pair record keys currencies by their three-letter codes; the lookup takes the currency
    // the rate gives (the second code) before the one it is from.
    if (count != 6 || find == nullptr || list == nullptr || find(con, codes + 3, codes) == nullptr) {
        xpmlog(670, 1032);
        return 1;
    }
    list(con, codes + 3, codes);
    return 0;
}

}  // namespace

int print_stmt(RSKCON* con, statement_node* node) {
    static const int kSections[] = {
        kPrintPath, kPrintEnvironment, kPrintOptions, kPrintDataTypes, kPrintRoles, kPrintVariables,
        kPrintRiskFactors, kPrintArrays, kPrintCategories, kPrintCurrencies, kPrintAllCurrencies,
        kPrintFxRates, kPrintInstruments, kPrintFunctions, kPrintMethods, kPrintDsInfo,
        kPrintModelSpecs, kPrintModels,
    };
    int result = 0;
    bool all = qor_option_bit(node, kPrintBitAll);
    for (int bit : kSections) {
        if (!all && !qor_option_bit(node, bit)) continue;
        int rc = print_section(con, bit);
        if (rc > result) result = rc;
    }
    for_each_named_object(node, [&](const ObjectKind& kind, const char* name, int length, const char* word,
                                    int word_length) {
        void* found = find_object(con, kind, name, length);
        if (found == nullptr) {
            xpmlog(670, 1030, word_length, word, length, name, 5, "PRINT");
            if (result < 1) result = 1;
            return;
        }
        // Every kind PRINT names is an object of a table, found as its catalog header.
        if (kind.table < 0 || !print_heading(con, static_cast<RSKCATOBJ*>(found), word, word_length)) {
            if (result < 1) result = 1;
            return;
        }
        int rc = print_named_object(con, kind, static_cast<RSKCATOBJ*>(found), word, word_length);
        if (rc > result) result = rc;
    });
    for_each_name(node, kObjFx, [&](const char* name, int length) {
        if (length == 0) return;
        int rc = print_fx_path(con, name, length);
        if (rc > result) result = rc;
    });
    // PORTFILE= lists instrument files whole (description, information member, every instrument);
    // PORTINFO= their description and information member. Each under its heading and rights, as
    // PORTFOLIO= lists it.
    for (const auto& [field, mode] : {std::pair{kPrintPortFile, 3}, std::pair{kPrintPortInfo, 1}})
        for_each_name(node, field, [&, mode = mode](const char* name, int length) {
            if (length == 0) return;
            char word[64];
            const int word_length = kind_word(RSKKIND_TFILE, word);
            RSKCATOBJ* header = find_instrument_file(con, name, length);
            if (header == nullptr) {
                xpmlog(670, 1030, word_length, word, length, name, 5, "PRINT");
                if (result < 1) result = 1;
                return;
            }
            if (!print_heading(con, header, word, word_length)) {
                if (result < 1) result = 1;
                return;
            }
            int rc = print_instrument_file(con, header, mode);
            if (rc > result) result = rc;
        });
    // The named methods under one heading (598/89).
    bool method_heading = false;
    for_each_name(node, kObjMethod, [&](const char* name, int length) {
        if (length == 0) return;
        if (!method_heading) xpmout(598, 89);
        method_heading = true;
        RSKNAMEREC key{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
        int rc = print_methods(con, &key);
        if (rc > result) result = rc;
    });
    return result;
}

}  // namespace zozu

// PRICE and GETRATES: gather the statement's lists and output options and run the mark-to-market
// or rates driver. A driver that failed (or valued no position) fails the statement.
#include <cstring>
#include <string>
#include <initializer_list>

#include "engine/tables/projects_records.h"
#include "host/missing.h"
#include "host/print.h"
#include "procedure/engine_calls.h"
#include "procedure/operand_lists.h"
#include "procedure/price_stmts.h"
#include "procedure/run_currency.h"
#include "procedure/run_lists.h"
#include "procedure/zozu_dispatch.h"

namespace zozu {

namespace {

constexpr int kPortfolioField = 4, kFilterField = 5, kRftransField = 6, kMethodsField = 7;
constexpr int kCurrencyField = 12, kDataField = 16, kOutField = 19, kOutlibField = 20, kOutpathField = 21;

// The output options of a statement: name, path and the blank-padded library reference.
struct OutputOptions {
    RSKNAMEREC name;
    RSKNAMEREC path;
    char library[8];
};

OutputOptions output_options(const statement_node* node) {
    OutputOptions o{};
    const OperandText out = operand_text(node, kOutField);
    const OperandText path = operand_text(node, kOutpathField);
    const OperandText library = operand_text(node, kOutlibField);
    o.name = RSKNAMEREC{0, static_cast<uint16_t>(out.length), const_cast<char*>(out.text)};
    o.path = RSKNAMEREC{0, static_cast<uint16_t>(path.length), const_cast<char*>(path.text)};
    std::memset(o.library, ' ', sizeof o.library);
    std::memcpy(o.library, library.text, static_cast<size_t>(library.length < 8 ? library.length : 8));
    return o;
}

// OUT= names the run's output object, a directory of result data sets that the environment
// keeps by name (blanks and '/' in it become '_'). A two-level name such as WORK.PRICES reads like
// a data set but is no object name, and it would fail only when the output object is stored,
// after the run has written its results.
bool two_level_output_name(const OperandText& out) {
    for (int i = 0; i < out.length; ++i)
        if (out.text[i] == '.') return true;
    return false;
}

// Refuses an OUT= that is a two-level name (670/1186): 1, else 0.
int refuse_output_name(const statement_node* node, const char* statement) {
    const OperandText out = operand_text(node, kOutField);
    if (!two_level_output_name(out)) return 0;
    xpmlog(670, 1186, statement, out.length, out.text);
    return 1;
}

// The statement's result from the driver's: a positive code, or no position valued, fails it.
int statement_result(int driver) { return driver > 0 ? driver : (driver < 0 ? 1 : 0); }

}  // namespace

int price_stmt(RSKCON* con, statement_node* node) {
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    const OperandText portfolio = operand_text(node, kPortfolioField);
    if (portfolio.length == 0) {
        xpmlog(670, 1131);
        return 1;
    }
    if (refuse_output_name(node, "PRICE") != 0) return 1;
    const RSKNAMEREC name{0, static_cast<uint16_t>(portfolio.length), const_cast<char*>(portfolio.text)};
    if (rsktdf(con, &name) == nullptr) {
        xpmlog(670, 1130, portfolio.length, portfolio.text);
        return 1;
    }
    RSKNAMELIST sets{}, methods{}, sources{}, filters{};
    get_rftrans(con, qor_operand(node, kRftransField), &sets.head, &sets.tail);
    get_prmlist(con, qor_operand(node, kMethodsField), &methods.head, &methods.tail, "PRICE", kProjectMethods);
    get_idslist(con, qor_operand(node, kDataField), &sources.head, &sources.tail, "PRICE");
    get_filters(con, qor_operand(node, kFilterField), &filters.head, &filters.tail);
    const OutputOptions out = output_options(node);
    char code[4];
    const std::string refusal = run_currency_refusal(con, operand_text(node, kCurrencyField), code);
    if (!refusal.empty()) {
        xpslog("%1z%s", refusal.c_str());
        for (RSKNAMELIST* list : {&sets, &methods, &sources, &filters}) free_name_list(con, &list->head, &list->tail);
        return 1;
    }
    const int driver = rskmtm(con, &name, &filters, &sets, &methods, &sources, qor::missing(),
                              code[0] != '\0' ? code : nullptr, &out.name, &out.path, out.library);
    for (RSKNAMELIST* list : {&sets, &methods, &sources, &filters}) free_name_list(con, &list->head, &list->tail);
    return statement_result(driver);
}

int getrates_stmt(RSKCON* con, statement_node* node) {
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    if (refuse_output_name(node, "GETRATES") != 0) return 1;
    RSKNAMELIST sets{}, methods{}, sources{};
    get_rftrans(con, qor_operand(node, kRftransField), &sets.head, &sets.tail);
    get_prmlist(con, qor_operand(node, kMethodsField), &methods.head, &methods.tail, "GETRATES", kProjectMethods);
    const OutputOptions out = output_options(node);
    get_idslist(con, qor_operand(node, kDataField), &sources.head, &sources.tail, "GETRATES");
    const int driver = rskrate(con, &sets, &methods, &sources, qor::missing(), &out.name, &out.path, out.library);
    for (RSKNAMELIST* list : {&sets, &methods, &sources}) free_name_list(con, &list->head, &list->tail);
    return statement_result(driver);
}

}  // namespace zozu

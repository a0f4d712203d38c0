// The bridge's option parser. The text holds blank-separated items, NAME or NAME=value,
// names in any case; an item the bridge does not honour is refused by name, so that an option
// a user wrote never silently does nothing.
#include "runtime/nlobridge/option_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/print.h"

namespace qor::nlo {

namespace {

// One option as the parser split it. has_value is set by any '=' in the item, so "NAME=" at the
// end of the text gives an item with a value that is empty, which then fails the number checks
// rather than being read as NAME alone.
struct Item {
    std::string name;    // upper case
    std::string value;   // as written, quotes removed
    bool has_value = false;
};

std::string upper(std::string text) {
    // Each byte goes through unsigned char first, because std::toupper takes only values an
    // unsigned char can hold (or EOF), and a byte above 127 would otherwise arrive negative.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Splits the text into items; "NAME = value" is taken as "NAME=value".
std::vector<Item> split_items(const char* text) {
    // First pass: words are the runs between whitespace, and runs of blanks give no empty word, so
    // every word has at least one character; the w[0] test below relies on this. Quotes do not
    // group words, so a value cannot hold a blank.
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text; *p; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<Item> items;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string w = words[i];
        // A lone "=" gives the next word to the item before it, when that item has no value yet:
        // "MAXITER = 50" gives words MAXITER, =, 50 and one item MAXITER with value 50. A lone "="
        // as the last word falls to the next case and gives that item an empty value.
        if (w == "=" && !items.empty() && !items.back().has_value && i + 1 < words.size()) {
            items.back().value = words[++i];
            items.back().has_value = true;
            continue;
        }
        // A word that starts with '=' is the value of the item before it: "GCONV =1e-6" gives
        // GCONV with value 1e-6.
        if (w[0] == '=' && !items.empty() && !items.back().has_value) {
            items.back().value = w.substr(1);
            items.back().has_value = true;
            continue;
        }
        Item item;
        // With no '=', substr(0, npos) takes the whole word as the name. "NAME=" followed by a
        // word takes that word as its value whatever it is, so "FTOL= 0.01" gives FTOL with value
        // 0.01.
        size_t eq = w.find('=');
        item.name = upper(w.substr(0, eq));
        if (eq != std::string::npos) {
            item.has_value = true;
            item.value = w.substr(eq + 1);
            if (item.value.empty() && i + 1 < words.size()) item.value = words[++i];
        }
        items.push_back(item);
    }
    // Quotes are taken off only when the value starts and ends with the same quote character and
    // is at least two long; "''" becomes empty, and a single quote is left in place.
    for (Item& item : items) {
        std::string& v = item.value;
        if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
    }
    return items;
}

// Exact, case-sensitive comparison; the names passed in are already upper case.
bool is_one_of(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// The whole text must be a number: an empty text, trailing characters such as "1e-6x", an ERANGE
// from strtod, and the infinities and NaN that strtod accepts are all refused, and *value is left
// unchanged.
bool parse_number(const std::string& text, double* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// A count is any whole number from 0 to 2147483647 in a form strtod reads, so "1e3" gives 1000,
// while "2.5", "-1" and "3e9" are refused.
bool parse_count(const std::string& text, int32_t* value) {
    double v = 0;
    if (!parse_number(text, &v) || v < 0 || v > 2147483647.0 || v != std::floor(v)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

int refuse(qor_nlo_handle* handle, const char* format, const std::string& name,
           const std::string& value = std::string()) {
    // Every format has at most two %s, and name and value are always both passed, so a format with
    // one %s just leaves the value unused. The message is cut to the size of handle->message.
    std::snprintf(handle->message, sizeof handle->message, format, name.c_str(), value.c_str());
    xpslog("%1z%s", handle->message);
    // Answers 1 so that callers can return refuse(...) directly as their own failure.
    return 1;
}

// Applies one item to the options; 0, or 1 after refusing it.
int apply_item(qor_nlo_handle* handle, qor_nlo_options* o, const Item& item) {
    const std::string& name = item.name;
    // An empty name comes from text that starts with a value, such as "= 5": the lone "=" becomes
    // an item with an empty name, and the "5" after it is its value.
    if (name.empty()) return refuse(handle, "NLOPTIONS value \"%s%s\" has no option name.", item.value);
    const char* bad_value = "NLOPTIONS option %s has the value \"%s\", which the qornlobr bridge cannot use.";

    // Options without a value: the print options and technique names written alone.
    if (!item.has_value) {
        if (is_one_of(name, {"NOPRINT"})) { o->print_level = 0; return 0; }
        if (is_one_of(name, {"PSHORT", "PSH", "SHORT", "PSUMMARY", "PSUM", "SUMMARY"})) {
            o->print_level = 1;
            return 0;
        }
        if (is_one_of(name, {"PALL", "ALL", "PLONG", "LONG", "PHISTORY", "PHIS", "HISTORY"})) {
            o->print_level = 2;
            return 0;
        }
        // NONE and NO give technique 0 here, which counts as a success.
        int technique = technique_of_name(name.c_str());
        if (technique >= 0) { o->technique = technique; return 0; }
        // These names are honoured only with a value, so they get their own message instead of
        // "not supported".
        if (is_one_of(name, {"TECH", "TECHNIQUE", "MAXITER", "MAXIT", "MAXFUNC", "MAXFU", "MAXTIME",
                             "GCONV", "GTOL", "ABSGCONV", "ABSGTOL", "FCONV", "FTOL", "ABSFCONV",
                             "ABSFTOL", "XCONV", "XTOL", "ABSXCONV", "ABSXTOL", "ABSCONV", "ABSTOL"}))
            return refuse(handle, "NLOPTIONS option %s needs a value.", name);
        return refuse(handle, "NLOPTIONS option %s is not supported by the qornlobr bridge.", name);
    }

    if (is_one_of(name, {"TECH", "TECHNIQUE"})) {
        // Only the value is upper-cased here, so "tech=quanew" works the same as "TECH=QUANEW".
        int technique = technique_of_name(upper(item.value).c_str());
        if (technique < 0) return refuse(handle, bad_value, name, item.value);
        o->technique = technique;
        return 0;
    }
    if (is_one_of(name, {"PALL"})) {   // written with a value in the grammar; the value is not read
        o->print_level = 2;
        return 0;
    }
    if (is_one_of(name, {"MAXITER", "MAXIT"}))
        return parse_count(item.value, &o->max_iterations) ? 0 : refuse(handle, bad_value, name, item.value);
    if (is_one_of(name, {"MAXFUNC", "MAXFU"}))
        return parse_count(item.value, &o->max_function_calls) ? 0 : refuse(handle, bad_value, name, item.value);

    // From here on, each honoured option takes a number. An unknown name whose value is not a
    // number is reported as unsupported, as in "FOO=bar"; an unknown name with a number, as in
    // "FOO=3", gets through to the slot lookup and is refused there.
    double value = 0;
    if (!parse_number(item.value, &value)) {
        bool known = is_one_of(name, {"MAXTIME", "GCONV", "GTOL", "ABSGCONV", "ABSGTOL", "FCONV", "FTOL",
                                      "ABSFCONV", "ABSFTOL", "XCONV", "XTOL", "ABSXCONV", "ABSXTOL",
                                      "ABSCONV", "ABSTOL"});
        return known ? refuse(handle, bad_value, name, item.value)
                     : refuse(handle, "NLOPTIONS option %s is not supported by the qornlobr bridge.", name);
    }
    // ABSCONV takes any finite number, negative ones included; its default is -1e308.
    if (is_one_of(name, {"ABSCONV", "ABSTOL"})) { o->absconv = value; return 0; }

    double* slot = nullptr;
    bool positive = true;   // tolerances that the solver needs above 0
    if (is_one_of(name, {"MAXTIME"})) { slot = &o->max_time; positive = false; }
    else if (is_one_of(name, {"GCONV", "GTOL"})) slot = &o->gconv;
    else if (is_one_of(name, {"ABSGCONV", "ABSGTOL"})) slot = &o->absgconv;
    else if (is_one_of(name, {"FCONV", "FTOL"})) { slot = &o->fconv; positive = false; }
    else if (is_one_of(name, {"ABSFCONV", "ABSFTOL"})) { slot = &o->absfconv; positive = false; }
    else if (is_one_of(name, {"XCONV", "XTOL"})) { slot = &o->xconv; positive = false; }
    else if (is_one_of(name, {"ABSXCONV", "ABSXTOL"})) { slot = &o->absxconv; positive = false; }
    if (!slot) return refuse(handle, "NLOPTIONS option %s is not supported by the qornlobr bridge.", name);
    // Negative values are refused for every tolerance and for MAXTIME, and zero only for GCONV and
    // ABSGCONV: GCONV=0 is refused while FCONV=0 is kept.
    if (value < 0 || (positive && value == 0)) return refuse(handle, bad_value, name, item.value);
    *slot = value;
    return 0;
}

}  // namespace

void default_options(qor_nlo_options* options) {
    // owner is the one field kept across the reset; everything else is value-initialised first, so
    // any field not set below is zero.
    void* owner = options->owner;
    *options = qor_nlo_options{};
    options->owner = owner;
    options->minimise = 1;
    options->difference = 1;
    options->max_iterations = 3000;
    options->gconv = 1e-8;
    options->absgconv = 1.0;
    options->absconv = -1e308;
    // -1 means the option text chose no print level, so table_printed falls back to the output
    // settings' level.
    options->print_level = -1;
}

int technique_of_name(const char* name) {
    // A null name is taken as empty, which matches no name and gives -1.
    std::string n = name ? name : "";
    if (is_one_of(n, {"NEWRAP", "NRA", "NRRIDG", "NRR", "TRUREG", "TR", "LEVMAR", "LM"}))
        return QOR_NLO_TECH_NEWTON;
    if (is_one_of(n, {"QUANEW", "QN", "DBLDOG", "DD", "HYQUAN", "HQN"})) return QOR_NLO_TECH_QUASI_NEWTON;
    if (is_one_of(n, {"CONGRA", "CG"})) return QOR_NLO_TECH_LARGE_QUASI_NEWTON;
    if (is_one_of(n, {"NMSIMP", "NMS"})) return QOR_NLO_TECH_SMALL_CONSTRAINED;
    if (is_one_of(n, {"NONE", "NO"})) return 0;
    return -1;
}

int parse_option_text(qor_nlo_handle* handle, const char* text) {
    // A null handle answers 1 without a message, since there is nowhere to write one.
    if (!handle) return 1;
    handle->message[0] = '\0';
    // A null text holds no options: success, with the message already cleared.
    if (!text) return 0;
    // All or nothing: the items go to a copy that replaces the options only when every one holds.
    qor_nlo_options options = handle->options;
    for (const Item& item : split_items(text))
        if (apply_item(handle, &options, item) != 0) return 1;
    // Reached only when every item applied, so a refused item leaves handle->options just as it
    // was, with the reason in handle->message.
    handle->options = options;
    return 0;
}

}  // namespace qor::nlo

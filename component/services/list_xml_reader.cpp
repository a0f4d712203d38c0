// Reading list XML documents into host lists through the host's XML reader. Each element's text
// is collected to the element's end (the reader hands long texts and texts with entity
// references over in pieces); each element records whether it opened a list, so that its end
// closes exactly that list.
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "component/services/list_xml.h"
#include "component/services/text_encoding.h"
#include "host/missing.h"
#include "host/xml.h"

namespace {

enum class Kind { ignored, number, string, list, root };

struct Element {
    Kind kind = Kind::ignored;
    int position = 0;            // the item's position in the list it went into (number, string)
    qor_list* list = nullptr;    // the list the item went into
    bool nil = false;
    bool base64 = false;
    bool opened_list = false;    // a list element that became the current list
    std::string name;            // the item's name, for a refusal that names it
    std::string text;
};

struct Reader {
    std::vector<qor_list*> lists;      // current list last
    std::vector<Element> elements;     // open elements, innermost last
    bool failed = false;
    std::string why;
    int list_depth = 0;

    void fail(const std::string& reason) {
        if (!failed) why = reason;
        failed = true;
    }
};

bool is_true(const char* value) { return std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0; }

void on_start(void* user, const char* name, const char** attributes) {
    auto& r = *static_cast<Reader*>(user);
    r.elements.emplace_back();
    Element& e = r.elements.back();
    if (r.failed) return;
    std::string item_name;
    bool name_base64 = false;
    bool root = false;
    for (const char** a = attributes; a && a[0]; a += 2) {
        const char* key = a[0];
        const char* value = a[1];
        if (std::strcmp(key, "n") == 0) item_name = value;
        else if (std::strcmp(key, "xmlns:xsi") == 0) root = true;
        else if (std::strcmp(key, "xsi:nil") == 0) e.nil = is_true(value);
        else if (std::strcmp(key, "encoding") == 0) e.base64 = std::strcmp(value, "base64") == 0;
        else if (std::strcmp(key, "name-encoding") == 0) name_base64 = std::strcmp(value, "base64") == 0;
    }
    // The element with the namespace attribute (the root) gives its items to the current list.
    if (root) {
        e.kind = Kind::root;
        return;
    }
    if (name_base64) {
        std::string decoded;
        if (!svc_base64_decode(item_name, &decoded)) {
            r.fail("an item name in base64 does not decode");
            return;
        }
        item_name = decoded;
    }
    qor_list* current = r.lists.back();
    e.name = item_name.substr(0, 40);
    int rc = 0;
    switch (name[0]) {
    case 'N':
        e.kind = Kind::number;
        rc = slinsd(current, e.nil ? qor::missing() : 0.0, QOR_SL_APPEND, item_name);
        break;
    case 'S':
        e.kind = Kind::string;
        rc = slinsc(current, "", QOR_SL_APPEND, item_name);
        break;
    case 'L': {
        e.kind = Kind::list;
        if (r.list_depth + 1 >= QOR_SL_DEPTH_MAX) {
            r.fail("lists nested too deep");
            return;
        }
        qor_list* sublist = nullptr;
        const qor_list_id id = slnewl(&sublist, nullptr, 84);
        if (id == 0) {
            r.fail("out of memory");
            return;
        }
        rc = slinsl(current, id, QOR_SL_APPEND, item_name);
        // The parent holds the sublist now; the reader's own claim is given up.
        slfree(id, 0);
        if (rc == 0 && !e.nil) {
            r.lists.push_back(sublist);
            ++r.list_depth;
            e.opened_list = true;
        }
        break;
    }
    default: return;   // any other element is ignored; its children still count
    }
    if (rc != 0) {
        r.fail("an item cannot be added");
        return;
    }
    e.list = current;
    e.position = slcnt(current);
    if (e.kind == Kind::list) e.position = 0;
}

void on_text(void* user, const char* text, int length) {
    auto& r = *static_cast<Reader*>(user);
    if (r.failed || r.elements.empty()) return;
    Element& e = r.elements.back();
    if (e.kind == Kind::number || e.kind == Kind::string) e.text.append(text, static_cast<size_t>(length));
}

// The forms a number element may take: a decimal number with an optional exponent, or the
// infinities as the writer gives them (INF, -INF). strtod would also take NaN, nan(...),
// "infinity" and hexadecimal forms; none of them is a number of a request.
bool decimal_or_infinity(const std::string& text) {
    size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (strcasecmp(text.c_str() + at, "INF") == 0) return true;
    auto digits = [&] {
        const size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - from;
    };
    size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    return at == text.size();
}

// A number element's text; an empty or blank one is refused by the caller (a missing value is
// written in the nil form, never as nothing).
bool read_number(std::string_view text, double* value) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    const size_t last = text.find_last_not_of(" \t\r\n");
    const std::string whole(text.substr(first, last - first + 1));
    if (!decimal_or_infinity(whole)) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(whole.c_str(), &end);
    if (end != whole.c_str() + whole.size()) return false;
    // A value beyond the double range is refused rather than read as infinity or zero.
    if (errno == ERANGE && (v == HUGE_VAL || v == -HUGE_VAL)) return false;
    *value = v;
    return true;
}

void on_end(void* user, const char* /*name*/) {
    auto& r = *static_cast<Reader*>(user);
    if (r.elements.empty()) return;
    Element e = std::move(r.elements.back());
    r.elements.pop_back();
    if (r.failed) return;
    if (e.opened_list) {
        r.lists.pop_back();
        --r.list_depth;
        return;
    }
    if (e.nil || e.position == 0) return;
    if (e.kind == Kind::string) {
        if (e.base64) {
            std::string bytes;
            if (!svc_base64_decode(e.text, &bytes)) {
                r.fail("a string in base64 does not decode");
                return;
            }
            e.text = std::move(bytes);
        }
        if (slsitmc(e.list, e.position, e.text) != 0) r.fail("a string cannot be set");
    } else if (e.kind == Kind::number) {
        double value = 0;
        if (e.text.find_first_not_of(" \t\r\n") == std::string::npos) {
            r.fail("the number element \"" + e.name + "\" is empty: a missing value is written xsi:nil=\"true\"");
            return;
        }
        if (!read_number(e.text, &value)) {
            r.fail("the number element \"" + e.name + "\" holds \"" + e.text.substr(0, 40) +
                   "\", which is not a number");
            return;
        }
        if (slsitmd(e.list, e.position, value) != 0) r.fail("a number cannot be set");
    }
}

}  // namespace

bool svc_read_document(qor_list* into, std::string_view text, std::string* why) {
    slclear(into);
    Reader r;
    r.lists.push_back(into);
    const qor_xml_callbacks callbacks{on_start, on_end, on_text};
    qor_xml_parser* parser = qor_xml_create(&callbacks, &r);
    if (!parser) {
        if (why) *why = "no XML reader";
        return false;
    }
    char status[256] = {};
    const int rc = qor_xml_parse(parser, text.data(), text.size(), status, sizeof status);
    qor_xml_free(parser);
    if (rc != 0 || r.failed) {
        if (why) *why = rc != 0 ? std::string(status) : r.why;
        slclear(into);
        return false;
    }
    return true;
}

// Writing list XML documents into the reply buffer: the header with status and message, items
// as elements with escaped names, values in CDATA (a "]]>" split across two sections) or, when
// XML cannot carry them, base64 with an encoding attribute, and numbers in a form that reads back
// to the same double.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "component/services/list_xml.h"
#include "component/services/text_encoding.h"
#include "host/missing.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// A reply length is handed out as 32 bits: a document must stay below 2 GiB.
constexpr size_t kReplyLimit = static_cast<size_t>(std::numeric_limits<int32_t>::max());

struct Writer {
    svc_reply_buffer& reply;
    bool ok = true;

    void put(std::string_view text) {
        if (ok && !svc_reply_append(reply, text)) ok = false;
    }
    void indent(int level) {
        for (int i = 0; i < level; ++i) put("  ");
    }

    // " n="name"", escaped; a name XML cannot carry goes in base64 with name-encoding.
    void name_attribute(std::string_view name) {
        if (name.empty()) return;
        if (svc_is_xml_text(name)) {
            put(" n=\"");
            put(svc_xml_escape(name, true));
            put("\"");
        } else {
            put(" n=\"");
            put(svc_base64_encode(name));
            put("\" name-encoding=\"base64\"");
        }
    }

    void string_item(std::string_view name, std::string_view value, int level) {
        indent(level);
        put("<S");
        name_attribute(name);
        if (value.empty()) {
            put(" xsi:nil=\"true\" />\n");
            return;
        }
        if (svc_is_xml_text(value)) {
            put("><![CDATA[");
            // "]]>" would end the section: it is split across two.
            for (size_t at = 0;;) {
                const size_t end = value.find("]]>", at);
                if (end == std::string_view::npos) {
                    put(value.substr(at));
                    break;
                }
                put(value.substr(at, end - at + 2));
                put("]]><![CDATA[");
                at = end + 2;
            }
            put("]]></S>\n");
        } else {
            put(" encoding=\"base64\">");
            put(svc_base64_encode(value));
            put("</S>\n");
        }
    }

    void number_item(std::string_view name, double value, int level) {
        indent(level);
        put("<N");
        name_attribute(name);
        if (qor::is_missing(value)) {
            put(" xsi:nil=\"true\" />\n");
            return;
        }
        put(">");
        put(svc_number_text(value));
        put("</N>\n");
    }

    // The items of a list one level below `level`; false beyond the depth limit.
    void items(const qor_list* list, int level) {
        if (level > QOR_SL_DEPTH_MAX) {
            ok = false;
            return;
        }
        const int count = slcnt(list);
        for (int at = 1; at <= count && ok; ++at) {
            std::string_view name;
            char type = 0;
            slni(list, at, &name);
            slityp(list, at, &type);
            if (type == QOR_SL_CHAR) {
                std::string_view value;
                slitmc(list, at, &value);
                string_item(name, value, level + 1);
            } else if (type == QOR_SL_NUMBER) {
                double value = 0;
                slitmd(list, at, &value);
                number_item(name, value, level + 1);
            } else if (type == QOR_SL_LIST) {
                qor_list* sublist = nullptr;
                slitml(list, at, &sublist);
                indent(level + 1);
                put("<L");
                name_attribute(name);
                if (!sublist || slcnt(sublist) == 0) {
                    put(" xsi:nil=\"true\" />\n");
                    continue;
                }
                put(">\n");
                items(sublist, level + 1);
                indent(level + 1);
                put("</L>\n");
            } else {
                ok = false;
            }
        }
    }
};

}  // namespace

bool svc_reply_append(svc_reply_buffer& reply, std::string_view text) {
    const size_t n = text.size();
    if (reply.capacity - reply.used < n) {
        const size_t grown = reply.capacity + 2 * n;
        // The buffer is the C heap's; the host's allocation-failure hook covers it like a pool.
        char* data = reply.used + n > kReplyLimit || qor_fail_this_allocation()
                         ? nullptr
                         : static_cast<char*>(std::realloc(reply.data, grown));
        if (!data) {
            xpslog("%1zMemory error.");
            std::free(reply.data);
            reply = svc_reply_buffer{};
            return false;
        }
        reply.data = data;
        reply.capacity = grown;
    }
    if (n != 0) std::memcpy(reply.data + reply.used, text.data(), n);
    reply.used += n;
    return true;
}

std::string svc_number_text(double value) {
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (std::isnan(value)) return "NaN";
    char text[400];
    // The fixed form of thirty decimals, where it carries the value exactly and stays short.
    if (std::fabs(value) < 1e30) {
        std::snprintf(text, sizeof text, "%30.30f", value);
        if (std::strtod(text, nullptr) == value && std::signbit(std::strtod(text, nullptr)) == std::signbit(value))
            return text;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*E", digits - 1, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

bool svc_write_document(svc_reply_buffer& reply, int status, std::string_view message, const qor_list* list) {
    reply.used = 0;
    Writer w{reply};
    w.put("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n");
    w.put("<L xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"slist.xsd\">\n");
    // 0 success, 1 failure; CheckFile also answers 2 (a valid name of a file that does not exist).
    w.put(status == 0 ? "  <N n=\"status\">0</N>\n" : status == 2 ? "  <N n=\"status\">2</N>\n" : "  <N n=\"status\">1</N>\n");
    if (message.empty()) w.put("  <S n=\"message\" xsi:nil=\"true\"/>\n");
    else w.string_item("message", message, 1);
    if (list) {
        w.indent(1);
        w.put("<L");
        if (slcnt(list) == 0) {
            w.put(" xsi:nil=\"true\" />\n");
        } else {
            w.put(">\n");
            w.items(list, 1);
            w.indent(1);
            w.put("</L>\n");
        }
    }
    w.put("</L>");
    if (!w.ok) reply.used = 0;
    return w.ok;
}

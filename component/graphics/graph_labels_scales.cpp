// Graph labels, formats and scales (see graph_labels_scales.h).
#include "component/graphics/graph_labels_scales.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/strings/fields.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// 2^-53 and one unit above it: values up to it count as zero for the scale.
constexpr double kScaleFloor = 1.110223024625157e-16;
// The relative tolerance with which a scale counts as a round power of ten.
constexpr double kScaleTolerance = 1.110223024625157e-13;

// Each entry 8 characters and a NUL, so that a search for an 8-character name matches whole
// entries only.
constexpr char kDateFormats[] =
    "DATE    \0DAY     \0DDMMYY  \0DOWNAME \0JULDAY  \0JULIAN  \0MMDDYY  \0MMYY    \0"
    "MMYYC   \0MMYYD   \0MMYYP   \0MMYYS   \0MMYYN   \0MONNAME \0MONTH   \0MONYY   \0"
    "QTR     \0QTRR    \0NENGO   \0WEEKDATE\0WEEKDATX\0WEEKDAY \0WORDDATE\0WORDDATX\0"
    "YEAR    \0YYMM    \0YYMMC   \0YYMMD   \0YYMMP   \0YYMMS   \0YYMMN   \0YYMON   \0"
    "YYMMDD  \0YYQ     \0YYQC    \0YYQD    \0YYQP    \0YYQS    \0YYQN    \0YYQR    \0"
    "YYQRC   \0YYQRD   \0YYQRP   \0YYQRS   \0YYQRN   ";
// Same layout as kDateFormats; a match in this table makes zintfmx return 2 rather than 1.
constexpr char kDateTimeFormats[] =
    "DATETIME\0HHMM    \0HOUR    \0MMSS    \0TIME    \0TOD     \0DTYEAR  \0DTYYQC  \0"
    "DTMONYY \0DTWKDATX";
// sizeof counts the literal's closing NUL, so every entry, the last one included, takes 9 bytes.
static_assert(sizeof kDateFormats == 45 * 9, "45 date formats of 8 characters and a NUL");
static_assert(sizeof kDateTimeFormats == 10 * 9, "10 datetime formats of 8 characters and a NUL");

// A relative comparison with c taken as positive: 1000.0000000001 counts as 1e3, while 1001 does
// not.
bool scale_is(double s, double c) {
    return std::fabs(s - c) <= std::max(std::fabs(s), c) * kScaleTolerance;
}

// Drops trailing blanks and NULs without moving the text; all blanks gives 0.
int strip_length(const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

// A message of table 598 into a 256-byte buffer, then into the named character item.
int set_message_item(qor_list* list, std::string_view item, int number, ...) {
    char buffer[kGraphTextMax];
    va_list args;
    va_start(args, number);
    char format[1024];
    int length = 0;
    // When the message cannot be fetched, the item is set to an empty text.
    int rc = xpmtext(kGraphMessageTable, number, format, sizeof format, &length);
    int written = 0;
    if (rc == 0) {
        written = qor_vformat(buffer, sizeof buffer, format, args);
        // The count is capped one below the buffer, so the view never reaches past it; a negative
        // count gives an empty item.
        written = std::min(written, static_cast<int>(sizeof buffer) - 1);
    } else {
        buffer[0] = '\0';
    }
    va_end(args);
    return slsnc(list, item, std::string_view(buffer, static_cast<size_t>(std::max(written, 0))));
}

// The same as an insertion at the end of the list.
int insert_message_item(qor_list* list, std::string_view item, int number, ...) {
    char buffer[kGraphTextMax];
    va_list args;
    va_start(args, number);
    char format[1024];
    int length = 0;
    int written = 0;
    // On a failed lookup written stays 0, so an empty value is still inserted under item.
    if (xpmtext(kGraphMessageTable, number, format, sizeof format, &length) == 0) {
        written = qor_vformat(buffer, sizeof buffer, format, args);
        written = std::min(written, static_cast<int>(sizeof buffer) - 1);
    }
    va_end(args);
    return slinsc(list, std::string_view(buffer, static_cast<size_t>(std::max(written, 0))),
                  QOR_SL_APPEND, item);
}

// Null when descriptions has no sublist of that name.
qor_list* description_of(qor_list* descriptions, std::string_view name) {
    qor_list* found = nullptr;
    if (slgnl(descriptions, name, &found) != 0) return nullptr;
    return found;
}

}  // namespace

// The code argument is ignored: every failure maps to kGraphFailureMessage, which is logged only
// when log is non-zero.
int rcmsg(int /*code*/, int log) {
    if (log != 0) xpmlog(kGraphMessageTable, kGraphFailureMessage);
    return kGraphFailureMessage;
}

// Writes the format name, then the width's text, a dot and the decimals' text; a zero width or
// zero decimals adds nothing, so a name with neither gives "name.", and a null variable gives ".".
// The result is not NUL-terminated when it fills size, so callers use the returned length.
int getfmt(const qor_var_desc* variable, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    // The 16 extra bytes leave room for the two numbers and the dot after a name of up to
    // QOR_VAR_NAME_MAX.
    char text[QOR_VAR_NAME_MAX + 16];
    int length = 0;
    if (variable != nullptr) {
        int name_length = std::clamp<int>(variable->format_length, 0, QOR_VAR_NAME_MAX);
        std::memcpy(text, variable->format, static_cast<size_t>(name_length));
        length = name_length;
        if (variable->format_width != 0)
            length += wzcichr(variable->format_width, text + length);
        text[length++] = '.';
        if (variable->format_decimals != 0)
            length += wzcichr(variable->format_decimals, text + length);
    } else {
        text[length++] = '.';
    }
    // Only what fits, with its NUL when there is room for one.
    int kept = static_cast<int>(std::min<size_t>(static_cast<size_t>(length), size));
    std::memcpy(buffer, text, static_cast<size_t>(kept));
    if (static_cast<size_t>(kept) < size) buffer[kept] = '\0';
    return kept;
}

int zintfmx(const char* name) {
    if (name == nullptr) return 0;
    char upper[8];
    // Exactly 8 bytes are read, not up to a NUL; a shorter name must be blank-padded, as
    // format_name8 does.
    for (int i = 0; i < 8; ++i) {
        char c = name[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (wzstndx(kDateFormats, sizeof kDateFormats, upper, 8) >= 0) return 1;
    if (wzstndx(kDateTimeFormats, sizeof kDateTimeFormats, upper, 8) >= 0) return 2;
    return 0;
}

// Returns the power of 1000 for the largest absolute value that is present, as scale text reads
// it. Missing, NaN and infinite values are skipped; if none remain the result is missing. For
// 2,500,000, log10 is 6.40, divided by 3 is 2.13, floored to 2, giving 1e6.
double getscale(int64_t count, const double* values) {
    double largest = qor::missing();
    for (int64_t i = 0; values != nullptr && i < count; ++i) {
        if (qor::is_missing(values[i]) || std::isnan(values[i])) continue;
        double x = std::fabs(values[i]);
        if (std::isinf(x)) continue;
        if (qor::is_missing(largest) || x > largest) largest = x;
    }
    if (qor::is_missing(largest)) return qor::missing();
    // All-zero or near-zero data keeps a scale of 1 rather than a vanishing power.
    if (largest <= kScaleFloor) return 1;
    // An exact power of 1000 stays in the lower step: its quotient falls just below the whole
    // number. Below 1 the step is one further down (0.5 gives 10^-6).
    double e = std::floor(std::log(largest) / 2.302585092994046 / 3);
    if (e < 0) e -= 1;
    return std::pow(10.0, 3 * e);
}

// buffer must hold kGraphTextMax+1 bytes; on return, the first length bytes are the text followed
// by blank padding. A scale that is missing, 0 or 1 prints only the unit as an 8-character field.
// A round scale uses its message, and any other scale prints as "(%g unit)". The return is the
// kept length.
int graph_scale_text(double scale, const char unit[8], char* buffer) {
    std::memset(buffer, ' ', kGraphTextMax);
    buffer[kGraphTextMax] = '\0';
    static constexpr struct { double value; int message; } kRoundScales[] = {
        {1e-12, 7360}, {1e-9, 7361}, {1e-6, 7362}, {1e-3, 7363},
        {1e3, 7364}, {1e6, 7365}, {1e9, 7366}, {1e12, 7367},
    };
    int length = 0;
    if (qor::is_missing(scale) || scale_is(scale, 1) || scale == 0) {
        length = xpsstr(buffer, kGraphTextMax + 1, "(%8b)", unit);
    } else {
        int message = 0;
        for (const auto& round : kRoundScales)
            if (scale_is(scale, round.value)) {
                message = round.message;
                break;
            }
        // The message's own text as a format: the scale text is part of a title, which never
        // carries the message's number, whatever the log shows.
        char format[kGraphTextMax + 1];
        int format_length = 0;
        if (message != 0 && xpmtext(kGraphMessageTable, message, format, sizeof format, &format_length) == 0)
            length = xpsstr(buffer, kGraphTextMax + 1, format, unit);
        else
            length = xpsstr(buffer, kGraphTextMax + 1, "(%g %8b)", scale, unit);
    }
    // The clamp keeps a negative or overlong count within the buffer before the pass below.
    length = std::clamp(length, 0, kGraphTextMax);
    // Without a unit (a run without a currency) the text reads "(thousands)", and nothing at all
    // for a scale of 1: no blank before a closing parenthesis, no empty pair.
    int kept = 0;
    // Compacts in place. With a blank unit and scale 1, "(        )" first loses its blanks before
    // ')', becoming "()", and then the pair is dropped, so kept is 0.
    for (int k = 0; k < length; ++k) {
        if (buffer[k] == ')')
            while (kept > 0 && buffer[kept - 1] == ' ') --kept;
        if (buffer[k] == ')' && kept > 0 && buffer[kept - 1] == '(') {
            --kept;
            continue;
        }
        buffer[kept++] = buffer[k];
    }
    // The bytes freed by compaction are blanked again so no leftover characters follow the kept
    // text.
    std::memset(buffer + kept, ' ', static_cast<size_t>(length - kept));
    return kept;
}

// Returns 1 as soon as any description has a non-zero DATEFMT; items that are not lists, and
// descriptions without DATEFMT, count as no date.
int checkdateformat(qor_pool* pool, qor_list* descriptions) {
    int count = slcnt(descriptions);
    for (int i = 1; i <= count; ++i) {
        qor_list* description = nullptr;
        if (slitml(descriptions, i, &description) != 0 || description == nullptr) continue;
        (void)pool;
        int32_t date_format = 0;
        slgni(description, "DATEFMT", &date_format, 0);
        if (date_format != 0) return 1;
    }
    return 0;
}

// Rebuilds formats and labels for the columns of the first data row, matched by name to
// descriptions. Only the first two columns get a format, and with date_only set only a date
// format. After a failed insert both lists are cleared again, so a partial list is never left
// behind.
int setfmtlab(qor_pool* /*pool*/, qor_list* descriptions, qor_list* data, int date_only,
              qor_list* formats, qor_list* labels) {
    if (formats == nullptr && labels == nullptr) return GRAPH_LABEL_NOTHING;
    if (formats != nullptr) slclear(formats, 128);
    if (labels != nullptr) slclear(labels, 128);
    qor_list* row = nullptr;
    // The outputs are already cleared, so "nothing" still leaves them empty.
    if (slcnt(descriptions) == 0 || slcnt(data) == 0 || slitml(data, 1, &row) != 0 || row == nullptr)
        return GRAPH_LABEL_NOTHING;
    int failed = 0;
    int columns = slcnt(row);
    for (int i = 1; i <= columns && failed == 0; ++i) {
        std::string_view name;
        if (slni(row, i, &name) != 0) continue;
        // Column names are trimmed of trailing blanks and NULs before the lookup, since
        // descriptions are named without padding.
        name = name.substr(0, static_cast<size_t>(strip_length(name.data(), static_cast<int>(name.size()))));
        if (name.empty()) continue;
        qor_list* description = description_of(descriptions, name);
        if (description == nullptr) continue;
        if (formats != nullptr && i <= 2) {
            int32_t date_format = 0;
            slgni(description, "DATEFMT", &date_format, 0);
            std::string_view format;
            if ((date_only == 0 || date_format != 0) && slgnc(description, "FORMAT", &format) == 0) {
                int length = strip_length(format.data(), static_cast<int>(format.size()));
                if (length > 0 && slinsc(formats, format.substr(0, static_cast<size_t>(length)),
                                         QOR_SL_APPEND, name) != 0)
                    failed = 1;
            }
        }
        std::string_view label;
        if (failed == 0 && labels != nullptr && slgnc(description, "LABEL", &label) == 0) {
            int length = strip_length(label.data(), static_cast<int>(label.size()));
            if (length > 0 && slinsc(labels, label.substr(0, static_cast<size_t>(length)),
                                     QOR_SL_APPEND, name) != 0)
                failed = 1;
        }
    }
    if (failed != 0) {
        if (formats != nullptr) slclear(formats, 128);
        if (labels != nullptr) slclear(labels, 128);
        return GRAPH_LABEL_LIST_FAILED;
    }
    return GRAPH_LABEL_OK;
}

// The scale text is made once and passed as a length and text pair to every message that shows it.
// Every item is attempted, even after one fails; any failure makes the result
// GRAPH_LABEL_LIST_FAILED. Kinds outside the graph kinds change nothing.
int set_display_labels(qor_pool* /*pool*/, int kind, double scale, const char unit[8],
                       const graph_selection* selection, const graph_label* /*part_label*/,
                       char dist_type, qor_list* display) {
    if (kind < GRAPH_KIND_PL_CURVE || kind > GRAPH_KIND_SIMULATION) return GRAPH_LABEL_NOTHING;
    char scale_text[kGraphTextMax + 1];
    int scale_length = graph_scale_text(scale, unit, scale_text);
    // The selection is clamped to kSimPartMax characters; without a selection, an empty text is
    // passed.
    int selection_length = selection != nullptr ? std::clamp<int>(selection->length, 0, kSimPartMax) : 0;
    const char* selection_text = selection != nullptr ? selection->text : "";
    int rc = 0;
    auto failed = [&rc](int item_rc) { rc |= item_rc != 0 ? 1 : 0; };
    switch (kind) {
    case GRAPH_KIND_PL_CURVE:
        failed(set_message_item(display, "TITLE1", 7300, scale_length, scale_text));
        failed(set_message_item(display, "TITLE2", 7301));
        break;
    case GRAPH_KIND_PL_SURFACE:
        failed(set_message_item(display, "TITLE1", 7310, scale_length, scale_text));
        failed(set_message_item(display, "TITLE2", 7311));
        break;
    case GRAPH_KIND_DENSITY:
        failed(set_message_item(display, "TITLE1", dist_type == kDistExposure ? 7327 : 7320));
        failed(set_message_item(display, "TITLE2", 7368));
        failed(set_message_item(display, "TITLE3", 7325));
        // The x labels follow the distribution type: exposure, profit and loss, or any other
        // selection, which is shown by name.
        if (dist_type == kDistExposure) {
            failed(set_message_item(display, "XLABEL1", 7323, scale_length, scale_text));
            failed(set_message_item(display, "XLABEL2", 7324));
        } else if (dist_type == kDistProfitLoss) {
            failed(set_message_item(display, "XLABEL1", 7321, scale_length, scale_text));
            failed(set_message_item(display, "XLABEL2", 7322));
        } else {
            failed(set_message_item(display, "XLABEL1", 7328, selection_length, selection_text,
                                    scale_length, scale_text));
            failed(set_message_item(display, "XLABEL2", 7329, selection_length, selection_length,
                                    selection_text));
        }
        failed(set_message_item(display, "YLABEL", 7326));
        failed(set_message_item(display, "YLABEL2", 7369));
        break;
    // After the range check, only GRAPH_KIND_SIMULATION reaches this case.
    default:
        failed(set_message_item(display, "TITLE1", dist_type == kDistExposure ? 7332 : 7330,
                                scale_length, scale_text));
        failed(set_message_item(display, "TITLE2", dist_type == kDistExposure ? 7333 : 7331));
        failed(set_message_item(display, "TITLE3", 7336));
        failed(set_message_item(display, "XLABEL1", 7334));
        failed(set_message_item(display, "XLABEL2", 7335));
        break;
    }
    return rc != 0 ? GRAPH_LABEL_LIST_FAILED : GRAPH_LABEL_OK;
}

int set_widget_labels(qor_pool* /*pool*/, int kind, const char libref[8], const graph_selection* member,
                      graph_label* label, qor_list* widgets) {
    // The widgets list is cleared first, so every call rebuilds it from nothing.
    slclear(widgets, 128);
    int rc = 0;
    auto failed = [&rc](int item_rc) { rc |= item_rc != 0 ? 1 : 0; };
    bool labelled = false;
    if (label != nullptr && label->length > 0) {
        // The caller's label is trimmed in place, to at most kGraphTextMax characters with
        // trailing blanks removed; a label that is all blanks then counts as absent.
        label->length = static_cast<int16_t>(
            strip_length(label->text, std::min<int>(label->length, kGraphTextMax)));
        if (label->length > 0) {
            failed(slinsc(widgets, std::string_view(label->text, static_cast<size_t>(label->length)),
                          QOR_SL_APPEND, "WNAME"));
            labelled = true;
        }
    }
    failed(insert_message_item(widgets, "RESLAB", 7200));
    failed(insert_message_item(widgets, "SELLAB", 7201));
    failed(insert_message_item(widgets, "PLOTSEL1", 7202));
    failed(insert_message_item(widgets, "PLOTSEL2", 7203));
    int member_length = member != nullptr ? std::clamp<int>(member->length, 0, kSimPartMax) : 0;
    const char* member_text = member != nullptr ? member->text : "";
    static constexpr struct { const char* item; int offset; } kCaptions[] = {
        {"NAMLAB", 1}, {"TAB1", 2}, {"TAB2", 3},
    };
    switch (kind) {
    case GRAPH_KIND_PL_CURVE:
    case GRAPH_KIND_PL_SURFACE: {
        // The three captions use the base plus their offset, so a curve reads 7211 to 7213 and a
        // surface 7221 to 7223.
        int base = kind == GRAPH_KIND_PL_CURVE ? 7210 : 7220;
        if (!labelled) failed(insert_message_item(widgets, "WNAME", base, libref, member_length, member_text));
        for (const auto& caption : kCaptions)
            failed(insert_message_item(widgets, caption.item, base + caption.offset));
        break;
    }
    case GRAPH_KIND_DENSITY:
        if (!labelled) failed(insert_message_item(widgets, "WNAME", 7230, libref, member_length, member_text));
        failed(insert_message_item(widgets, "TAB1", 7231));
        failed(insert_message_item(widgets, "TAB2", 7232));
        failed(insert_message_item(widgets, "TAB3", 7233));
        failed(insert_message_item(widgets, "STAT1", 7234));
        failed(insert_message_item(widgets, "STAT2", 7235));
        failed(insert_message_item(widgets, "FUNCSEL1", 7205));
        failed(insert_message_item(widgets, "FUNCSEL2", 7206));
        break;
    case GRAPH_KIND_SIMULATION:
        if (!labelled) failed(insert_message_item(widgets, "WNAME", 7240, libref, member_length, member_text));
        failed(insert_message_item(widgets, "TAB1", 7241));
        failed(insert_message_item(widgets, "TAB2", 7242));
        failed(insert_message_item(widgets, "TAB3", 7243));
        failed(insert_message_item(widgets, "STAT1", 7244));
        failed(insert_message_item(widgets, "STAT2", 7245));
        break;
    // An unknown kind returns GRAPH_LABEL_NOTHING, though the common items above are already
    // inserted.
    default:
        return GRAPH_LABEL_NOTHING;
    }
    return rc != 0 ? GRAPH_LABEL_LIST_FAILED : GRAPH_LABEL_OK;
}

// Reads NLNG from the SIMULATIONPART description and reports it through nlng when asked. An empty
// selection is filled from value, and the selection is then classed as exposure, profit and loss,
// or other. selection must not be null. Without the description nothing is set.
int get_disttype(qor_pool* /*pool*/, qor_list* descriptions, const char* value, int16_t* nlng,
                 char* dist_type, graph_selection* selection) {
    qor_list* description = description_of(descriptions, "SIMULATIONPART");
    if (description == nullptr) return GRAPH_LABEL_NO_DESCRIPTION;
    int16_t length = 0;
    slgns(description, "NLNG", &length, 0);
    if (nlng != nullptr) *nlng = length;
    if (selection->length <= 0) {
        // A value longer than the selection's room is compared over its first 32 characters.
        int width = std::clamp<int>(length, 0, kSimPartMax);
        // Only min(NLNG, kSimPartMax) characters of value are read, trimmed of trailing blanks;
        // the rest of the selection is blanked.
        int used = value != nullptr ? strip_length(value, width) : 0;
        std::memset(selection->text, ' ', kSimPartMax);
        if (used > 0) std::memcpy(selection->text, value, static_cast<size_t>(used));
        selection->length = static_cast<int16_t>(used);
    }
    // Only an exact length matches, so "EXPOSURE " trimmed to 8 characters qualifies, while a
    // longer text starting with it does not.
    if (selection->length == 8 && wzbcup(selection->text, "EXPOSURE", 8) == 0)
        *dist_type = kDistExposure;
    else if (selection->length == 3 && wzbcup(selection->text, "P/L", 3) == 0)
        *dist_type = kDistProfitLoss;
    else
        *dist_type = kDistOther;
    return GRAPH_LABEL_OK;
}

// Returns -1 without a SIMULATIONPARTLABEL description, 0 when its NLNG is not positive, and
// otherwise NLNG itself, untrimmed. The label gets the trimmed copy: with NLNG 300, 256 characters
// are copied and trimmed, and 300 is returned.
int get_distlab(qor_pool* /*pool*/, qor_list* descriptions, const char* value, graph_label* label) {
    qor_list* description = description_of(descriptions, "SIMULATIONPARTLABEL");
    if (description == nullptr) return -1;
    int16_t length = 0;
    slgns(description, "NLNG", &length, 0);
    label->length = length;
    if (length <= 0) return 0;
    // The label's field holds 256 characters: a longer variable is cut there.
    int copied = std::min<int>(length, kGraphTextMax);
    std::memset(label->text, ' ', kGraphTextMax);
    if (value != nullptr) std::memcpy(label->text, value, static_cast<size_t>(copied));
    label->length = static_cast<int16_t>(strip_length(label->text, copied));
    return length;
}

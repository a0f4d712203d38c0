// A value as one of the session's formats writes it, for messages (dates of flows, of market
// data rows, of bucket cut points).
#include "engine/model/control/formatted_value.h"

#include "host/formats.h"
#include "host/missing.h"
#include "host/print.h"

int rsk_formatted(const RSKFORMAT& format, double value, int default_width, char (&text)[40]) {
    int width = static_cast<int>(format.width);
    if (width < 1 || width > 30) width = default_width;
    if (format.handle == 0 || qor::is_missing(value) || xpfs(value, width, static_cast<int>(format.handle), text) != 0)
        width = xpsstr(text, sizeof text, "%.15g", value);
    text[width] = '\0';
    int start = 0;
    while (start < width && text[start] == ' ') ++start;
    if (start > 0)
        for (int i = 0; i <= width - start; ++i) text[i] = text[i + start];
    return width - start;
}

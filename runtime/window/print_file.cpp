// The host's print file for objects passed through it (host/editor_window.h, fyp*): while it is
// open, what is printed goes to the print file alone; closing it brings back the destinations
// chosen before.
#include <string>

#include "host/editor_window.h"
#include "host/print.h"
#include "runtime/core/service_guard.h"

int fypopen(qor_print_file* file) {
    file->previous_destinations = xpselec(0, -2);
    file->lines = 0;
    return 0;
}

int fypputi(qor_print_file* file, std::string_view line) try {
    const std::string text(line);
    xpsout("%s", text.c_str());
    ++file->lines;
    return 0;
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)

int fyppute(qor_print_file* file) {
    xpskip(1);
    ++file->lines;
    return 0;
}

int fypclos(qor_print_file* file) {
    xpselec(0, file->previous_destinations);
    return 0;
}

// The place of the procedure statement that is running: when the statement logs an error or a
// warning, a note after it names the statement's line and column in the program. Messages about
// environment objects name the object but not the statement that named it; in a long step the
// line is what the user needs to find it.
#include <mutex>
#include <string>

#include "host/print.h"
#include "runtime/core/print_internal.h"
#include "runtime/core/service_guard.h"

namespace {

struct running_statement {
    std::string name;
    int line = 0;
    int column = 0;
    long problems_before = 0;
    bool running = false;
};

std::mutex statement_lock;
running_statement current;

}  // namespace

void qor_statement_started(const char* name, int name_length, int line, int column) try {
    std::lock_guard<std::mutex> hold(statement_lock);
    while (name_length > 0 && name[name_length - 1] == ' ') --name_length;
    current.name.assign(name ? name : "", name && name_length > 0 ? static_cast<size_t>(name_length) : 0);
    current.line = line;
    current.column = column;
    current.problems_before = qor_print_problem_count();
    current.running = true;
}
QOR_SERVICE_CATCH()

void qor_statement_ended() try {
    running_statement ended;
    {
        std::lock_guard<std::mutex> hold(statement_lock);
        if (!current.running) return;
        current.running = false;
        ended = current;
    }
    // A statement without a place (made by a program, not read from one) gets no note.
    if (ended.line <= 0 || qor_print_problem_count() == ended.problems_before) return;
    xpslog("NOTE: The messages above come from the %s statement at line %i, column %i.", ended.name.c_str(),
           ended.line, ended.column);
}
QOR_SERVICE_CATCH()

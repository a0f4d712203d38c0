// The place of the procedure statement that is running: when the statement logs an error or a
// warning, a note after it names the statement's line and column in the program. Messages about
// environment objects name the object but not the statement that named it; in a long step the
// line is what the user needs to find it.
#include <mutex>
#include <string>
#include <vector>

#include "host/print.h"
#include "runtime/core/print_internal.h"
#include "runtime/core/service_guard.h"

namespace {

struct running_statement {
    std::string name;
    int line = 0;
    int column = 0;
    long problems_before = 0;
};

// Statements run inside statements (RUNQORFILE runs a file's steps): each level gets its note.
std::mutex statement_lock;
std::vector<running_statement> running;

}  // namespace

void qor_statement_started(const char* name, int name_length, int line, int column) try {
    running_statement started;
    while (name != nullptr && name_length > 0 && name[name_length - 1] == ' ') --name_length;
    if (name != nullptr && name_length > 0) started.name.assign(name, static_cast<size_t>(name_length));
    started.line = line;
    started.column = column;
    started.problems_before = qor_print_problem_count();
    std::lock_guard<std::mutex> hold(statement_lock);
    running.push_back(std::move(started));
}
QOR_SERVICE_CATCH()

void qor_statement_ended() try {
    running_statement ended;
    {
        std::lock_guard<std::mutex> hold(statement_lock);
        if (running.empty()) return;
        ended = std::move(running.back());
        running.pop_back();
    }
    // A statement without a place (made by a program, not read from one) gets no note.
    if (ended.line <= 0 || qor_print_problem_count() == ended.problems_before) return;
    xpslog("NOTE: The messages above come from the %s statement at line %i, column %i.", ended.name.c_str(),
           ended.line, ended.column);
}
QOR_SERVICE_CATCH()

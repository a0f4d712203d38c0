// The host's frame tasks (host/frames.h): the registry of frame programs by entry name, the task
// records of started frames with the parameter lists they keep, and the calls that start, run,
// hand values to and end them. Tasks live in one table guarded by a mutex.
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host/frames.h"

namespace {

// One started frame: fmtskg hands out a pointer to record, fmtskb frees the parameters list when
// the task ends, and value holds what fmtskk last stored for qor_frame_task_value to read.
struct active_task {
    qor_frame_task record{};
    qor_list_id parameters = 0;
    double value = 0;
};

// programs is keyed by the upper-cased entry name and tasks by task number. main is the record
// that task number 0 returns. next_number starts at 1, so 0 is never given to a started task.
struct frame_table {
    std::mutex lock;
    std::map<std::string, qor_frame_program> programs;
    std::map<int32_t, active_task> tasks;
    qor_frame_task main{};
    int32_t next_number = 1;
};

frame_table& table() {
    static frame_table t;
    return t;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A name is cut to 32 bytes and at its first NUL, then upper-cased. A null name or a length of 0
// or less gives an empty string; for example, length 5 over "ab\0cd" gives "AB".
std::string counted(const qor_frame_name* name) {
    if (name == nullptr || name->length <= 0) return {};
    const size_t length = static_cast<size_t>(name->length > 32 ? 32 : name->length);
    return upper(std::string_view(name->text, strnlen(name->text, length)));
}

// Reads at most 8 bytes, drops trailing blanks and upper-cases the rest, so "frame   " gives
// "FRAME" and eight blanks give "".
std::string padded(const char* text) {
    std::string value = text != nullptr ? std::string(text, strnlen(text, 8)) : std::string();
    size_t end = value.find_last_not_of(' ');
    return upper(end == std::string::npos ? std::string() : value.substr(0, end + 1));
}

// The program of a frame, null when the host has no such frame.
qor_frame_program program_of(const char library[8], const qor_frame_name* catalog, const qor_frame_name* entry,
                             const char type[8]) {
    // Only library QORHELP with type FRAME and a non-empty catalog can name a program; the
    // catalog's text plays no part in the lookup.
    if (padded(library) != "QORHELP" || padded(type) != "FRAME" || counted(catalog).empty()) return nullptr;
    frame_table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.programs.find(counted(entry));
    return found != t.programs.end() ? found->second : nullptr;
}

}  // namespace

// Entry names match without regard to case, so registering "Main" after "MAIN" replaces the
// earlier program.
int qor_frame_register(std::string_view entry, qor_frame_program program) {
    if (entry.empty() || entry.size() > 32) return 1;
    frame_table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    t.programs[upper(entry)] = program;
    return 0;
}

double qor_frame_task_value(int32_t task) {
    frame_table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.tasks.find(task);
    return found != t.tasks.end() ? found->second.value : 0;
}

// Task number 0 always yields the main record; an unknown number yields null.
qor_frame_task* fmtskg(int32_t task_number) {
    frame_table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (task_number == 0) return &t.main;
    auto found = t.tasks.find(task_number);
    return found != t.tasks.end() ? &found->second.record : nullptr;
}

qor_frame_block* fmtskf(qor_frame_task* task) { return task != nullptr ? &task->frame : nullptr; }

int fmctsk2(qor_frame_block* parent, const char library[8], const qor_frame_name* catalog,
            const qor_frame_name* entry, const char type[8], int, int, int, int, void*, qor_list_id parameters) {
    // Cleared first, so the parent shows task 0 on every failed start.
    if (parent != nullptr) parent->task = 0;
    qor_frame_program program = program_of(library, catalog, entry, type);
    qor_list* list = slistp(parameters);
    if (program == nullptr || list == nullptr) {
        // The frame keeps its list whatever the outcome: one that never starts lets it go here.
        if (list != nullptr) slfree(parameters, 0);
        return 1;
    }
    frame_table& t = table();
    int32_t number = 0;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        number = t.next_number++;
        active_task& task = t.tasks[number];
        task.record.number = number;
        task.parameters = parameters;
    }
    // A non-zero result from the program ends the task at once, which also frees its parameter
    // list.
    if (program(list, number) != 0) {
        fmtskb(number);
        return 1;
    }
    if (parent != nullptr) parent->task = number;
    return 0;
}

int32_t fmtskn(int32_t task_field) { return fmtskc(task_field) ? task_field : 0; }

int fmtskc(int32_t task) {
    frame_table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return task != 0 && t.tasks.count(task) != 0 ? 1 : 0;
}

// The list is freed after the lock is released, and only if slistp still resolves its id.
int fmtskb(int32_t task) {
    qor_list_id parameters = 0;
    {
        frame_table& t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        auto found = t.tasks.find(task);
        if (found == t.tasks.end()) return 1;
        parameters = found->second.parameters;
        t.tasks.erase(found);
    }
    if (parameters != 0 && slistp(parameters) != nullptr) slfree(parameters, 0);
    return 0;
}

int fmtskk(int32_t task, double value) {
    frame_table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.tasks.find(task);
    if (found == t.tasks.end()) return 1;
    found->second.value = value;
    return 0;
}

// Runs the program with task number 0 and records no task. The list id is the seventh of the
// control block's 30 words. The function returns 1 when no program is found and 2 when there is no
// control block or no list. The program's own result is ignored.
int afxqf(const char library[8], const qor_frame_name* catalog, const qor_frame_name* entry, const char type[8],
          qor_frame_block*, int, int, void* control, int, int) {
    qor_frame_program program = program_of(library, catalog, entry, type);
    if (program == nullptr) return 1;
    if (control == nullptr) return 2;
    uint32_t words[30];
    std::memcpy(words, control, sizeof words);
    qor_list* list = slistp(words[6]);
    if (list == nullptr) return 2;
    program(list, 0);
    return 0;
}

const char* afcache(qor_frame_environment* environment, int number) {
    const char* name = number == QOR_FRAME_NAME_ENTRY ? "ENTRY" : number == QOR_FRAME_NAME_TYPE ? "TYPE" : nullptr;
    // Only the ENTRY and TYPE numbers have names. Numbers at or above QOR_FRAME_CACHED_NAMES, and
    // calls without an environment, get the name without caching.
    if (environment == nullptr || name == nullptr || number >= QOR_FRAME_CACHED_NAMES) return name;
    // A slot that is already filled keeps its pointer, and later calls return it.
    if (environment->cached[number] == nullptr) environment->cached[number] = name;
    return environment->cached[number];
}

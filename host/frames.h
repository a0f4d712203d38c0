// The host's frame tasks. A frame is an entry of type FRAME in a catalog (the graph frames are
// QORHELP.RSKGRAF.<entry>.FRAME); here every frame is a program of C++ registered under its
// entry name by the module that owns it. Starting a frame runs its program with a parameter
// list (a host list, which the frame keeps until its task ends); the task stays active, and can
// be handed values, until it is ended. Running a frame to its end (afxqf) runs the program and
// ends the task at once, leaving the frame's answers (items RC and RC_MSG) in the list.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/export.h"
#include "host/lists.h"

// A counted catalog or entry name as the frame calls take it: the length and 32 bytes,
// zero-filled.
struct qor_frame_name {
    int16_t length;
    char text[32];
};

// The frame block of a task record: a flags word and the task field in which a started frame
// task's number is left.
struct qor_frame_block {
    uint32_t flags;
    int32_t task;
};

// A task record: its number and frame block.
struct qor_frame_task {
    int32_t number;
    qor_frame_block frame;
};

// The context of a frame runtime: the cached item names (afcache) and the pool of the lists
// it makes.
constexpr int QOR_FRAME_CACHED_NAMES = 128;
struct qor_frame_environment {
    const char* cached[QOR_FRAME_CACHED_NAMES];
};

// Cached item names: 3 names the entry of a frame, 121 its type, in a parameter list.
enum : int { QOR_FRAME_NAME_ENTRY = 3, QOR_FRAME_NAME_TYPE = 121 };

// A frame program: runs with the frame's parameter list and its task number (0 when run to its
// end by afxqf). 0 when the frame ran.
using qor_frame_program = int (*)(qor_list* parameters, int32_t task);

// Registers the program of a frame entry (upper case, at most 32 characters; a second
// registration replaces the first). 0, or 1 for a name that is empty or too long.
QOR_HOST_API int qor_frame_register(std::string_view entry, qor_frame_program program);
// The last value handed to an active task with fmtskk (0 when none).
QOR_HOST_API double qor_frame_task_value(int32_t task);

// The task record of a task number; 0 is the main task, whose record always exists. Null for a
// number that names no active task.
QOR_HOST_API qor_frame_task* fmtskg(int32_t task_number);
// The frame block of a task record (null for null).
QOR_HOST_API qor_frame_block* fmtskf(qor_frame_task* task);
// Starts the frame library.catalog.entry.type as a task under `parent`: the frame's program runs
// with the parameter list, which the task keeps (and frees when it ends). The new task's number
// is left in parent->task, 0 when no task started (no program for the entry, a library other
// than QORHELP, a type other than FRAME, or a program that failed). The mode values and the work
// area are accepted for the callers' sake. 0 when the task started, else 1.
QOR_HOST_API int fmctsk2(qor_frame_block* parent, const char library[8], const qor_frame_name* catalog,
                         const qor_frame_name* entry, const char type[8], int mode1, int mode2, int mode3,
                         int mode4, void* work_area, qor_list_id parameters);
// The number of the task a task field names (0 when none is active).
QOR_HOST_API int32_t fmtskn(int32_t task_field);
// Non-zero while the task is active.
QOR_HOST_API int fmtskc(int32_t task);
// Ends an active task and frees its parameter list: 0, or 1 when the task was not active.
QOR_HOST_API int fmtskb(int32_t task);
// Hands an active task a value: 0, or 1 when the task was not active.
QOR_HOST_API int fmtskk(int32_t task, double value);
// Runs a frame to its end with the parameter list whose handle is the seventh 32-bit word of
// the control record (120 bytes). 0 when the frame ran (its answers are in the list), 1 when
// there is no such frame, 2 without a list.
QOR_HOST_API int afxqf(const char library[8], const qor_frame_name* catalog, const qor_frame_name* entry,
                       const char type[8], qor_frame_block* parent, int, int, void* control, int, int);
// A cached item name of the environment (QOR_FRAME_NAME_ENTRY, QOR_FRAME_NAME_TYPE); an empty
// entry is filled on first use. Null for another number.
QOR_HOST_API const char* afcache(qor_frame_environment* environment, int number);

// The graph methods of the component language: eight entry points, exported by name, that a
// frame calls on the object whose instance cell holds a graph record (graph_object.h). Each reads its
// arguments, finds the graph record, runs the matching graph action and reports through the
// call's return-code and message cells. Also the list service the methods insert sublists with.
#pragma once
#include <cstdint>

#include "host/export.h"
#include "host/lists.h"
#include "host/method_calls.h"

// Opens a result data set for graphing: (code, object, "lib.member", label).
QOR_MODULE_EXPORT int32_t rsogopn(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method);
// Opens the BY-group selector: (code, object, share value).
QOR_MODULE_EXPORT int32_t rsogslr(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method);
// Ends the selector.
QOR_MODULE_EXPORT int32_t rsogslt(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method);
// Applies a navigation action: (code, object, action, variable index, value index).
QOR_MODULE_EXPORT int32_t rsogupd(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method);
// Opens the graphic display: (code, object[, host object whose frame shows it]).
QOR_MODULE_EXPORT int32_t rsogdpy(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method);
// Ends the display (and the selector).
QOR_MODULE_EXPORT int32_t rsogdpt(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method);
// Closes the data set.
QOR_MODULE_EXPORT int32_t rsogcls(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method);
// Answers the identifier of the graph's main list: (code).
QOR_MODULE_EXPORT int32_t rsoggl(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method);

// Inserts a sublist at the end of a list under a name (a negative length: the name ends in NUL).
// 0, or 1 after logging the name and the caller's text and printing both lists.
int rsoinsl(qor_list* list, qor_list_id sublist, const char* name, int name_length, const char* caller,
            int caller_length);

// The graph record in the instance cell of the calling object; null after logging 598/118 (no
// object) or 598/99 (no instance cell, or a cell that holds no record).
struct rskgraf;
rskgraf* rsog_graph_of(qor_method_object* object, const qor_method_descriptor* method);
// Sets the return-code cell and the message cell of a call.
void rsog_report(qor_method_call* call, int code, const char* text, int length);

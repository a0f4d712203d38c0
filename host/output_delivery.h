// The host's output-delivery manager: whether a step wants graphs, and data objects of numeric
// columns that graphs are drawn from. This host draws a graph on the print file: its title, its
// name, label and template, then the table of its points under the column labels.
#pragma once
#include "host/export.h"

struct qor_wpd_object;

// The manager's answer to query `item` of `type`; item 1334 of type 13 is 1 when graphs are
// wanted (the host option GRAPHICS), else 0. Unknown queries answer 0. Returns 0.
QOR_HOST_API int wpdquery(int item, int type, long* answer);
// A data object of the "wpd" family with its name and table template; null on failure (the
// return code, negative, is the result).
QOR_HOST_API int wpdobject(const char* name, const char* table_template, qor_wpd_object** out);
// Adds a numeric column with its label and the name of its format ("" for the default).
QOR_HOST_API int wpdcolumn(qor_wpd_object* object, const char* name, const char* label, const char* format);
// Adds one row: one value per column, in column order.
QOR_HOST_API int wpdrow(qor_wpd_object* object, const double* values);
// Empties the rows (the columns stay).
QOR_HOST_API int wpdclear(qor_wpd_object* object);
// Draws graph `name` (`label`) of the object's rows with `graph_template` under `title`.
QOR_HOST_API int wpdgraph(qor_wpd_object* object, const char* name, const char* label, const char* graph_template,
                          const char* title);
// Frees the object.
QOR_HOST_API void wpdfree(qor_wpd_object* object);

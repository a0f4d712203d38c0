// Graph labels, formats and scales: the texts a graph shows (titles, axis labels, widget
// captions), the scale that plotted values are divided by and its unit text, variables' format
// texts, the date-format test, the format and label lists that accompany plotted data, and the
// distribution type of a simulation part. Every visible text is a message of table 598.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/dataset.h"
#include "host/lists.h"
#include "host/pool.h"

// Results of the label routines.
enum : int {
    GRAPH_LABEL_OK = 0,
    GRAPH_LABEL_NOTHING = 100,        // no lists to fill, empty input, or an unknown display kind
    GRAPH_LABEL_NO_DESCRIPTION = 150, // get_disttype: no SIMULATIONPART description
    GRAPH_LABEL_LIST_FAILED = -999,   // a list insertion or setting failed
};

// Display kinds of a graph.
enum : int {
    GRAPH_KIND_PL_CURVE = 1,
    GRAPH_KIND_PL_SURFACE = 2,
    GRAPH_KIND_DENSITY = 3,
    GRAPH_KIND_SIMULATION = 4,
};

// Distribution type codes of a simulation part.
constexpr char kDistExposure = 'X';   // "EXPOSURE"
constexpr char kDistProfitLoss = 'V'; // "P/L"
constexpr char kDistOther = 'O';

constexpr int kGraphMessageTable = 598;
constexpr int kGraphFailureMessage = 7019;
constexpr int kGraphTextMax = 256;
constexpr int kSimPartMax = 32;

// Counted texts: the simulation-part selection (32 characters) and its label (256).
struct graph_selection {
    int16_t length;
    char text[kSimPartMax];
};
struct graph_label {
    int16_t length;
    char text[kGraphTextMax];
};

// The message number for any graph failure (7019); with log non-zero the message is logged.
int rcmsg(int code, int log);
// The format text of a variable ("BEST12.", "DATE9.", "COMMA12.2", "." without a format) into
// buffer (size bytes, NUL-ended when room is left); its length, cut to fit the buffer.
int getfmt(const qor_var_desc* variable, char* buffer, size_t size);
// 1 for a date format, 2 for a datetime or time format, 0 otherwise; name is 8 characters,
// blank-padded, case ignored.
int zintfmx(const char* name);
// The power of 1000 that brings the largest absolute non-missing value into range; 1 for values
// at most 2^-53 in size; the missing value when there are none.
double getscale(int64_t count, const double* values);
// The parenthesised scale and unit text ("(EUR)", "(thousands EUR)", "(250 EUR)") into
// buffer (kGraphTextMax + 1 bytes); its length.
int graph_scale_text(double scale, const char unit[8], char* buffer);
// 1 when some variable description of the list has a non-zero DATEFMT, else 0.
int checkdateformat(qor_pool* pool, qor_list* descriptions);
// Fills FORMATS (first two columns; with date_only set only date columns) and LABELS from the
// descriptions of the columns of the first row of data. Either list may be null, not both.
int setfmtlab(qor_pool* pool, qor_list* descriptions, qor_list* data, int date_only,
              qor_list* formats, qor_list* labels);
// Sets the titles and axis labels of a display kind into DISPLAY.
int set_display_labels(qor_pool* pool, int kind, double scale, const char unit[8],
                       const graph_selection* selection, const graph_label* part_label,
                       char dist_type, qor_list* display);
// Fills WIDGETS with the captions of a newly opened graph; label may be null (then the kind's
// own title naming libref.member is used). A label's trailing blanks are cut in place.
int set_widget_labels(qor_pool* pool, int kind, const char libref[8], const graph_selection* member,
                      graph_label* label, qor_list* widgets);
// The distribution type of the current simulation part: fills an empty selection from value
// (at most 32 characters of its NLNG), gives the variable's length and the code X, V or O.
int get_disttype(qor_pool* pool, qor_list* descriptions, const char* value, int16_t* nlng,
                 char* dist_type, graph_selection* selection);
// The current simulation-part label (at most 256 characters of its NLNG) into label: NLNG,
// 0 when the variable has no length, -1 without a SIMULATIONPARTLABEL description.
int get_distlab(qor_pool* pool, qor_list* descriptions, const char* value, graph_label* label);

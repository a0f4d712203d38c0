// Names for the messages of a simulation cell's finish: the cell by its class values, and the
// VaR type in words, so that a warning says which cell and which value at risk it is about.
#include <cstdio>
#include <cstring>

#include "engine/analyses/simulation/simulation_run.h"
#include "engine/tables/aggregation_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"

namespace {

// Appends text to out (NUL-ended, capacity size) as far as it fits.
void append(char* out, int size, const char* text, int length) {
    const int used = static_cast<int>(std::strlen(out));
    const int room = size - 1 - used;
    if (room <= 0 || length <= 0) return;
    const int n = length < room ? length : room;
    std::memcpy(out + used, text, static_cast<size_t>(n));
    out[used + n] = '\0';
}

void append(char* out, int size, const char* text) { append(out, size, text, static_cast<int>(std::strlen(text))); }

}  // namespace

int rsasim_cell_name(const RSKCON* con, char* out, int size) {
    if (size < 1) return 0;
    out[0] = '\0';
    const RSKAGGCTL* control =
        con != nullptr && con->run_block != nullptr ? con->run_block->aggregation.control : nullptr;
    const RSKCCCELL* cell = control != nullptr ? control->current_cell : nullptr;
    if (cell != nullptr && control->key != nullptr) {
        for (int32_t i = 0; i < control->count && i < 32; ++i) {
            if ((cell->mask & (1u << i)) == 0) continue;
            const RSKCCVAR* v = control->variables[i];
            if (v == nullptr || v->variable == nullptr) continue;
            if (out[0] != '\0') append(out, size, ", ");
            append(out, size, v->variable->name.name.text, static_cast<int>(v->variable->name.name.length));
            append(out, size, "=");
            const char* value = control->key + v->offset;
            if (v->numeric) {
                double number = 0;
                std::memcpy(&number, value, sizeof number);
                char text[40];
                std::snprintf(text, sizeof text, "%.15g", number == 0 ? 0.0 : number);
                append(out, size, text);
            } else {
                int length = v->length;
                while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\0')) --length;
                append(out, size, value, length);
            }
        }
    }
    // The top cell of a cross-classification, or the portfolio of a run without one.
    if (out[0] == '\0') append(out, size, "of all positions");
    return static_cast<int>(std::strlen(out));
}

int rsasim_var_type_words(const RSKSIMWORK* w, int32_t k, char* out, int size) {
    if (size < 1) return 0;
    out[0] = '\0';
    const bool conditional = k >= 1 && k <= w->conditional;
    const bool marginal = k > w->conditional && k <= w->conditional + w->marginal;
    if (!conditional && !marginal) {
        append(out, size, "unconditional value at risk");
        return static_cast<int>(std::strlen(out));
    }
    const char* category = w->categories != nullptr ? w->categories[k - 1] : "";
    int length = w->categories != nullptr ? 32 : 0;
    while (length > 0 && (category[length - 1] == ' ' || category[length - 1] == '\0')) --length;
    append(out, size, conditional ? "value at risk conditional on category " : "marginal value at risk of category ");
    append(out, size, category, length);
    return static_cast<int>(std::strlen(out));
}

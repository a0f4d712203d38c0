// A linear programme as PROC LINPROG reads it from the sparse layout: one observation per row
// type, coefficient, right-hand side or bound (_ROW_, _CONTYPE_, _COL_, _COEF_), gathered into
// the objective, the constraint rows, the columns with their bounds and the constraint matrix.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/procs/record_io.h"

namespace qor::runtime {

enum class LpRowType { None, Max, Min, Le, Eq, Ge, LowerBound, UpperBound };

// The _CONTYPE_ word of a row type ("MAX", "LE", "LOWERBD" ...).
const char* lp_row_type_word(LpRowType type);

struct LpRow {
    std::string name;
    LpRowType type = LpRowType::None;
    double rhs = 0;                 // constraint rows: the last _RHS_ given, 0 without one
    int64_t first_observation = 0;  // where the row first appears
};

struct LpColumn {
    std::string name;
    double lower = 0;                                          // -infinity for none
    double upper = std::numeric_limits<double>::infinity();    // +infinity for none
    double cost = 0;                // coefficient in the objective row
};

// One coefficient of the constraint matrix; repeated (row, column) pairs are added.
struct LpCoefficient {
    int32_t row;                    // index into LpProgramme::constraints
    int32_t column;                 // index into LpProgramme::columns
    double value;
};

struct LpProgramme {
    LpRow objective;                          // type Max or Min
    std::vector<LpRow> constraints;           // LE, EQ and GE rows in order of first appearance
    std::vector<LpColumn> columns;            // in order of first appearance
    std::vector<LpCoefficient> coefficients;  // sorted by column, then row, repeats added
    int64_t observations = 0;
    int name_length = 8;                      // longest _ROW_ and _COL_ of the input, at least 8
};

// A bound of this size or more (either sign) means no bound.
constexpr double kLpInfiniteBound = 1e30;

// Reads the whole layout from an open reader. false after an error message that names the
// observation (or the variable) at fault; nothing is kept then.
bool read_lp_layout(RecordReader& reader, const char* proc, LpProgramme* programme);

}  // namespace qor::runtime

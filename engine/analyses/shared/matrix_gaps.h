// Blanks of a covariance or correlation matrix as the market data gave it: the elements and
// standard deviations (correlation input) that the data set left blank, each named in a warning.
#pragma once
#include <cstdint>

struct RSKVARIABLE;
struct qor_namerec;
using RSKNAMEREC = qor_namerec;

// Reports each missing element of the packed matrix of the n factors (598/2434, naming the pair)
// and each missing standard deviation (598/2436, naming the factor; `volatilities` null for a
// covariance), the first ten of each kind, then their count (598/2435, 598/2437). `market` and
// `analysis` name the market data and the analysis whose value at risk is therefore missing.
// Returns the number of blanks (0: the matrix is whole).
int64_t rsa_matrix_gaps(const double* packed, const double* volatilities, int32_t n, RSKVARIABLE* const* factors,
                        const RSKNAMEREC* market, const RSKNAMEREC* analysis);

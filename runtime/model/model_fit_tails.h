// Tail probabilities of the fit's tests: Student's t (two-sided) and chi-square (upper).
#pragma once

namespace qor::model {
// P(|T| > |t|) for Student's t with `degrees` of freedom (the normal above 1e7 of them).
double student_two_sided(double t, double degrees);
// P(X > x) for chi-square with `degrees` of freedom.
double chi_square_upper(double x, int degrees);
}  // namespace qor::model

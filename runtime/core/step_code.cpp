// The one rule every step's end code keeps, whatever its handler returned: a step that wrote an
// error line to the log, or left positions without a value, never ends with code 0.
#include "runtime/core/step.h"

namespace qor::runtime {

int kept_step_code(int handler_code, long errors_at_start, long unvalued_positions) {
    int code = handler_code;
    // A batch job reads only the exit status: an error it was told of in the log must show there.
    if (code == 0 && qor_print_error_count() > errors_at_start) code = 1;
    // Values left out make a total that looks right and is too small.
    if (code == 0 && unvalued_positions > 0) code = 1;
    return code;
}

}  // namespace qor::runtime

// Fuzz target: the model source parser reads any text line by line without crashing; an error
// lies on a line that was fed, at a column from 1; a source that answers complete has no error;
// fitting or stepping whatever was parsed never crashes; and replications stepped side by side
// as lanes fail where each stepped alone fails and else give its bits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/compiler.h"
#include "host/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qor_model_source* source = nullptr;
    if (modintl(&source) != 0) return 0;
    int lines = 0;
    size_t at = 0;
    // Testing with <= feeds one more line after the last newline: "a\nb\n" feeds "a", "b" and "",
    // and an empty input feeds one empty line.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line_text = text.substr(at, end - at);
        const int rc = modprsl(source, line_text.data(), static_cast<int>(line_text.size()));
        // Marker lines are not counted in lines, so the range check and the final error line refer
        // only to lines that hold source text.
        if (line_text == CMP_END_MARKER) {
            // the marker in the middle ends the source there; the lines after it start again
            if (rc != QOR_MODPARSE_COMPLETE && rc != QOR_MODPARSE_INCOMPLETE) __builtin_trap();
        } else {
            ++lines;
            // Every answer to a source line must lie between QOR_MODPARSE_OPEN and the number of
            // source lines fed so far.
            if (rc > lines || rc < QOR_MODPARSE_OPEN) __builtin_trap();
        }
        at = end + 1;
    }
    // The final marker is passed with length -1, whereas the lines above pass their lengths.
    const int end = modprsl(source, CMP_END_MARKER, -1);
    int32_t line = 0, column = 0;
    const char* error = moderrl(source, &line, &column);
    if (end == QOR_MODPARSE_COMPLETE && error != nullptr) __builtin_trap();
    if (error != nullptr && (line < 1 || line > lines || column < 1)) __builtin_trap();
    for (int32_t i = 0; i < modnsym(source); ++i)
        if (modsyml(source, i, nullptr) == nullptr) __builtin_trap();

    // Fixed data with 12 observations: x runs from 1.0 to 6.5 in steps of 0.5, and y at t = 4 is 2
    // - 1 + 0.1 = 1.1.
    double x[12], y[12];
    for (int t = 0; t < 12; ++t) {
        x[t] = 1.0 + 0.5 * t;
        y[t] = 2.0 - 0.25 * t + (t % 3) * 0.1;
    }
    const char* names[] = {"x", "y"};
    const double* columns[] = {x, y};
    const char* endogenous[] = {"y"};
    const char* parameters[] = {"a", "b"};
    const double starts[] = {0.1, 0.2};
    qor_model_fit_request request{};
    // Uses the input's length to choose the method: size % 4 + 1 always lies from 1 to 4.
    request.method = static_cast<int32_t>(1 + size % 4);
    request.endogenous_count = 1;
    request.endogenous = endogenous;
    request.parameter_count = 2;
    request.parameters = parameters;
    request.starts = starts;
    request.instrument_count = 1;
    request.instruments = names;
    request.observations = 12;
    request.column_count = 2;
    request.column_names = names;
    request.columns = columns;
    request.max_iterations = 20;
    qor_model_fit* fit = nullptr;
    // The fit's answer is not checked; only a crash counts here, and the fit is freed whatever the
    // answer.
    modfsl(source, &request, &fit);
    modffree(fit);

    const double* history[] = {y};
    const char* exogenous[] = {"x"};
    const double* exogenous_history[] = {x};
    qor_model_stepper_request step{};
    step.endogenous_count = 1;
    step.endogenous = endogenous;
    step.exogenous_count = 1;
    step.exogenous = exogenous;
    step.parameter_count = 2;
    step.parameters = parameters;
    step.values = starts;
    step.history = 4;
    step.endogenous_history = history;
    step.exogenous_history = exogenous_history;
    step.max_steps = 3;
    qor_model_stepper* stepper = nullptr;
    if (modstpi(source, &step, &stepper) == 0) {
        const double u[] = {0.01};
        for (int i = 0; i < 4; ++i) {
            modstpx(stepper, x);
            modstps(stepper, u, nullptr);
        }
    }
    // Called even when modstpi failed, with whatever modstpi left in stepper.
    modstpe(stepper);

    constexpr int kLanes = 3, kSteps = 3;
    qor_model_stepper* alone = nullptr;
    qor_model_stepper* lanes = nullptr;
    if (modstpi(source, &step, &alone) == 0 && modstpi(source, &step, &lanes) == 0 && modstpl(lanes, kLanes) == 0) {
        double expected[kLanes][kSteps] = {};
        bool failed_alone[kLanes][kSteps] = {};
        for (int l = 0; l < kLanes; ++l) {
            // The single stepper replays every lane in turn, with modstpr before each lane.
            modstpr(alone);
            bool gone = false;
            for (int t = 0; t < kSteps; ++t) {
                // u varies by lane and step: lane 0 at step 0 gives 0.01, lane 1 at step 0 gives
                // 0.02 - 0.02 = 0, and lane 2 at step 1 gives 0.06 - 0.04 = 0.02.
                const double next_x = 1.0 + t, u = 0.01 * (l + 1) * (t + 1) - 0.02 * l;
                // Once a step fails, gone stays true and the remaining steps of that lane are
                // marked failed without being run.
                if (!gone) gone = modstpx(alone, &next_x) != 0 || modstps(alone, &u, &expected[l][t]) != 0;
                failed_alone[l][t] = gone;
            }
        }
        for (int t = 0; t < kSteps; ++t) {
            double next_x[kLanes], u[kLanes], solved[kLanes];
            int32_t failed[kLanes];
            for (int l = 0; l < kLanes; ++l) next_x[l] = 1.0 + t, u[l] = 0.01 * (l + 1) * (t + 1) - 0.02 * l;
            // The lane stepper as a whole must never refuse; failures are expected only per lane,
            // through failed.
            if (modstpx(lanes, next_x) != 0 || modstpb(lanes, kLanes, u, solved, failed) != 0) __builtin_trap();
            for (int l = 0; l < kLanes; ++l) {
                if ((failed[l] != 0) != failed_alone[l][t]) __builtin_trap();
                // memcmp compares the bits, so a result of 0.0 against -0.0, or NaNs with
                // different payloads, count as different.
                if (failed[l] == 0 && std::memcmp(&solved[l], &expected[l][t], sizeof(double)) != 0) __builtin_trap();
            }
        }
    }
    modstpe(alone);
    modstpe(lanes);
    modendl(source);
    return 0;
}

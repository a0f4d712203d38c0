// When the position loop gives a progress note, which positions a portfolio part prices, and
// the state range of an analysis.
#include "engine/run/position_loop.h"
#include "engine/tables/analysis_processing.h"

double rsk_progress_interval(int32_t notes) {
    if (notes < 10) return 5;
    if (notes < 50) return 30;
    if (notes < 100) return 60;
    if (notes < 200) return 300;
    return 900;
}

int rsk_progress_due(RSKPROGRESS* p, double now, int generic, double valued, double in_file) {
    if (p->every <= 0) return 0;
    ++p->since_note;
    const bool counted = p->since_note >= p->every;
    // The time is that of this position alone: the reference is renewed at every position, so
    // that a long run of ordinary positions gives its notes by PRGSNOTE's count, and only a
    // position that takes longer than the interval gives one by time.
    const bool timed = !generic && now - p->reference > rsk_progress_interval(p->notes);
    p->reference = now;
    if (!(counted || timed) || valued >= in_file) return 0;
    ++p->notes;
    p->since_note = 0;
    if (p->notes % 10 == 0) p->every *= 2;
    return 1;
}

int rsk_part_range(int32_t part, int32_t parts, double positions, int64_t* first, int64_t* last, uint8_t* range_on) {
    if (parts <= 1) {
        *first = 1;
        *last = static_cast<int64_t>(positions);
        *range_on = 0;
        return part <= 1 ? 0 : 1;
    }
    if (part < 1 || part > parts) return 1;
    const double low = (part - 1) * positions / parts + 1;
    const double high = part * positions / parts;
    *first = static_cast<int64_t>(low);
    *last = static_cast<int64_t>(high < positions ? high : positions);
    *range_on = 1;
    return 0;
}

int get_range(RSKCON*, const RSKANLPROC* result, int64_t generated, int64_t* first, int64_t* last) {
    *first = 0;
    *last = static_cast<int64_t>(result->state_count) - 1;
    if (result->first_state < 0 || static_cast<int64_t>(result->first_state) + result->state_count > generated) return 1;
    return 0;
}

// Positions of an instrument file that the run leaves out of the analyses: each is named once in
// the log with the reason, and the loop ends with one line counting them by reason.
#pragma once
#include "engine/tables/control_structure.h"
#include "host/print.h"
#include "host/step_codes.h"

struct RSKPORTENTRY;

// Names a position whose Holding is missing or negative (rsktrax marked it) and counts it.
void rsk_unvalued_holding(RSKCON* con, RSKINSTTYPE* type);
// Names a position whose base pricing gave no value: by the first risk factor its pricing reads
// that has no value in the market data, else as a failed pricing. Counts it by that reason.
void rsk_unvalued_base(RSKCON* con, RSKINSTTYPE* type);
// The first numeric variable of the type whose value the position's data set could not give
// (marked when it was read), or null: such a position is not priced.
const RSKVARIABLE* rsk_unread_variable(const RSKINSTTYPE* type);
// Names a position left unpriced for that variable, with the variable and its data set, and counts it.
void rsk_unvalued_unread(RSKCON* con, const RSKVARIABLE* variable);
// Names a position refused for its CounterpartyID or NettingSetID (`variable`), longer than a
// counterparty or netting set may be, and counts it as an instrument not taken.
void rsk_unvalued_identifier(RSKCON* con, const RSKVARIABLE* variable);
// Counts a position whose instrument could not be taken (the reader named it).
void rsk_unvalued_type(RSKCON* con);
// The loop's closing line when positions were left out: positions valued, left out by reason,
// and left out in all.
void rsk_unvalued_summary(RSKCON* con, const RSKPORTENTRY* entry);

// The one place a run that left `positions` without a value says so and fails: logs message
// 598/`number` with its arguments (the count a project run or a mark-to-market closes with) and
// hands the host its text, so that the step ends with a code of at least 1 and a service call
// that ran it answers with status 1 and this message. A total over the valued positions alone is
// too small and looks right: no path that values positions may end as if it were complete.
template <class... Args>
void rsk_say_unvalued(long positions, int number, Args... args) {
    xpmlog(598, number, args...);
    char format[512];
    int length = 0;
    if (xpmtext(598, number, format, static_cast<int>(sizeof format), &length) != 0) {
        qor_step_left_unvalued(positions, nullptr);
        return;
    }
    // The text for a reply, without the message's severity (a leading "%<digit>z").
    const char* body = format;
    if (body[0] == '%' && body[1] >= '0' && body[1] <= '9' && body[2] == 'z') body += 3;
    char said[512];
    xpsstr(said, static_cast<int>(sizeof said), body, args...);
    qor_step_left_unvalued(positions, said);
}

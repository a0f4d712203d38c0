// Positions of an instrument file that the run leaves out of the analyses: each is named once in
// the log with the reason, and the loop ends with one line counting them by reason.
#pragma once
#include "engine/tables/control_structure.h"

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

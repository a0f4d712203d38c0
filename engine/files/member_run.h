// The run that wrote a member a later run reads back (the results member SUTIL, the prices
// ALLPRICE, the aggregation cells AGS), as the member keeps it, and the one rule every run that
// reads members back applies to it: a member made at another base date than this run's is
// refused (each kind says so in its own message, naming what is not read), and a member that a
// run of another project wrote is read, but not without a word (598/1342): the figures are that
// project's positions, priced in its market data, under this project's name.
#pragma once
#include <cstddef>
#include <cstdint>

struct RSKCON;
struct RSKRUNBLOCK;

// What a member keeps of the run that wrote it.
struct RSKMEMBERRUN {
    double base_date;    // the missing value: the member keeps no date (an earlier build wrote it)
    uint64_t project;    // the run's project identity (rsk_project_identity); 0: the member keeps none
};

// What a member shows of the run that wrote it.
enum RSKMEMBERVERDICT {
    RSKMEMBER_OWN = 0,            // this project's, at this base date (or the member cannot tell)
    RSKMEMBER_OTHER_DATE = 1,     // made at another base date: refused
    RSKMEMBER_OTHER_PROJECT = 2,  // made at this base date by a run of another project: read, said
};

// The project identity the members of a run keep: 64-bit FNV-1a of the project's name
// (upper-cased, then its length as one byte) and the base date's 8 bytes; never 0.
uint64_t rsk_project_identity(const RSKRUNBLOCK* block);

// The text a message gives a base date in: 15MAR2021, or "." for none. `size` of 16 holds any.
void rsk_member_date_text(double date, char* out, size_t size);

// Judges the run that wrote a member against the current run. With RSKMEMBER_OTHER_DATE, `theirs`
// and `ours` (16 bytes each) hold both dates for the caller's message.
int rsk_member_verdict(const RSKCON* con, const RSKMEMBERRUN& written, char* theirs, char* ours);

// 598/1342: the member `member` (of the `kind` named, e.g. "aggregation") in library `libref`
// (eight characters, blank padded) was written by a run of another project; `what` says what of
// it the run reports under its own name ("cells combined", "prices read back"). Said once per
// library by the caller.
void rsk_member_of_other_project(const RSKCON* con, const char* kind, const char* member, int member_length,
                                 const char* libref, const char* what);

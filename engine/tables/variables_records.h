// The system variables of the environment (engine/model/variables/variables.h holds the variables'
// routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variable_request.h"

// The definition request (RSKVARDEF) is shared with the other modules.

// Pointers to the system variables, in the order rskvar1 defines them. Instrument types compare
// resolved variables with these by identity; the run reaches them without a look-up.
struct RSKSYSVARS {
    RSKVARIABLE* inst_type;
    RSKVARIABLE* inst_id;
    RSKVARIABLE* inst_source;
    RSKVARIABLE* inst_number;
    RSKVARIABLE* inst_total;
    RSKVARIABLE* counterparty_id;
    RSKVARIABLE* netting_set_id;
    RSKVARIABLE* al_type;
    RSKVARIABLE* holding;
    RSKVARIABLE* short_position;
    RSKVARIABLE* al_position;
    RSKVARIABLE* currency;
    RSKVARIABLE* numeraire_currency;
    RSKVARIABLE* collateral;         // also entered as "Mitigant"
    RSKVARIABLE* maturity_date;
    RSKVARIABLE* value;              // _Value_
    RSKVARIABLE* return_value;       // Return
    RSKVARIABLE* exposure;
    RSKVARIABLE* native_value;
    RSKVARIABLE* fx_rate;
    RSKVARIABLE* macaulay_dur;
    RSKVARIABLE* macaulay_cnvx;
    RSKVARIABLE* modified_dur;
    RSKVARIABLE* modified_cnvx;
    RSKVARIABLE* int_income;
    RSKVARIABLE* cf_bucket;
    RSKVARIABLE* cum_bucket;
    RSKVARIABLE* cashflow;           // _Cashflow_
    RSKVARIABLE* base_case;
    RSKVARIABLE* base_date;
    RSKVARIABLE* simulation_case;
    RSKVARIABLE* simulation_mode;
    RSKVARIABLE* simulation_category;
    RSKVARIABLE* simulation_time;
    RSKVARIABLE* simulation_horizon;
    RSKVARIABLE* simulation_interval;
    RSKVARIABLE* simulation_replication;
    RSKVARIABLE* type;               // _Type_
    RSKVARIABLE* name;               // _Name_
    RSKVARIABLE* nvalue;             // _NValue_
    RSKVARIABLE* cvalue;             // _CValue_
    RSKVARIABLE* cf_currency;        // _CFCUR_
    RSKVARIABLE* cf_date;            // _CFDATE_
    RSKVARIABLE* cf_amount;          // _CFAMNT_
    RSKVARIABLE* quad_value;
    RSKVARIABLE* cash_flows;
    RSKVARIABLE* date;               // _date_ (a risk factor)
    RSKVARIABLE* cumcf;              // _cumcf_
    RSKVARIABLE* cash;               // _cash_
};

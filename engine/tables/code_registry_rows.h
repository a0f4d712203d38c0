// The rows of the code registries that services outside the engine read (code rows, role rows,
// generator rows) and the registries' order in RSKCON. Text fields are blank-padded and followed
// by their significant length.
#pragma once
#include <cstdint>

struct RSKCODEROW {
    int32_t code;
    char name[12];
    uint16_t name_length;
    char description[40];
    uint16_t description_length;
};

struct RSKROLEROW {
    int32_t code;
    uint8_t first;                   // 1 for roles whose value the engine supplies
    uint8_t declarable;              // 1 for roles a user may declare
    uint8_t interest_rate;
    uint8_t fx;
    uint8_t maturity;
    uint8_t volatility;
    char name[16];
    uint16_t name_length;
    char description[40];
    uint16_t description_length;
};

struct RSKGENROW {
    int32_t code;
    char name[18];
    uint16_t name_length;
    char description[40];
    uint16_t description_length;
};

// The registries, in their order in RSKCON.
enum : int {
    RSKREG_STYPES, RSKREG_VKINDS,
    RSKREG_DT_SYSTEM, RSKREG_DT_INSTRUMENT, RSKREG_DT_CPTY, RSKREG_DT_MITIGATION,
    RSKREG_DT_FACTOR, RSKREG_DT_REFERENCE, RSKREG_DT_OUTPUT, RSKREG_DT_PROJECT, RSKREG_DT_STATE,
    RSKREG_RL_SYSTEM, RSKREG_RL_INSTRUMENT, RSKREG_RL_CPTY, RSKREG_RL_MITIGATION,
    RSKREG_RL_FACTOR, RSKREG_RL_REFERENCE, RSKREG_RL_OUTPUT, RSKREG_RL_PROJECT, RSKREG_RL_STATE,
    RSKREG_BASES, RSKREG_TUNITS, RSKREG_ACTIONS, RSKREG_EKINDS, RSKREG_ANALYSES,
    RSKREG_PERTURBATIONS, RSKREG_STATISTICS,
    RSKREG_OPT_ANALYSIS, RSKREG_OPT_OUTPUT, RSKREG_OPT_SYSTEM,
    RSKREG_DSFORMATS, RSKREG_MDSTYPES, RSKREG_GENERATORS, RSKREG_ERRMODELS, RSKREG_PROGTYPES,
};

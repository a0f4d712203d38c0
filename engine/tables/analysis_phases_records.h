// The contract of an analysis kind: the run factor record, the phase routine types, the phase table
// row and the dispatchers that call it (engine/analyses/shared/analysis_phases.h holds the routines).
#pragma once
#include <cstdint>
#include "engine/tables/analysis_record.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/result_datasets_records.h"

struct RSKANLPROC;

// One risk factor of a run: the variable and its index among the variables the run uses.
// Records come from the run's free list (chunks of 100 from the run pool), or for read-back
// results from the environment's free list.
struct RSKRUNFACTOR {
    RSKRUNFACTOR* next;
    RSKVARIABLE* variable;
    void* words[2];                  // copied words of the run-time table entry
    int32_t index;                   // position among the variables the run uses, from 0
    void* word;
};

constexpr int kRskRunFactorChunk = 100;
constexpr int kRskAnalysisEntryChunk = 10;

// Marks of RSKVARIABLE::not_used_mark.
enum : uint8_t { RSKUNUSED_NONE = 0, RSKUNUSED_LISTED = 1, RSKUNUSED_COUNTED = 2 };

// ---- The phase table ----

using RskBuildPhase = int (*)(RSKCON*, RSKANLPROC*, RSKANALYSIS*);
using RskGeneratePhase = int (*)(RSKCON*, RSKANLPROC*);
using RskPositionPhase = int (*)(RSKCON*, RSKANLPROC*, void* area, int64_t first, int64_t last);
using RskStepPhase = int (*)(RSKCON*, RSKANLPROC*, void* area);
using RskRollUpPhase = int (*)(RSKCON*, RSKANLPROC*, void* parent, void* child, int mode, int count);
using RskFinishPhase = int (*)(RSKCON*, RSKANLPROC*, void* area);
// The output phase: (RSKCON, RSKANLPROC, analysis area, row writer, the result data set).
using RskOutputPhase = RSKOUTPHASE;

// The phase routines of one analysis kind. A null routine: the engine does nothing for the kind
// in that phase; `built` 0: the kind's routines are not part of this build.
struct RSKPHASES {
    uint8_t built;
    uint8_t takes_range;             // the per-position routine takes first and last
    uint8_t additive_roll_up;        // roll up in mode 0 only
    uint8_t no_states;               // makes no market state and is not failed for it (kinds 1, 14)
    RskBuildPhase build;
    RskGeneratePhase generate;
    RskPositionPhase position;
    RskStepPhase step;
    RskRollUpPhase roll_up;
    RskFinishPhase finish;
    RskOutputPhase output;           // direct output, with rskput
    RskOutputPhase level_output;     // the level pass of the result writer
};

// The dispatchers of the run engine: each names itself in the line of an unknown kind.
enum RskDispatcher : int {
    RSKDISP_BUILD = 0,               // rskrun0: build_result
    RSKDISP_GENERATE = 1,            // rskrun1: generate_states
    RSKDISP_POSITION = 2,            // rskrun2: perform_analysis
    RSKDISP_STEP = 3,                // rskrun3: process_vw
    RSKDISP_ROLL_UP = 4,             // rskrun3: roll_up_analysis
    RSKDISP_FINISH = 5,              // rskrun4: perform_analysis
    RSKDISP_OUTPUT = 6,              // rskrun5: output_analysis
    RSKDISP_LEVELS = 7,              // rskputd: process_analysis
};

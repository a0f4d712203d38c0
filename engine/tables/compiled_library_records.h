// The records that engine/model/services/compiler.h declares its routines over, kept on the
// bottom floor so that every floor of the engine and every module may include them.
#pragma once
#include <cstdint>
#include "engine/tables/compile_control.h"
#include "engine/tables/control_structure.h"

// Compiled-library list of the compiler; its fifth word is a host compiler object that
// termination releases when present.
struct RSKCMPLIBS {
    void* words[4];
    void* host_compiler;
};

// The compiled-library list of the compiler driver, which termination releases.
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

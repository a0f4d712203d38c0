// Small helpers of the output object: paths as notes and prints show them, the environment that
// holds an object, and the names that would make a parent directory the object's own.
#pragma once
#include <cstring>

#include "engine/output/output_object.h"

// A path as the user sees it: "<System-specific pathname>" with the host option GENERIC on.
struct OutPath {
    int length;
    const char* text;
};

inline OutPath rskout_shown(const RSKCON* con, const char* text, int length) {
    static constexpr char kGeneric[] = "<System-specific pathname>";
    if (con != nullptr && con->generic) return {static_cast<int>(sizeof kGeneric - 1), kGeneric};
    return {text != nullptr && length > 0 ? length : 0, text != nullptr ? text : ""};
}

// The environment whose directory holds the object: the one its catalog object belongs to, else
// the current one.
inline const RSKENV* rskout_environment(const RSKCON* con, const RSKOUTOBJ* object) {
    if (object != nullptr && object->header != nullptr && object->header->environment != nullptr)
        return object->header->environment;
    return con->current_environment;
}

// The directories where an environment's outputs without a destination of their own lie: its
// output path (where saving the environment looks for them and moves them from), then its own
// directory, where earlier builds made them. Unset ones are empty; trailing '/' left off.
struct OutputHomes {
    RSKNAMEREC places[2];
};
inline OutputHomes rskout_homes(const RSKENV* environment) {
    OutputHomes homes{};
    if (environment == nullptr) return homes;
    homes.places[0] = environment->outpath.name;
    while (homes.places[0].length > 1 && homes.places[0].text[homes.places[0].length - 1] == '/')
        --homes.places[0].length;
    if (homes.places[0].text == nullptr) homes.places[0].length = 0;
    homes.places[1] = environment->path.name;
    if (homes.places[1].text == nullptr) homes.places[1].length = 0;
    return homes;
}

// "." and ".." name the parent directories, never a directory of the object's own.
inline bool rskout_parent_name(const char* text, int length) {
    return (length == 1 && text[0] == '.') || (length == 2 && text[0] == '.' && text[1] == '.');
}

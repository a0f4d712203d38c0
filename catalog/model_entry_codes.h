// The return codes of the model entry routines and the member types of a model entry set, in the
// order every routine handles them.
#pragma once
#include <string_view>

// Codes of the model entry routines (0 is success). Whole-model operations (copy, delete,
// rename) use the small codes -1 to -7 that each one lists.
enum ModelEntryCode : int {
    kMdleSourceErrors = -982,       // errors in the model source or its statements
    kMdleDataUnresolved = -984,     // fit refused: the DATA= data set cannot be resolved
    kMdleNoSpecification = -985,    // the specification entry is missing
    kMdleNoModelEntry = -987,       // no compiled MODEL entry after compiling
    kMdleSpecNotWritten = -988,     // the specification entry cannot be written
    kMdleListUnreadable = -990,     // a list cannot be read or is empty
    kMdleEntryUnopened = -991,      // an entry cannot be opened or sized
    kMdleSourceUnreadable = -993,   // the source cannot be read
    kMdleSolverUnavailable = -995,  // the solver or compiler cannot be started or used
    kMdleCompileFailed = -996,      // compile failure
    kMdleBadName = -998,            // invalid library, catalog, model name or member type
    kMdleNoMemory = -999,           // out of memory, or a state that cannot be built
};

// The member types of a model entry set in their order.
inline constexpr std::string_view kModelEntryTypes[] = {"MODEL", "MODPARMS", "MODSPEC", "MODOUT", "SOURCE"};
inline constexpr int kModelEntryTypeCount = 5;

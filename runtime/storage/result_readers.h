// What a reader of a library does about a result set whose switch into place was interrupted
// (result_sets.cpp): a run killed while it put its results into place leaves the directory with
// members of two runs until the switch is finished. A reader never takes them as one set.
#pragma once
#include <string>

namespace qor::runtime {

// Before a member of `directory` is opened (`member` names it for the messages): 0 when the
// directory holds no interrupted switch, or when one was there and is now finished (a NOTE says
// so; a switch under way in a live run is waited for up to the busy timeout). Otherwise the
// switch could not be finished from here (the directory is not writable, its lock stays held):
// an ERROR naming the member and the reason, and QOR_FILE_FAILED.
int settle_before_reading(const std::string& directory, const std::string& member);

}  // namespace qor::runtime

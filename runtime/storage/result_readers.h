// What a reader of a library does about a result set whose switch into place was interrupted
// (result_sets.cpp): a run killed while it put its results into place leaves the directory with
// members of two runs until the switch is finished. A reader never takes them as one set, and a
// copy of the set (result_set_copy.cpp) is one run's set too.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace qor::runtime {

// Before a member of `directory` is opened (`member` names it for the messages): 0 when the
// directory holds no interrupted switch, or when one was there and is now finished (a NOTE says
// so; a switch under way in a live run is waited for up to the busy timeout). Otherwise the
// switch could not be finished from here (the directory is not writable, its lock stays held):
// an ERROR naming the member and the reason, and QOR_FILE_FAILED.
int settle_before_reading(const std::string& directory, const std::string& member);

// Whether a file name of an output directory names a member of its result set (not the lock, the
// staging directory, a writer's staging file or a catalog's log).
bool result_set_member(const std::string& name);
// The regular files of an output directory that are members of its result set (a link is none),
// each with its identity. 0, or QOR_FILE_FAILED with *reason set when it cannot be listed.
struct ResultFileId {
    dev_t device = 0;
    ino_t inode = 0;
};
int list_result_set(const std::string& directory, std::map<std::string, ResultFileId>* out, std::string* reason);
// Whether a member of a result set is a catalog: a switch replaces its entries in place.
bool result_set_catalog(const std::string& name);
// The change stamp of a catalog file, or -1 when it cannot be read.
int64_t result_catalog_stamp(const std::string& path);
// Makes the catalog `to` (created when missing) hold the entries of `from`, which is only read:
// its file stays as it is, byte for byte. 0, or the failure with *reason set.
int replace_result_catalog(const std::string& to, const std::string& from, std::string* reason);

}  // namespace qor::runtime

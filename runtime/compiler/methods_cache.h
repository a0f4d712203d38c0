// The persistent cache of compiled methods code: one file per compiled unit, named by its key,
// in a directory of the user's cache (see docs/methods-native-tier.md, "The cache of machine
// code"). An entry holds a header (a magic word, the format, the key, the payload's length and
// checksum) and the payload; one that is damaged, truncated or made for another key is never
// taken. Entries are written under a name of their own and renamed into place, so a reader sees
// a whole entry or none, whatever other processes write at the same time.
#pragma once
#include <string>

namespace qor::cmp {

// The directory the native tier keeps its compiled code in: QOR_METHODS_CACHE when set ("off"
// or empty: no cache), else $XDG_CACHE_HOME/qor/methods, else $HOME/.cache/qor/methods; empty
// when there is none. Read at each compile (a compile is rare; a test may point it elsewhere).
std::string methods_cache_directory();

// The payload stored under `key` in `directory`, into *payload; false when there is no entry or
// it is not sound (damaged, cut short, or written for another key), which is then left for the
// next write to replace.
bool read_cache_entry(const std::string& directory, const std::string& key, std::string* payload);

// Stores `payload` under `key` in `directory` (made when missing): written whole under a
// temporary name, then renamed into place. False when it could not be written (the cache is an
// aid: the caller goes on without it).
bool write_cache_entry(const std::string& directory, const std::string& key, const std::string& payload);

// The file an entry for `key` lives in.
std::string cache_entry_path(const std::string& directory, const std::string& key);

}  // namespace qor::cmp

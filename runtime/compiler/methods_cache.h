// The persistent cache of compiled methods code: one file per compiled unit, named by its key,
// in a directory of the user's cache (see docs/methods-native-tier.md, "The cache of machine
// code"). An entry holds a header (a magic word, the format, the key, the payload's length and
// checksum) and the payload; one that is damaged, truncated or made for another key is never
// taken. Entries are written under a name of their own and renamed into place, so a reader sees
// a whole entry or none, whatever other processes write at the same time. The cache is bounded:
// past kMethodsCacheLimit bytes the entries used least recently are removed, never one this
// process has used. The cache runs what it holds as the user's own code, so it trusts only what
// the user wrote: a directory another user owns, or others may write in, is not used (a warning
// says so once), and an entry that is not a regular file of the user's is neither read nor waited on.
#pragma once
#include <cstdint>
#include <string>

namespace qor::cmp {

// The directory the native tier keeps its compiled code in: QOR_METHODS_CACHE when set ("off"
// or empty: no cache), else $XDG_CACHE_HOME/qor/methods, else $HOME/.cache/qor/methods; empty
// when there is none, or when the directory is there but not the user's private one (a warning
// then names it and why). Read at each compile (a compile is rare; a test may point it elsewhere).
std::string methods_cache_directory();

// The payload stored under `key` in `directory`, into *payload; false when there is no entry or
// it is not sound (damaged, cut short, or written for another key), which is then left for the
// next write to replace, and when it is not the user's: not a regular file (a link, a FIFO, a
// device), owned by another user, writable by others, larger than the whole cache, or in a
// directory that is not the user's private one.
bool read_cache_entry(const std::string& directory, const std::string& key, std::string* payload);

// Stores `payload` under `key` in `directory` (made when missing): written whole under a
// temporary name, then renamed into place. False when it could not be written (the cache is an
// aid: the caller goes on without it).
bool write_cache_entry(const std::string& directory, const std::string& key, const std::string& payload);

// The file an entry for `key` lives in.
std::string cache_entry_path(const std::string& directory, const std::string& key);

// The size the cache is kept to: entries (and writers' temporary files) past it are removed, the
// least recently used first. An entry is used when it is written or loaded.
inline constexpr uint64_t kMethodsCacheLimit = 64ull << 20;

// Removes entries of `directory` until its entries hold at most `limit` bytes: the least recently
// used first (by the time of the last load or write, which loading sets), never an entry this
// process has loaded or written (its keys are the current ones), and temporary files of writers
// that ended without renaming theirs (older than an hour) whatever the size. Only the cache's own
// files are counted and removed: regular files of the user's that open with an entry's header. write_cache_entry calls
// it after a process's first write and again after each further eighth of the limit it writes.
void prune_cache(const std::string& directory, uint64_t limit);

}  // namespace qor::cmp

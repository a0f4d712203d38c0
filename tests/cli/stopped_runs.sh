# Sourced by the command-line tests that stop a run (SIGSTOP) to make another process act beside
# it: a stop that lands inside the run's hold of a lock on the catalog (a commit, the fold of the
# log, the build of the log's index: a few milliseconds each) keeps every other process out for
# as long as the run stays stopped, whatever the case is about, so such a stop is made again.

# Stops process $1 and waits until it is stopped (a signal is delivered when the process is next
# scheduled) or gone.
halt() {
  kill -STOP "$1" 2>/dev/null || return 0
  for _ in $(seq 1 1000); do
    [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ] && return 0
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.001
  done
}

# Whether process $1 holds a write lock on the catalog file $2 or on its log's index, or is taking
# a lock on the catalog (its pending byte).
holds_catalog_lock() {
  local file inode
  for file in "$2" "$2-shm"; do
    inode=$(stat -c %i "$file" 2>/dev/null) || continue
    awk -v pid="$1" -v inode="$inode" '$2 == "POSIX" && $5 == pid && ($4 == "WRITE" || $7 == 1073741824) {
        n = split($6, id, ":"); if (id[n] == inode) found = 1 } END { exit !found }' /proc/locks && return 0
  done
  return 1
}

# Stops process $1 at an instant it holds no lock on the catalog file $2; 1 when it could not be
# (it is then left running).
halt_outside_catalog_locks() {
  halt "$1"
  for _ in $(seq 1 500); do
    holds_catalog_lock "$1" "$2" || return 0
    kill -CONT "$1" 2>/dev/null; sleep 0.002; halt "$1"
  done
  holds_catalog_lock "$1" "$2" || return 0
  kill -CONT "$1" 2>/dev/null
  return 1
}

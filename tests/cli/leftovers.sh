#!/usr/bin/env bash
# What a qor process that is killed leaves behind is removed by the next one: its WORK directory
# (swept from the temporary directory when the next run makes its own) and the staging file of a
# data set it was writing (swept from a library's directory when it is assigned). SIGTERM leaves
# nothing behind. A staging file of a process that is still running, and a file that only looks
# like a staging file, are never touched. SIGTERM's last log line names the signal and the step it
# stopped. The write-ahead log of a catalog the terminated run had open is folded back into the
# catalog by the next run that assigns its library, its committed save kept.
set -u
qor=$1
work=$(mktemp -d); trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/lib" "$work/tmp"
export TMPDIR=$work/tmp
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A DATA step that writes LIB.SLOW for `rounds` x 10 million empty iterations: long enough to be
# caught while its data set is being written.
slow_program() {
  printf "libname lib '%s';\ndata lib.slow;\n  do i = 1 to %s;\n    do j = 1 to 10000000; end;\n    output;\n  end;\nrun;\n" \
    "$work/lib" "$1" > "$work/$2"
}
# Waits until a file matching the glob exists: at most 2 minutes, which only a run that never gets
# there reaches (a loaded machine may take many seconds to start one).
wait_for() {
  for _ in $(seq 1200); do compgen -G "$1" > /dev/null && return 0; sleep 0.1; done
  return 1
}
count() { compgen -G "$1" | wc -l; }

slow_program 100000 endless.qor
printf "libname lib '%s';\n" "$work/lib" > "$work/assign.qor"
: > "$work/notes.1-2.tmp"; cp "$work/notes.1-2.tmp" "$work/lib/notes.1-2.tmp"

# 1. Killed outright while writing: the WORK directory and the staging file stay behind ...
"$qor" "$work/endless.qor" > /dev/null 2>&1 &
victim=$!
wait_for "$work/lib/slow.qor7bdat.$victim-*.qortmp" || fail "killed: no staging file appeared"
wait_for "$work/tmp/qorwork_${victim}_*" || fail "killed: no WORK directory appeared"
kill -9 $victim; wait $victim 2>/dev/null
[ "$(count "$work/lib/*.qortmp")" = 1 ] || fail "killed: the staging file is not there to be swept"
[ "$(count "$work/tmp/qorwork_${victim}_*")" = 1 ] || fail "killed: the WORK directory is not there to be swept"
# ... and the next run removes both, and leaves its own WORK directory nowhere.
"$qor" "$work/assign.qor" > /dev/null 2>&1 || fail "next run: exit status $?"
[ "$(count "$work/lib/*.qortmp")" = 0 ] || fail "next run: the killed run's staging file is still there"
[ "$(count "$work/tmp/qorwork_*")" = 0 ] || fail "next run: a WORK directory is still there: $(ls "$work/tmp")"
[ -e "$work/lib/slow.qor7bdat" ] && fail "next run: a half-written member was put into place"
[ -e "$work/lib/notes.1-2.tmp" ] || fail "next run: a file that only looks like a staging file was removed"

# 2. SIGTERM while writing leaves neither the staging file nor WORK, and says so last.
"$qor" --log "$work/terminated.log" "$work/endless.qor" > /dev/null 2>&1 &
victim=$!
wait_for "$work/lib/slow.qor7bdat.$victim-*.qortmp" || fail "terminated: no staging file appeared"
kill -TERM $victim; wait $victim 2>/dev/null
status=$?
[ "$status" = 143 ] || fail "terminated: exit status $status, not SIGTERM's 143"
last=$(tail -n 1 "$work/terminated.log")
[ "$last" = "ERROR: The run was stopped by SIGTERM during the DATA step on line 2." ] ||
  fail "terminated: the log's last line is: $last"
[ "$(count "$work/lib/*.qortmp")" = 0 ] || fail "terminated: the staging file was left: $(ls "$work/lib")"
[ "$(count "$work/tmp/qorwork_*")" = 0 ] || fail "terminated: WORK was left: $(ls "$work/tmp")"

# 3. A run that assigns the library while another writes into it leaves the writer's staging file
# alone: the writer finishes and puts its member into place.
slow_program 100 short.qor
"$qor" "$work/short.qor" > "$work/short.log" 2>&1 &
writer=$!
wait_for "$work/lib/slow.qor7bdat.$writer-*.qortmp" || fail "live: no staging file appeared"
"$qor" "$work/assign.qor" > /dev/null 2>&1 || fail "live: the assigning run's exit status $?"
wait $writer || { fail "live: the writer's exit status $?"; cat "$work/short.log"; }
[ -e "$work/lib/slow.qor7bdat" ] || fail "live: the writer's member is not in place"
[ "$(count "$work/lib/*.qortmp")" = 0 ] || fail "live: a staging file was left"
# 4. SIGTERM while a model editor session holds its catalog open after a save: the catalog's
# write-ahead log stays behind, and the next run that assigns the library folds it back.
if command -v python3 > /dev/null; then
  mkdir "$work/models"
  printf "libname m '%s';\nproc mdle lib=m cat=models model=held input=terminal;\n  text;\n    r = a;\n  endtext;\n  save;\nrun;\n" \
    "$work/models" > "$work/held.qor"
  sleep 60 | "$qor" --log "$work/held.log" "$work/held.qor" > /dev/null 2>&1 &
  victim=$!
  for _ in $(seq 1200); do grep -q "The model source was saved" "$work/held.log" 2>/dev/null && break; sleep 0.1; done
  sleep 0.3
  kill -TERM $victim; wait $victim 2>/dev/null
  last=$(tail -n 1 "$work/held.log")
  [ "$last" = "ERROR: The run was stopped by SIGTERM during PROC MDLE, the step on line 2." ] ||
    fail "held catalog: the log's last line is: $last"
  [ -e "$work/models/models.qor7bcat-wal" ] || fail "held catalog: no write-ahead log was left to fold back"
  printf "libname m '%s';\n" "$work/models" > "$work/assign_models.qor"
  "$qor" "$work/assign_models.qor" > /dev/null 2>&1 || fail "held catalog: the next run's exit status $?"
  left=$(cd "$work/models" && ls | grep -e '-wal$' -e '-shm$')
  [ -z "$left" ] || fail "held catalog: the next run left $left"
  saved=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(\"SELECT count(*) FROM entries WHERE name='HELD' AND type='SOURCE'\").fetchone()[0])" "$work/models/models.qor7bcat")
  [ "$saved" = 1 ] || fail "held catalog: the saved source is not in the catalog"
fi
exit $((failures > 0))

#!/usr/bin/env bash
# What a qor process that is killed leaves behind is removed by the next one: its WORK directory
# (swept from the temporary directory when the next run makes its own) and the staging file of a
# data set it was writing (swept from a library's directory when it is assigned). SIGTERM leaves
# nothing behind. A staging file of a process that is still running, and a file that only looks
# like a staging file, are never touched.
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
# Waits (at most 20 s) until a file matching the glob exists.
wait_for() {
  for _ in $(seq 200); do compgen -G "$1" > /dev/null && return 0; sleep 0.1; done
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
wait_for "$work/tmp/qorwork-$victim-*" || fail "killed: no WORK directory appeared"
kill -9 $victim; wait $victim 2>/dev/null
[ "$(count "$work/lib/*.qortmp")" = 1 ] || fail "killed: the staging file is not there to be swept"
[ "$(count "$work/tmp/qorwork-$victim-*")" = 1 ] || fail "killed: the WORK directory is not there to be swept"
# ... and the next run removes both, and leaves its own WORK directory nowhere.
"$qor" "$work/assign.qor" > /dev/null 2>&1 || fail "next run: exit status $?"
[ "$(count "$work/lib/*.qortmp")" = 0 ] || fail "next run: the killed run's staging file is still there"
[ "$(count "$work/tmp/qorwork-*")" = 0 ] || fail "next run: a WORK directory is still there: $(ls "$work/tmp")"
[ -e "$work/lib/slow.qor7bdat" ] && fail "next run: a half-written member was put into place"
[ -e "$work/lib/notes.1-2.tmp" ] || fail "next run: a file that only looks like a staging file was removed"

# 2. SIGTERM while writing leaves neither the staging file nor WORK.
"$qor" "$work/endless.qor" > /dev/null 2>&1 &
victim=$!
wait_for "$work/lib/slow.qor7bdat.$victim-*.qortmp" || fail "terminated: no staging file appeared"
kill -TERM $victim; wait $victim 2>/dev/null
[ "$(count "$work/lib/*.qortmp")" = 0 ] || fail "terminated: the staging file was left: $(ls "$work/lib")"
[ "$(count "$work/tmp/qorwork-*")" = 0 ] || fail "terminated: WORK was left: $(ls "$work/tmp")"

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
exit $((failures > 0))

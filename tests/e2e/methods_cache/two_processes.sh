#!/usr/bin/env bash
# One program run in two processes that share a methods cache of their own, under the system's
# address-space randomisation (each process has its libraries at other addresses): the first
# compiles its loop over states and keeps it under one states-* entry; the second finds that
# entry under the same key, loads it (the tier's trace says so) and writes no entry at all. Both
# print what a third process running the interpreter alone prints.
# usage: two_processes.sh QOR PROGRAM
set -u
qor=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); prog=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
if [ "$(cat /proc/sys/kernel/randomize_va_space 2>/dev/null || echo 0)" = 0 ]; then
  echo "address-space randomisation is off here: every process has one layout, nothing to show"
  exit 77
fi
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH QOR_METHODS_LANES
export QOR_METHODS_CACHE="$work/cache" QOR_NATIVE_TRACE=1
failed=0
# run NAME TIER: the program in a directory of its own; its log, listing and standard output there
run() {
  mkdir -p "$work/$1/data"
  cp "$prog" "$work/$1/program.qor"
  (cd "$work/$1" && QORUSER="$work/$1/qoruser" QOR_METHODS_TIER=$2 \
     "$qor" --log "$work/$1.log" --print "$work/$1.lst" program.qor >"$work/$1.out" 2>&1)
  local status=$?
  if [ "$status" != 0 ] || grep -Eq '^([0-9]+/[0-9]+ )?ERROR' "$work/$1.log"; then
    echo "$1: exit status $status"; grep -E 'ERROR' "$work/$1.log" | head -5; cat "$work/$1.out"; failed=1
  fi
}
entries() { ls "$work/cache" 2>/dev/null | grep -c '\.qmc$'; }
states_entries() { ls "$work/cache" 2>/dev/null | grep -c '^states-.*\.qmc$'; }

run first native
compiled=$(grep -o 'The loop over states was compiled (states-[0-9a-f]*)' "$work/first.log" | grep -o 'states-[0-9a-f]*')
if [ "$(states_entries)" != 1 ] || [ -z "$compiled" ] || [ ! -f "$work/cache/$compiled.qmc" ]; then
  echo "first process: expected one loop compiled and kept, found $(states_entries) states-* entries"
  ls -l "$work/cache"; grep 'loop over states' "$work/first.log"; failed=1
fi
before=$(entries)
inode=$(stat -c %i "$work/cache/$compiled.qmc" 2>/dev/null)

run second native
if ! grep -q "The loop over states was loaded from the cache ($compiled)" "$work/second.log"; then
  echo "second process: the loop was not loaded from the first one's entry ($compiled)"
  grep 'loop over states' "$work/second.log"; failed=1
fi
if grep -q 'The loop over states was compiled' "$work/second.log"; then
  echo "second process: compiled the loop again"; failed=1
fi
if [ "$(entries)" != "$before" ] || [ "$(states_entries)" != 1 ] ||
   [ "$(stat -c %i "$work/cache/$compiled.qmc" 2>/dev/null)" != "$inode" ]; then
  echo "second process: the cache changed (entries $before, now $(entries); $(states_entries) states-* entries)"
  ls -l "$work/cache"; failed=1
fi

run interpreter vm
for side in first second; do
  if ! diff -u "$work/interpreter.lst" "$work/$side.lst"; then echo "$side process: its listing differs from the interpreter's"; failed=1; fi
done
[ -s "$work/interpreter.lst" ] || { echo "no listing"; failed=1; }
exit $failed

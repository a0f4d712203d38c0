#!/usr/bin/env bash
# The methods cache runs what it holds as the process's own machine code, so it is trusted only
# when it is the user's. A program's loop over states replaced by another program's (the right
# key and checksum, the other's code) is loaded from the user's own private cache, which is what
# makes the planted entry a threat elsewhere: in a directory another user owns, or one of mode
# 1777, it is not used (a warning names the directory and why) and the run prints what the
# interpreter prints. A FIFO and a link to /dev/zero at the entry's name are passed over in
# bounded time and memory, and the run's own entry takes their place.
# usage: methods_cache_trust.sh QOR PROGRAM
set -u
qor=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); prog=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
. "$(dirname "$0")/isolated_work.sh"
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
[ "$(id -u)" = 0 ] || { echo "SKIP: a directory of another user is made by root"; exit 77; }
unset QOR_METHODS_LANES
export QOR_NATIVE_TRACE=1

# run NAME TIER CACHE [PROGRAM]: the program in a directory of its own, under a time limit and
# (for the native tier) a limit of its address space; its log and listing there
run() {
  mkdir -p "$work/$1/data"
  cp "${4:-$prog}" "$work/$1/program.qor"
  (cd "$work/$1" && ulimit -v 4000000 && QORUSER="$work/$1/qoruser" QOR_METHODS_TIER=$2 QOR_METHODS_CACHE=$3 \
     timeout 120 "$qor" --log "$work/$1.log" --print "$work/$1.lst" program.qor >"$work/$1.out" 2>&1)
  local status=$?
  if [ "$status" != 0 ] || grep -Eq '^([0-9]+/[0-9]+ )?ERROR' "$work/$1.log"; then
    fail "$1: exit status $status"; grep -E 'ERROR' "$work/$1.log" | head -5; tail -5 "$work/$1.out"
  fi
}
loop_key() { grep -o 'The loop over states was compiled (states-[0-9a-f]*)' "$work/$1.log" | grep -o 'states-[0-9a-f]*'; }
same() {   # NAME REFERENCE
  cmp -s "$work/$1.lst" "$work/$2.lst" || { fail "$1: its listing is not $2's"; diff "$work/$2.lst" "$work/$1.lst" | head -6; }
}

# The program and another one that differs in one constant (the same routines, another key).
sed 's/_value_ = pv + 100 \*/_value_ = pv + 101 */' "$prog" > other.qor
cmp -s "$prog" other.qor && { echo "FAIL: the other program is the same"; exit 1; }
run reference vm off
run other_reference vm off "$work/other.qor"
cmp -s reference.lst other_reference.lst && fail "the two programs print the same"
run own native "$work/cache"
run other native "$work/cache" "$work/other.qor"
key=$(loop_key own); other_key=$(loop_key other)
[ -n "$key" ] && [ -n "$other_key" ] && [ "$key" != "$other_key" ] || { echo "FAIL: no two kept loops ($key, $other_key)"; exit 1; }
same own reference

# The other program's entry under this program's key: the key in its header is rewritten (the
# keys have one length), the checksum of its payload stays right.
length=${#key}
{ head -c 12 "cache/$other_key.qmc"; printf '%s' "$key"; tail -c +$((13 + length)) "cache/$other_key.qmc"; } > planted.qmc
[ "$(stat -c %s planted.qmc)" = "$(stat -c %s "cache/$other_key.qmc")" ] || { echo "FAIL: the planted entry"; exit 1; }

# plant NAME OWNER MODE: a cache directory caches/NAME holding the planted entry
mkdir caches
plant() { mkdir "$work/caches/$1"; cp planted.qmc "$work/caches/$1/$key.qmc"; chmod "$3" "$work/caches/$1"; chown "$2" "$work/caches/$1"; }
# In the user's own private cache it is loaded and run (the cache trusts what the user wrote):
# the case would show a cache that took it elsewhere.
plant private root 0700
run planted_private native "$work/caches/private"
grep -q "The loop over states was loaded from the cache ($key)" planted_private.log ||
  fail "the planted entry in the user's own cache was not loaded: the case shows nothing"
cmp -s planted_private.lst reference.lst && fail "the planted entry gave the program's own listing: the case shows nothing"

for case in "nobody 0755 it is owned by another user" "root 1777 others than its owner may write in it" \
            "root 0775 others than its owner may write in it"; do
  set -- $case
  name=planted_$1_$2
  plant "$name" "$1" "$2"
  run "$name" native "$work/caches/$name"
  same "$name" reference
  shift 2
  grep -q "WARNING: The methods cache $work/caches/$name is not used: $*\." "$name.log" ||
    fail "$name: no warning saying why"
  [ "$(grep -c 'WARNING: The methods cache' "$name.log")" = 1 ] || fail "$name: not one warning"
  grep -q 'The loop over states was loaded' "$name.log" && fail "$name: a loop was loaded"
  [ "$(ls "$work/caches/$name")" = "$key.qmc" ] || fail "$name: the run wrote into the directory: $(ls "$work/caches/$name")"
done

# Not entries: a FIFO (a read of it would wait for a writer) and a link to /dev/zero (read whole,
# it never ends); the run compiles its loop and keeps it in their place.
for what in fifo zero; do
  cache=$work/caches/$what
  mkdir -m 0700 "$cache"
  if [ "$what" = fifo ]; then mkfifo "$cache/$key.qmc"; else ln -s /dev/zero "$cache/$key.qmc"; fi
  run "$what" native "$cache"
  same "$what" reference
  [ "$(loop_key "$what")" = "$key" ] || fail "$what: the loop was not compiled and kept ($(grep 'loop over states was' "$what.log"))"
  [ -f "$cache/$key.qmc" ] && [ ! -L "$cache/$key.qmc" ] || fail "$what: the entry was not written in its place"
done

# A cache that cannot be written: the loop is compiled, and the trace does not say it was kept.
mkdir -m 0700 caches/unwritable && touch caches/unwritable/methods
run unwritable native "$work/caches/unwritable/methods"
same unwritable reference
grep -q 'The loop over states was compiled\.' unwritable.log || fail "unwritable: $(grep 'loop over states was' unwritable.log)"

[ "$failures" = 0 ] && echo "PASS"
exit "$failures"

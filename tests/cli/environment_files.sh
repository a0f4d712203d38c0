#!/usr/bin/env bash
# An environment's library holds its files and nothing else once qor has ended: a save leaves the
# catalog (and its backup) without the catalog's log files or the save lock, so does a later run
# that only opens it, and a NEW= that fails leaves no file at all.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"

# run NAME WANT_STATUS WANT_FILES PROGRAM: runs the program, then compares the library's files.
run() {
  local name=$1 want_status=$2 want_files=$3
  printf '%s\n' "$4" > "$name.qor"
  "$qor" "$name.qor" >"$work/out" 2>&1
  local status=$?
  local files
  files=$(cd lib && find . -mindepth 1 | sed 's#^\./##' | sort | tr '\n' ' ')
  if [ "$status" != "$want_status" ]; then
    echo "FAIL $name: exit status $status, expected $want_status"; cat "$work/out"; failures=$((failures + 1))
  fi
  if [ "$files" != "$want_files" ]; then
    echo "FAIL $name: the library holds \"$files\", expected \"$want_files\""; failures=$((failures + 1))
  fi
}

saved="desk._backupdir_ desk._backupdir_/desk.qor7bcat desk.qor7bcat "
run save 0 "$saved" "proc zozu;
  environment new=desk 'lib';
  declare instvars=(qty) num var;
  environment save;
run;"
run reopen 0 "$saved" "proc zozu;
  environment open=desk 'lib';
run;"
run self_parent 1 "$saved" "proc zozu;
  environment new=loop 'lib' inherit=('lib/loop');
run;"
exit $((failures > 0))

#!/usr/bin/env bash
# Runs qor programs and compares each one's log and printed output with the .expected file
# beside it, which must exist, and its exit status with the .status file (0 when there is none).
# The argument is one program, run in a fresh directory holding a copy of data/ with an empty
# data/scratch/, so programs may write there and runs never share files; or a scenario
# directory (tests/e2e/scenarios/<name>/) whose programs run in name order, each a new process,
# in one such directory, so that later programs find what earlier ones stored. A scenario's
# data/ is its own when it has one, else the one of tests/e2e/. A program of a folder just below
# tests/e2e/ (failures_said/) gets tests/e2e/data/ with its folder's data/ laid over it. A scenario
# may also hold scripts of component service calls (*.calls), run in the same order by the service
# driver that stands beside qor; their replies are compared like a program's log. A program's <name>.setup
# script, when there is one, runs in the run directory before it, and its <name>.env file (lines
# NAME=value; # starts a comment) sets environment variables for it alone.
set -u
qor=$1; target=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run"
if [ -d "$target" ]; then
  dir=$(cd "$target" && pwd)
  programs=$(ls "$dir"/*.qor "$dir"/*.calls 2>/dev/null | sort)
  data="$dir/data"; [ -d "$data" ] || data="$dir/../../data"
else
  dir=$(cd "$(dirname "$target")" && pwd)
  programs="$dir/$(basename "$target")"
  data="$dir/data"
  [ -f "$dir/../run_e2e.sh" ] && cp -r "$dir/../data" "$work/run/data"
fi
[ -d "$data" ] && mkdir -p "$work/run/data" && cp -r "$data/." "$work/run/data"
rm -rf "$work/run/data/scratch"; mkdir -p "$work/run/data/scratch"
# The engine reads these at start-up: every run sees the same machine without them, and qor
# then assigns RISKSAMP to the sample library of the build. QORUSER keeps profiles in the run.
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
export QORUSER="$work/run/qoruser"
# A program whose log holds an ERROR line never ends with status 0: a batch job reads only the
# status. Scripts of service calls are no programs: a call's outcome travels in its reply. Programs
# that may do so anyway, each with the reason (none: every step that logs an error fails).
errors_with_status_0=""
failed=0
for prog in $programs; do
  : >"$work/log"; : >"$work/print"
  if [ "${prog%.calls}" != "$prog" ]; then
    base=$(basename "$prog" .calls)
    (cd "$work/run" && "$(dirname "$qor")/service_driver" --log "$work/log" "$prog" >"$work/out.calls" 2>&1)
    status=$?
    # Library references the engine makes up for a directory, and the times objects were
    # changed, differ from run to run.
    sed -e 's#\(<S n="\(LIBNAME\|ENVLIB\|REALENV\)"><!\[CDATA\[\)[A-Z0-9_]*#\1<libref>#' \
        -e 's#<N n="\(MODIFIED\|RUNTIME\)">[^<]*</N>#<N n="\1"><time></N>#' "$work/out.calls" >"$work/stdout"
  else
    base=$(basename "$prog" .qor)
    cp "$prog" "$work/run/$base.qor"
    # What a program cannot make itself (a device node) its <name>.setup script makes first.
    if [ -f "$dir/$base.setup" ] && ! (cd "$work/run" && sh "$dir/$base.setup"); then
      echo "$base: its set-up script failed"; failed=1; continue
    fi
    vars=(); [ -f "$dir/$base.env" ] && mapfile -t vars < <(grep -Ev '^(#|$)' "$dir/$base.env")
    (cd "$work/run" && env "${vars[@]}" "$qor" --msgids --log "$work/log" --print "$work/print" "$base.qor" \
       >"$work/stdout" 2>&1)
    status=$?
  fi
  expected="$dir/$base.expected"
  # Paths of the run's directory differ from run to run: they are shown as <run>, and the
  # WORK directory of a run (which service replies may name) as <work>.
  { echo "--- log"; cat "$work/log"; echo "--- print"; cat "$work/print"; cat "$work/stdout"; } |
    sed -e "s#$work/run#<run>#g" -e 's#/[^ <>"]*/qorwork[-_][0-9]*[-_][A-Za-z0-9]*#<work>#g' \
        -e 's#qorwork_[0-9]*_[A-Za-z0-9]*#<work>#g' >"$work/out"
  want_status=0
  [ -f "$dir/$base.status" ] && want_status=$(cat "$dir/$base.status")
  if [ "${prog%.qor}" != "$prog" ] && [ "$status" = 0 ] && grep -Eq '^([0-9]+/[0-9]+ )?ERROR' "$work/log" &&
     ! printf '%s\n' $errors_with_status_0 | grep -qx "$base"; then
    echo "$base: the log holds an ERROR line, yet the exit status is 0"; grep -E 'ERROR' "$work/log" | head -5; failed=1
  fi
  if [ "$status" != "$want_status" ]; then
    echo "$base: exit status $status, expected $want_status"; cat "$work/out"; failed=1; continue
  fi
  if [ ! -f "$expected" ]; then
    echo "no $expected: a case without its expected output cannot pass"; cat "$work/out"; exit 1
  fi
  if ! diff -u "$expected" "$work/out"; then failed=1; fi
done
exit $failed

#!/usr/bin/env bash
# A run that the system cannot give the memory it needs ends with a message that says so and a
# non-zero code, never by a signal: under `ulimit -v` at 60, 80 and 120 MB, a one-line DATA step
# and a project run over 100,000 positions. (A limit the run fits in lets it end normally.)
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A sanitizer's shadow memory needs terabytes of address space: no such build runs under a limit.
if ldd "$qor" 2>/dev/null | grep -q 'lib[at]san'; then
  echo "SKIP: a sanitizer build cannot run under ulimit -v"
  exit 77
fi

cat > setup.qor <<'QOR'
libname keep 'lib';
data keep.book; length InstID $8 desk $8; do i = 1 to 100000; InstID = cats('L', i); desk = cats('D', mod(i, 50)); qty = i; output; end; drop i; run;
data keep.mkt; x = 2; run;
proc zozu;
  environment new=big 'lib';
  declare instvars=(desk) char var instvars=(qty) num var rfvars=(x) num var;
  method lin kind=price; _value_ = qty * x; endmethod;
  instrument Lin variables=(qty desk) methods=(price lin);
  instdata book file=keep.book type=Lin format=simple;
  sources book book;
  read book out=bookfile;
  marketdata cur file=keep.mkt type=current;
  crossclass byDesk desk;
  sensitivity sens vars=(x);
  project p1 portfolio=bookfile analysis=(sens) crossclass=byDesk marketdata=(cur) rundate='15MAR2021'd
          out=res outpath='out';
  environment save;
run;
QOR
"$qor" --log setup.log setup.qor > /dev/null 2>&1 || { echo "FAIL: the set-up failed"; cat setup.log; exit 1; }
mkdir -p out
printf "data one; x = 1; run;\n" > step.qor
printf "libname keep 'lib';\nproc zozu;\n  environment open=big 'lib';\n  runproject p1;\nrun;\n" > project.qor

for limit in 60 80 120; do
  for program in step project; do
    ( ulimit -v $((limit * 1000)); exec "$qor" --log "$program.$limit.log" "$program.qor" ) \
      > "$program.$limit.out" 2>&1
    status=$?
    said=$(cat "$program.$limit.log" "$program.$limit.out" 2>/dev/null)
    if [ "$status" -ge 128 ]; then
      fail "$program at $limit MB: ended by signal $((status - 128)): $(tail -n 3 <<< "$said")"
    elif [ "$status" != 0 ] && ! grep -qi 'memory' <<< "$said"; then
      fail "$program at $limit MB: exit status $status without a word of memory: $(tail -n 5 <<< "$said")"
    fi
    echo "$program at $limit MB: exit status $status"
  done
done

[ "$failures" = 0 ] && echo "memory limits: all cases passed"
[ "$failures" = 0 ]
